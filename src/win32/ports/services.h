// The core's clock, timer, number format and code page on Win32.
#pragma once

#include <functional>

#include "ports.h"
#include "ports/message_window.h"

namespace tolvanix::win32 {

class TickClock : public Clock {
public:
    std::int64_t NowMs() override;
};

// A single-shot timer on its own message-only window.
class WindowTimer : public Timer {
public:
    WindowTimer();
    ~WindowTimer() override;
    void Start(int milliseconds, std::function<void()> onTimeout) override;
    void Stop() override;

private:
    bool OnMessage(UINT message, WPARAM wParam);

    MessageWindow window_;
    // A new id for every start: a WM_TIMER already queued for an earlier
    // start is recognised and dropped.
    UINT_PTR id_ = 0;
    std::function<void()> onTimeout_;
};

// The user's own number format (Region settings).
class UserLocale : public Locale {
public:
    NumberFormat Numbers() override;
};

// The ANSI code page: what goes on the wire, into pref.ini and into the
// older Base64 passwords.
class AnsiCodec : public Codec {
public:
    std::string ToSystem(const std::string& utf8) override;
    std::string FromSystem(const std::string& bytes) override;
};

// Text in the ANSI code page when every character of it has a place there,
// without the "best fit" look-alikes Windows would otherwise substitute.
bool ToAnsiExactly(const std::wstring& wide, std::string& ansi);

}  // namespace tolvanix::win32
