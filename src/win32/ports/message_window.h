// A message-only window: where Winsock's and the timers' messages arrive on
// the GUI thread, with or without a visible window.
#pragma once

#include <windows.h>

#include <functional>

namespace tolvanix::win32 {

class MessageWindow {
public:
    // Gets every message the window receives; true when it handled it
    // (the message's result is then 0).
    using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    HWND Handle() const { return hwnd_; }

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Handler handler_;
    HWND hwnd_ = nullptr;
};

}  // namespace tolvanix::win32
