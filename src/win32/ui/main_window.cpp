// The main window's message procedure: shows the model and forwards the user's actions to it.
#include "ui/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "ports/clipboard.h"
#include "ports/text.h"
#include "ports/tray.h"
#include "res/resource.h"
#include "ui/control_ids.h"
#include "ui/geometry.h"
#include "ui/main_window_messages.h"
#include "ui/text_measure.h"

namespace tolvanix::win32 {
namespace {

using window::ControlId;
using window::ControlKind;
using window::ControlLayout;

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

MainWindow::~MainWindow() {
    if (hwnd_) {
        closed_ = true;
        DestroyWindow(hwnd_);
    }
}

HWND MainWindow::Create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = instance_;
    wc.hIcon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TOLVANIX), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TOLVANIX),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;
    RegisterClassExW(&wc);

    const std::wstring caption = Widen(window::MainWindowLayout().caption);
    hwnd_ = CreateWindowExW(kMainWindowExStyle, kMainWindowClass, caption.c_str(), kMainWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance_, this);
    if (!hwnd_) return nullptr;
    dpi_ = GetDpiForWindow(hwnd_);
    if (dpi_ == 0) dpi_ = 96;
    webdings_ = FontSet::Installed(L"Webdings");
    picture_ = std::make_unique<Picture>(instance_, IDR_HOME_PAGE_PICTURE);

    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Also when the program runs elevated, Explorer's restart reaches it.
    ChangeWindowMessageFilterEx(hwnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);

    controls_ = CreateControls(hwnd_, instance_, window::MainWindowLayout(), webdings_);
    if (NativeControl* address = Find(ControlId::AddressBox))
        SetWindowSubclass(address->hwnd, &AddressBoxProcedure, 1, reinterpret_cast<DWORD_PTR>(this));
    if (NativeControl* first = Find(window::MainWindowLayout().firstFocus))
        lastFocus_ = first->hwnd;
    ApplyFonts();
    // The controls take their places in Bind, once their texts are in (a
    // label is as wide as its text): placing them here too would only
    // delay the first frame.
    const SIZE size = OuterSize();
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return hwnd_;
}

SIZE MainWindow::OuterSize() const {
    return win32::OuterSize(form_ ? form_->ClientHeight() : window::MainWindowLayout().clientHeight,
                            dpi_);
}

void MainWindow::LayOut() {
    for (NativeControl& n : controls_) PlaceControl(n.hwnd, *n.layout, dpi_);
}

NativeControl* MainWindow::Find(ControlId id) {
    for (NativeControl& n : controls_)
        if (n.layout->id == id) return &n;
    return nullptr;
}

NativeControl* MainWindow::FindByHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    for (NativeControl& n : controls_)
        if (n.hwnd == hwnd) return &n;
    return nullptr;
}

