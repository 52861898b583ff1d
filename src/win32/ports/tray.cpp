#include "ports/tray.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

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

}  // namespace

NotifyIcon::NotifyIcon(HWND owner, UINT callbackMessage, HICON icon)
    : owner_(owner), callbackMessage_(callbackMessage), icon_(icon) {}

NotifyIcon::~NotifyIcon() { RemoveIcon(); }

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
    return Add();
}

bool NotifyIcon::Add() {
    NOTIFYICONDATAW data = Base();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_;
    CopyInto(data.szTip, tooltip_);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    return true;
}

void NotifyIcon::RemoveIcon() {
    if (!wanted_) return;
    wanted_ = false;
    NOTIFYICONDATAW data = Base();
    Shell_NotifyIconW(NIM_DELETE, &data);
}

void NotifyIcon::TaskbarCreated() {
    if (wanted_) Add();
}

void NotifyIcon::ShowBalloon(BalloonIcon icon, const std::string& message, const std::string& title,
                             int timeoutMs) {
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
