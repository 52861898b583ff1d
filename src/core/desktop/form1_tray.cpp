// What the tray icon, its balloons and the clipboard do to the window.
#include "desktop/balloons.h"
#include "desktop/buffer.h"
#include "desktop/web_address.h"
#include "query/file_name.h"
#include "window/form1.h"

namespace tolvanix::window {

using namespace tray_event;

void Form1::ClipboardChanged() {
    if (buffer_) buffer_->ClipboardWndProc();
}

void Form1::ExternalTool() {
    LinkBalloonPending = true;
    desktop::Show(ports_.tray, desktop::LinkCachedBalloon(query::ReadableFileName(Text1.Text())));
}

void Form1::oTrayIcon_BalloonClick(int ClickType) {
    if (ClickType == kBalloonTimedOut && !LinkBalloonPending) {
        // A server's redirect can put any text into the address box: only a
        // web address ever reaches the shell.
        if (const auto address = desktop::WebAddressForShell(Text1.Text()))
            if (desktop_) desktop_->shell.Open(*address);
    } else if (ClickType == kBalloonClicked && LinkBalloonPending) {
        Command1_Click();
        LinkBalloonPending = false;
    }
}

void Form1::oTrayIcon_TrayMouseEvent(int MouseEvent) {
    if (MouseEvent == kLeftButtonDown) {
        SetVisible(true);
        SetState(WindowState::Normal);
        if (FormObserver* observer = notifier_.Observer()) observer->FocusRequested();
    } else if (MouseEvent == kRightButtonDown) {
        if (desktop_ && desktop_->dialogs.AskYesNo("Close Program ?", Caption)) Unload();
    }
}

}  // namespace tolvanix::window
