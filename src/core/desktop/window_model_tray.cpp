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
        SetVisible(true);
        SetState(WindowState::Normal);
        if (WindowObserver* observer = notifier_.Observer()) observer->FocusRequested();
    } else if (MouseEvent == kRightButtonDown) {
        if (desktop_ && desktop_->dialogs.AskYesNo("Close Program ?", Caption)) CloseProgram();
    }
}

}  // namespace tolvanix::window
