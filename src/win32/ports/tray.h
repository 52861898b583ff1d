// The notification-area icon and its balloons (Shell_NotifyIconW). Its
// events come to the owner window as `callbackMessage`, with the event in
// LOWORD(lParam) (NOTIFYICON_VERSION_4).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "ports.h"

namespace tolvanix::win32 {

class NotifyIcon : public Tray {
public:
    NotifyIcon(HWND owner, UINT callbackMessage, HICON icon);
    ~NotifyIcon() override;

    bool Create() override { return owner_ != nullptr; }
    bool AddIcon(const std::string& tooltip) override;
    void RemoveIcon() override;
    void ShowBalloon(BalloonIcon icon, const std::string& message, const std::string& title,
                     int timeoutMs) override;

    // Explorer restarted ("TaskbarCreated"): the icon must be added again.
    void TaskbarCreated();

    // Until AddHeldIcon(), an icon asked for is only noted: the shell
    // takes tens of milliseconds over an addition, which the window's
    // first frame need not wait for. A balloon adds the icon at once.
    void HoldIcon();
    void AddHeldIcon();

private:
    NOTIFYICONDATAW Base() const;
    bool Add();
    void FinishRemoval();

    HWND owner_;
    UINT callbackMessage_;
    HICON icon_;
    std::wstring tooltip_;
    bool wanted_ = false;
    bool holding_ = false;
    bool added_ = false;  // the shell has it
    HANDLE removal_ = nullptr;  // the thread that takes the icon away
};

}  // namespace tolvanix::win32
