// The main window: native controls built from the core's layout table,
// showing what Form1 holds and passing the user's actions to it.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "ui/fonts.h"
#include "ui/picture.h"
#include "window/form1.h"
#include "window/layout.h"

namespace tolvanix::win32 {

class NotifyIcon;
class ClipboardText;

class MainWindow : public window::FormObserver {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The window, hidden, with every control of the layout. Null on failure.
    HWND Create();
    HWND Handle() const { return hwnd_; }

    // Shows the model in the controls and follows it from now on.
    void Bind(window::Form1& form, NotifyIcon& tray, ClipboardText& clipboard);
    // After start-up: the window takes the place and state the model gives.
    void Start();
    // The dialog keys (Tab, arrows, Space) for the window's controls.
    bool TranslateDialogKeys(MSG& message);

    void ControlChanged(window::ControlId id) override;
    void FocusRequested() override;
    void Unloaded() override;

private:
    struct Native {
        const window::ControlLayout* layout;
        HWND hwnd;
    };

    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void AddToolTips();
    void LayOut();
    RECT PixelRect(const window::ControlLayout& c) const;
    int Pixels(int twips) const;
    SIZE OuterSize() const;
    void ApplyFonts();

    Native* Find(window::ControlId id);
    Native* FindByHandle(HWND hwnd);
    bool ContainerEnabled(const window::ControlLayout& c) const;
    void ApplyAll();
    void Apply(Native& n);
    void ApplyEnabled(Native& n);
    void ApplyText(Native& n, const std::string& text);
    void ApplyList(Native& n);
    void ApplyWindow();
    void ScheduleWindowUpdate();
    void SizeLabelToText(Native& n);
    std::wstring Command2Caption(const std::string& modelText) const;

    void OnCommand(int id, int code, HWND control);
    void OnTrayEvent(UINT event);
    void OnClipboardUpdate();
    LRESULT OnControlColor(HDC dc, HWND control, bool edit);
    HBRUSH Brush(COLORREF color);
    void Close();

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND toolTip_ = nullptr;
    UINT dpi_ = 96;
    window::Form1* form_ = nullptr;
    NotifyIcon* tray_ = nullptr;
    ClipboardText* clipboard_ = nullptr;
    std::vector<Native> controls_;
    FontSet fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
    std::unique_ptr<Picture> picture_;
    bool webdings_ = false;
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