void MainWindow::Bind(window::WindowModel& form, NotifyIcon& tray, ClipboardText& clipboard) {
    form_ = &form;
    tray_ = &tray;
    clipboard_ = &clipboard;
    if (NativeControl* combo = Find(ControlId::BalloonTimeList)) {
        for (const std::string& item : form.BalloonTimeList.Items())
            SendMessageW(combo->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
    }
    ApplyAll();
    LayOut();
    form.SetObserver(this);
}

void MainWindow::Start() {
    started_ = true;
    ApplyWindow();
    if (IsWindowVisible(hwnd_) && lastFocus_) SetFocus(lastFocus_);
}

void MainWindow::FirstFrameDrawn() {
    // No pointer rests on a control before the window is there to see.
    if (!toolTip_) toolTip_ = AddToolTips(hwnd_, instance_, controls_, dpi_);
}

void MainWindow::ProgramClosed() {
    // The model has run its close steps already.
    closed_ = true;
    if (hwnd_) DestroyWindow(hwnd_);
}

void MainWindow::Close() {
    if (!closed_) {
        closed_ = true;
        if (form_) form_->RunCloseSteps();  // never refused
    }
    if (hwnd_) DestroyWindow(hwnd_);
}

void MainWindow::OnCommand(int id, int code, HWND control) {
    NativeControl* n = FindByHandle(control);
    if (!n || !form_ || closed_ || id != NativeControlId(n->layout->id)) return;
    switch (n->layout->kind) {
        case ControlKind::Button:
            if (code == BN_CLICKED) form_->ControlClicked(n->layout->id);
            return;
        case ControlKind::CheckBox:
            if (code != BN_CLICKED) return;
            form_->ControlClicked(n->layout->id);
            Apply(*n);  // shows the model's value, whatever it made of the click
            return;
        case ControlKind::TextBox:
            if (code != EN_CHANGE || n->layout->locked) return;
            if (window::Control* model = form_->Find(n->layout->id)) {
                const std::string text = Narrow(WindowText(control));
                if (text != model->Text()) model->SetText(text);
            }
            return;
        case ControlKind::ComboList:
            if (code == CBN_SELCHANGE)
                form_->BalloonTimeList.SelectIndex(int(SendMessageW(control, CB_GETCURSEL, 0, 0)));
            return;
        case ControlKind::Label:
        case ControlKind::Picture:
            if (code == STN_CLICKED) form_->ControlClicked(n->layout->id);
            return;
        default:
            return;
    }
}

LRESULT CALLBACK MainWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    const LRESULT result = self->OnMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (lParam) OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;

        case WM_NEXTDLGCTL:
            OnNextDialogControl(wParam, lParam);
            return 0;

        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORLISTBOX: {
            HWND control = reinterpret_cast<HWND>(lParam);
            NativeControl* n = FindByHandle(control);
            // Read-only and disabled edits ask as statics, yet draw as edits.
            const bool edit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX ||
                              (n && n->layout->kind == ControlKind::TextBox);
            if (message == WM_CTLCOLORLISTBOX && !n) break;
            return OnControlColor(reinterpret_cast<HDC>(wParam), control, edit);
        }

        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == UINT(NativeControlId(ControlId::HomePagePicture)) && picture_) {
                FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
                picture_->Draw(item->hDC, item->rcItem);
                return TRUE;
            }
            break;
        }

        case WM_SETCURSOR: {
            NativeControl* n = FindByHandle(reinterpret_cast<HWND>(wParam));
            if (n && n->layout->pointer == window::Pointer::ArrowQuestion && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_HELP));
                return TRUE;
            }
            break;
        }

        case WM_ACTIVATE:
            if (OnActivate(LOWORD(wParam))) return 0;
            break;

        case WM_SIZE:
            if (form_ && started_ && !closed_) {
                if (wParam == SIZE_MINIMIZED)
                    form_->SetState(window::WindowState::Minimized);
                else if (wParam == SIZE_RESTORED)
                    form_->SetState(window::WindowState::Normal);
                form_->WindowResized();
            }
            return 0;

        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            ApplyFonts();
            fonts_.Retain(dpi_);
            LayOut();
            if (NativeControl* list = Find(ControlId::LogList); list && form_) RemeasureList(*list);
            if (toolTip_) SetToolTipWidth(toolTip_, dpi_);
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            const SIZE size = OuterSize();
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(hwnd_, nullptr, TRUE);
            return 0;
        }

        case WM_SYSCOLORCHANGE:
            for (const NativeControl& n : controls_)
                SendMessageW(n.hwnd, WM_SYSCOLORCHANGE, wParam, lParam);
            brushes_.Clear();
            InvalidateRect(hwnd_, nullptr, TRUE);
            return 0;

        case WM_CLIPBOARDUPDATE:
            clipboardRetries_ = 0;
            OnClipboardUpdate();
            return 0;

        case WM_TIMER:
            if (wParam == kClipboardRetryTimer) {
                KillTimer(hwnd_, kClipboardRetryTimer);
                OnClipboardUpdate();
                return 0;
            }
            break;

        case kTrayMessage:
            OnTrayEvent(LOWORD(lParam));
            return 0;

        case kUpdateWindowMessage:
            ApplyWindow();
            return 0;

        case WM_CLOSE:
            Close();
            return 0;

        case WM_QUERYENDSESSION:
            return TRUE;  // closing is never refused

        case WM_ENDSESSION:
            if (wParam) Close();  // the session ends: now or never
            return 0;

        case WM_DESTROY:
            closed_ = true;
            KillTimer(hwnd_, kClipboardRetryTimer);
            PostQuitMessage(0);
            return 0;

        default:
            if (message == taskbarCreated_ && taskbarCreated_ != 0) {
                if (tray_) tray_->TaskbarCreated();
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace tolvanix::win32
