// What the tray icon, its balloons and the clipboard do to the window.
#include "desktop/balloons.h"
#include "desktop/clipboard_watcher.h"
#include "desktop/web_address.h"
#include "query/file_name.h"
#include "window/window_model.h"

namespace tolvanix::window {

using namespace tray_event;

void WindowModel::ClipboardChanged() {
    if (clipboardWatcher_) clipboardWatcher_->ClipboardChanged();
}

void WindowModel::AnnounceCaughtLink() {
    LinkBalloonPending = true;
    desktop::Show(ports_.tray,
                  desktop::LinkCachedBalloon(query::ReadableFileName(AddressBox.Text())));
}

void WindowModel::BalloonEvent(int ClickType) {
    if (ClickType == kBalloonTimedOut && !LinkBalloonPending) {
        // A server's redirect can put any text into the address box: only a
        // web address ever reaches the shell.
        if (const auto address = desktop::WebAddressForShell(AddressBox.Text()))
            if (desktop_) desktop_->shell.Open(*address);
    } else if (ClickType == kBalloonClicked && LinkBalloonPending) {
        GetSize();
        LinkBalloonPending = false;
    }
}

void WindowModel::TrayMouseEvent(int MouseEvent) {
    if (MouseEvent == kLeftButtonDown) {
        // The state first: a window shown while still minimised would reach
        // the screen minimised, and only then be restored.
        SetState(WindowState::Normal);
        SetVisible(true);
        if (WindowObserver* observer = notifier_.Observer()) observer->FocusRequested();
    } else if (MouseEvent == kRightButtonDown) {
        if (desktop_ && desktop_->dialogs.AskYesNo("Close Program ?", Caption)) CloseProgram();
    }
}

void WindowModel::TrayAvailabilityChanged(bool available) {
    if (!loaded_ || available == trayAvailable_) return;
    trayAvailable_ = available;
    if (available) {
        // A desktop that had no notification area at start-up has one now.
        if (!trayCreated_) {
            trayCreated_ = true;
            ports_.tray.SetActive(true);
            ports_.tray.AddIcon(Caption);
        }
        // A window minimised meanwhile goes where minimised windows live.
        WindowResized();
        return;
    }
    // A window hidden in the notification area would have no way back.
    if (!visible_) {
        SetState(WindowState::Normal);
        SetVisible(true);
    }
}

}  // namespace tolvanix::window
