// The main window: shows what WindowModel holds and passes the user's actions to it.
// Its members are defined in main_window*.cpp, a file for each job.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "ui/colors.h"
#include "ui/control_factory.h"
#include "ui/fonts.h"
#include "ui/picture.h"
#include "window/layout.h"
#include "window/window_model.h"

namespace tolvanix::win32 {

class NotifyIcon;
class ClipboardText;

class MainWindow : public window::WindowObserver {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The window, hidden, with every control of the layout. Null on failure.
    HWND Create();
    HWND Handle() const { return hwnd_; }

    // Shows the model in the controls, places them, and follows the model
    // from now on.
    void Bind(window::WindowModel& form, NotifyIcon& tray, ClipboardText& clipboard);
    // After start-up: the window takes the place and state the model gives.
    void Start();
    // The first frame is on the screen: what it did not need comes now.
    void FirstFrameDrawn();
    // The dialog keys (Tab, arrows, Space) for the window's controls.
    bool TranslateDialogKeys(MSG& message);

    void ControlChanged(window::ControlId id) override;
    void FocusRequested() override;
    void ProgramClosed() override;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK AddressBoxProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void LayOut();
    SIZE OuterSize() const;
    void OnDpiChanged(UINT dpi, const RECT& suggested);
    void ApplyFonts();

    NativeControl* Find(window::ControlId id);
    NativeControl* FindByHandle(HWND hwnd);
    bool ContainerEnabled(const window::ControlLayout& c) const;
    void ApplyAll();
    void Apply(NativeControl& n);
    void ApplyEnabled(NativeControl& n);
    void ApplyText(NativeControl& n, const std::string& text);
    void ApplyList(NativeControl& n);
    void RemeasureList(NativeControl& n);
    void ApplyWindow();
    void ScheduleWindowUpdate();

    // Moves the focus off a control just disabled, and back when it is
    // enabled again.
    void LendOrReturnFocus(NativeControl& n, bool enabled, bool hadFocus);
    void OnNextDialogControl(WPARAM wParam, LPARAM lParam);
    // True when it put the focus on a control itself.
    bool OnActivate(WORD state);

    void OnCommand(int id, int code, HWND control);
    void OnTrayEvent(UINT event);
    void OnClipboardUpdate();
    LRESULT OnControlColor(HDC dc, HWND control, bool edit);
    void Close();

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND toolTip_ = nullptr;
    UINT dpi_ = 96;
    window::WindowModel* form_ = nullptr;
    NotifyIcon* tray_ = nullptr;
    ClipboardText* clipboard_ = nullptr;
    std::vector<NativeControl> controls_;
    FontSet fonts_;
    BrushCache brushes_;
    std::unique_ptr<Picture> picture_;
    bool webdings_ = false;
    window::ListBoxViewState logView_;  // what the log list shows of the model's
    LONG logWidest_ = 0;                // its widest line, in pixels
    HWND lastFocus_ = nullptr;
    HWND focusLentBy_ = nullptr;  // disabled while it had the focus
    HWND focusLentTo_ = nullptr;
    bool windowUpdatePending_ = false;
    bool focusPending_ = false;
    bool started_ = false;
    bool closed_ = false;
    bool askingToClose_ = false;
    int clipboardRetries_ = 0;
    UINT taskbarCreated_ = 0;
};

}  // namespace tolvanix::win32
