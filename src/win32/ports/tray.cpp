#include "ports/tray.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "ports/text.h"

namespace tolvanix::win32 {
namespace {

constexpr UINT kIconId = 1;

// Copies as much of `text` as fits, never half a surrogate pair.
template <std::size_t N>
void CopyInto(wchar_t (&field)[N], const std::wstring& text) {
    std::size_t count = std::min(text.size(), N - 1);
    if (count > 0 && count < text.size() && IS_HIGH_SURROGATE(text[count - 1])) --count;
    std::wmemcpy(field, text.data(), count);
    field[count] = L'\0';
}

constexpr DWORD kRemovalWaitMs = 5000;

// The shell answers a removal only when it is done with it, and Wine's
// takes seconds when the notification area empties (it hides its tray
// window and waits for a window manager that may never confirm it).
DWORD WINAPI DeleteIcon(void* parameter) {
    std::unique_ptr<NOTIFYICONDATAW> data(static_cast<NOTIFYICONDATAW*>(parameter));
    Shell_NotifyIconW(NIM_DELETE, data.get());
    return 0;
}

}  // namespace

NotifyIcon::NotifyIcon(HWND owner, UINT callbackMessage, HICON icon)
    : owner_(owner), callbackMessage_(callbackMessage), icon_(icon) {}

NotifyIcon::~NotifyIcon() {
    RemoveIcon();
    FinishRemoval();  // the icon is gone before the program is
}

NOTIFYICONDATAW NotifyIcon::Base() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_;
    data.uID = kIconId;
    return data;
}

bool NotifyIcon::AddIcon(const std::string& tooltip) {
    tooltip_ = Widen(tooltip);
    wanted_ = true;
    if (holding_) return true;
    return Add();
}

bool NotifyIcon::Add() {
    FinishRemoval();  // an icon is added after its removal, never before
    NOTIFYICONDATAW data = Base();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_;
    CopyInto(data.szTip, tooltip_);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
    added_ = true;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    return true;
}

void NotifyIcon::HoldIcon() { holding_ = true; }

void NotifyIcon::AddHeldIcon() {
    if (!holding_) return;
    holding_ = false;
    if (wanted_) Add();
}

void NotifyIcon::RemoveIcon() {
    if (!wanted_) return;
    wanted_ = false;
    if (!added_) return;  // still held back, or refused by the shell
    added_ = false;
    // The removal goes on beside the rest of the close (the window's
    // own end takes as long under Wine); the program waits for it last.
    FinishRemoval();
    auto data = std::make_unique<NOTIFYICONDATAW>(Base());
    removal_ = CreateThread(nullptr, 0, &DeleteIcon, data.get(), 0, nullptr);
    if (removal_)
        data.release();  // the thread's now
    else
        Shell_NotifyIconW(NIM_DELETE, data.get());
}

void NotifyIcon::FinishRemoval() {
    if (!removal_) return;
    // Bounded: a shell that never answers must not keep the program alive.
    WaitForSingleObject(removal_, kRemovalWaitMs);
    CloseHandle(removal_);
    removal_ = nullptr;
}

void NotifyIcon::TaskbarCreated() {
    if (wanted_ && !holding_) Add();
}

void NotifyIcon::ShowBalloon(BalloonIcon icon, const std::string& message, const std::string& title,
                             int timeoutMs) {
    AddHeldIcon();  // a balloon needs its icon
    if (!wanted_) return;
    NOTIFYICONDATAW data = Base();
    data.uFlags = NIF_INFO;
    // The shell breaks balloon lines at LF.
    std::wstring text;
    for (wchar_t c : Widen(message))
        if (c != L'\r') text += c;
    CopyInto(data.szInfo, text);
    CopyInto(data.szInfoTitle, Widen(title));
    data.uTimeout = UINT(std::max(timeoutMs, 0));
    data.dwInfoFlags = icon == BalloonIcon::Warning ? NIIF_WARNING : NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

}  // namespace tolvanix::win32
