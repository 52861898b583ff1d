// The main window's message procedure: hands each message to the member
// that handles it, and the user's actions on the controls to the model.
#include "ui/main_window.h"

#include "ports/text.h"
#include "ports/tray.h"
#include "ui/control_ids.h"
#include "ui/main_window_messages.h"
#include "ui/text_measure.h"

namespace tolvanix::win32 {
namespace {

using window::ControlId;
using window::ControlKind;

}  // namespace

LRESULT CALLBACK MainWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that come before WM_NCCREATE find no object and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    const LRESULT result = self->OnMessage(message, wParam, lParam);
    // After the last message the handle is cleared, so the destructor does not destroy the window
    // twice and later lookups find no object.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // A zero lParam means a menu or accelerator command; only control notifications are
            // handled.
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
            // A list box not among the controls, such as a combo's drop-down list, keeps the
            // default colours.
            if (message == WM_CTLCOLORLISTBOX && !n) break;
            return OnControlColor(reinterpret_cast<HDC>(wParam), control, edit);
        }

        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == UINT(NativeControlId(ControlId::HomePagePicture)) && picture_) {
                // The background is filled first, so what the picture leaves undrawn shows the
                // button face.
                FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
                picture_->Draw(item->hDC, item->rcItem);
                return TRUE;
            }
            break;
        }

        case WM_SETCURSOR: {
            NativeControl* n = FindByHandle(reinterpret_cast<HWND>(wParam));
            // Only over the client area, so the border keeps its usual pointer.
            if (n && n->layout->pointer == window::Pointer::ArrowQuestion && LOWORD(lParam) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_HELP));
                return TRUE;
            }
            break;
        }

        case WM_ACTIVATE:
            // Returning 0 after OnActivate has placed the focus keeps DefWindowProcW from moving
            // it again.
            if (OnActivate(LOWORD(wParam))) return 0;
            break;

        case WM_SIZE:
            // Only between Start and close; a size change that is neither minimised nor restored
            // leaves the state alone but still reaches WindowResized.
            if (form_ && started_ && !closed_) {
                if (wParam == SIZE_MINIMIZED)
                    form_->SetState(window::WindowState::Minimized);
                else if (wParam == SIZE_RESTORED)
                    form_->SetState(window::WindowState::Normal);
                form_->WindowResized();
            }
            return 0;

        case WM_DPICHANGED:
            // HIWORD of wParam is the new Y DPI, and lParam points to the rectangle the system
            // suggests.
            OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;

        case WM_SYSCOLORCHANGE:
            // Child controls do not receive WM_SYSCOLORCHANGE on their own, and the cached brushes
            // may now hold old colours.
            for (const NativeControl& n : controls_)
                SendMessageW(n.hwnd, WM_SYSCOLORCHANGE, wParam, lParam);
            brushes_.Clear();
            InvalidateRect(hwnd_, nullptr, TRUE);
            return 0;

        case WM_CLIPBOARDUPDATE:
            // A real clipboard change starts the retry count afresh, whereas the timer path keeps
            // counting, so retries stop at the limit.
            clipboardRetries_ = 0;
            OnClipboardUpdate();
            return 0;

        case WM_TIMER:
            if (wParam == kClipboardRetryTimer) {
                // Killed first, so the timer fires once for each SetTimer in OnClipboardUpdate.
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
            // Handled here rather than by DefWindowProcW, whose DestroyWindow would skip the
            // model's close steps.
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
            // Ends the message loop once the window is gone.
            PostQuitMessage(0);
            return 0;

        default:
            // A failed registration leaves 0, which is WM_NULL, so 0 must not be taken for the
            // taskbar message.
            if (message == taskbarCreated_ && taskbarCreated_ != 0) {
                if (tray_) tray_->TaskbarCreated();
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void MainWindow::OnCommand(int id, int code, HWND control) {
    NativeControl* n = FindByHandle(control);
    // Ignored before Bind, after close, and when the reported ID is not the control's own.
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
                // An EN_CHANGE raised by ApplyText's SetWindowTextW carries the model's own text,
                // so the comparison keeps it from going back to the model as the user's edit.
                if (text != model->Text()) model->SetText(text);
            }
            return;
        case ControlKind::ComboList:
            if (code == CBN_SELCHANGE)
                form_->BalloonTimeList.SelectIndex(int(SendMessageW(control, CB_GETCURSEL, 0, 0)));
            return;
        case ControlKind::Label:
        case ControlKind::Picture:
            // Statics send STN_CLICKED only when created with SS_NOTIFY.
            if (code == STN_CLICKED) form_->ControlClicked(n->layout->id);
            return;
        default:
            return;
    }
}

}  // namespace tolvanix::win32
