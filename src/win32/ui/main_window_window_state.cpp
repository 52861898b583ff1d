// The main window itself following the model: its size, whether it is
// shown, minimised or hidden, and the foreground when the model asks for it.
#include "ui/main_window.h"

#include "ui/main_window_messages.h"

namespace tolvanix::win32 {

void MainWindow::ScheduleWindowUpdate() {
    if (windowUpdatePending_ || !hwnd_) return;
    windowUpdatePending_ = PostMessageW(hwnd_, kUpdateWindowMessage, 0, 0) != FALSE;
}

void MainWindow::FocusRequested() {
    focusPending_ = true;
    ScheduleWindowUpdate();
}

void MainWindow::ApplyWindow() {
    windowUpdatePending_ = false;
    if (!started_ || closed_ || !form_) return;

    const SIZE size = OuterSize();
    RECT now{};
    GetWindowRect(hwnd_, &now);
    if (!IsIconic(hwnd_) && (now.right - now.left != size.cx || now.bottom - now.top != size.cy))
        SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    if (!form_->Visible()) {
        if (IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);  // and off the taskbar
    } else if (form_->State() == window::WindowState::Minimized) {
        if (!IsIconic(hwnd_) || !IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOWMINNOACTIVE);
    } else if (IsIconic(hwnd_)) {
        ShowWindow(hwnd_, SW_RESTORE);
    } else if (!IsWindowVisible(hwnd_)) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
    }

    if (focusPending_) {
        focusPending_ = false;
        if (IsWindowVisible(hwnd_)) {
            SetForegroundWindow(hwnd_);
            if (lastFocus_ && IsWindowEnabled(lastFocus_)) SetFocus(lastFocus_);
        }
    }
}

}  // namespace tolvanix::win32
