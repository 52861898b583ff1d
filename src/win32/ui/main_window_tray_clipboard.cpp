// The main window's tray icon and clipboard events, passed on to the model.
#include "ui/main_window.h"

#include <shellapi.h>

#include "ports/clipboard.h"
#include "ui/main_window_messages.h"

namespace tolvanix::win32 {
namespace {

constexpr UINT kClipboardRetryMs = 100;
constexpr int kClipboardRetries = 5;

}  // namespace

// The shell's numbers are the core's.
static_assert(NIN_BALLOONTIMEOUT == tray_event::kBalloonTimedOut);
static_assert(NIN_BALLOONUSERCLICK == tray_event::kBalloonClicked);
static_assert(WM_LBUTTONDOWN == tray_event::kLeftButtonDown);
static_assert(WM_RBUTTONDOWN == tray_event::kRightButtonDown);

void MainWindow::OnTrayEvent(UINT event) {
    if (!form_ || closed_) return;
    switch (event) {
        case NIN_BALLOONTIMEOUT:
        case NIN_BALLOONUSERCLICK:
            form_->BalloonEvent(int(event));
            return;
        case NIN_KEYSELECT:  // Enter or Space on the icon: as a left click
        case WM_LBUTTONDOWN:
            form_->TrayMouseEvent(WM_LBUTTONDOWN);
            return;
        case WM_RBUTTONDOWN:
            // One question at a time, however often the icon is clicked.
            if (askingToClose_) return;
            askingToClose_ = true;
            form_->TrayMouseEvent(WM_RBUTTONDOWN);
            askingToClose_ = false;
            return;
        default:
            return;
    }
}

void MainWindow::OnClipboardUpdate() {
    if (!form_ || closed_) return;
    form_->ClipboardChanged();
    // Another program may still hold the clipboard open for a moment.
    if (clipboard_ && clipboard_->WasBusy() && clipboardRetries_ < kClipboardRetries) {
        ++clipboardRetries_;
        SetTimer(hwnd_, kClipboardRetryTimer, kClipboardRetryMs, nullptr);
    }
}

}  // namespace tolvanix::win32
