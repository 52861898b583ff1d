/*
 * Supplies the Win32 clock, a single-shot timer, the user's number separators and the ANSI
 * code-page conversions. The clock is milliseconds since boot from GetTickCount64. The timer runs
 * on its own message-only window: each start gets a new id, and any WM_TIMER whose id is not the
 * current one is killed and ignored. The callback is cleared before it runs, so it may restart the
 * timer. ToAnsiExactly reports whether the conversion to the code page lost any character.
 */
#include "ports/services.h"

#include <utility>

#include "ports/text.h"

namespace tolvanix::win32 {

std::int64_t TickClock::NowMs() { return std::int64_t(GetTickCount64()); }

WindowTimer::WindowTimer()
    : window_([this](UINT message, WPARAM wParam, LPARAM) { return OnMessage(message, wParam); }) {}

WindowTimer::~WindowTimer() { Stop(); }

void WindowTimer::Start(int milliseconds, std::function<void()> onTimeout) {
    Stop();
    onTimeout_ = std::move(onTimeout);
    // Ids run from 1 to 0xFFFF and wrap to 1, never 0, because Stop reads 0 as "never started";
    // after 0xFFFF comes 1.
    id_ = id_ == 0xFFFF ? 1 : id_ + 1;
    // A negative delay is clamped to 0.
    SetTimer(window_.Handle(), id_, UINT(milliseconds < 0 ? 0 : milliseconds), nullptr);
}

void WindowTimer::Stop() {
    if (id_ != 0) KillTimer(window_.Handle(), id_);
    onTimeout_ = nullptr;
}

bool WindowTimer::OnMessage(UINT message, WPARAM wParam) {
    if (message != WM_TIMER) return false;
    // Every WM_TIMER kills its timer, stale ids included, which keeps each timer single-shot.
    KillTimer(window_.Handle(), wParam);
    if (wParam != id_) return true;
    // Taken out before the call, so a Start made inside the callback keeps its new callback.
    auto shot = std::exchange(onTimeout_, nullptr);
    if (shot) shot();
    return true;
}

namespace {

std::string LocaleText(LCTYPE type, const char* fallback) {
    wchar_t buffer[16] = {};
    const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 16);
    // The length counts the terminating null: 0 is a failure and 1 an empty value, and both give
    // the fallback.
    if (length <= 1) return fallback;
    return Narrow(std::wstring_view(buffer, std::size_t(length - 1)));
}

}  // namespace

NumberFormat UserLocale::Numbers() {
    return {LocaleText(LOCALE_STHOUSAND, ","), LocaleText(LOCALE_SDECIMAL, ".")};
}

bool ToAnsiExactly(const std::wstring& wide, std::string& ansi) {
    ansi.clear();
    if (wide.empty()) return true;
    // A system whose ANSI code page is UTF-8 can hold every character, and
    // refuses the lossy-conversion flags.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* const lossyOut = utf8 ? nullptr : &lossy;
    // The first call only measures; the second fills the buffer of that size.
    const int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), nullptr, 0,
                                         nullptr, lossyOut);
    ansi.assign(std::size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), ansi.data(), size, nullptr,
                        lossyOut);
    // On a UTF-8 code page nothing sets lossy, so the answer is always true.
    return !lossy;
}

std::string AnsiCodec::ToSystem(const std::string& utf8) {
    // A character the code page lacks becomes "?": never a best-fit
    // look-alike, which could turn a harmless character into a quote or a
    // line break on the wire.
    std::string ansi;
    ToAnsiExactly(Widen(utf8), ansi);
    return ansi;
}

std::string AnsiCodec::FromSystem(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), size);
    return Narrow(wide);
}

}  // namespace tolvanix::win32
