// tolvanix-size on Win32: the size of a file on the web, without a window.
// Winsock's events and the timer arrive at message-only windows, so the
// query runs in an ordinary message loop.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ports/services.h"
#include "ports/socket.h"
#include "ports/text.h"
#include "size_options.h"
#include "size_session.h"

using namespace tolvanix;

namespace {

// UTF-8 on a console while the program runs; redirected output gets the
// UTF-8 bytes as they are.
class Utf8Console {
public:
    Utf8Console() {
        DWORD mode = 0;
        const bool console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
                             GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
        if (console) {
            previous_ = GetConsoleOutputCP();
            SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~Utf8Console() {
        if (previous_) SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_ = 0;
};

std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.push_back(win32::Narrow(argv[i]));
    LocalFree(argv);
    return args;
}

std::optional<std::string> Environment(const char* name) {
    const std::wstring wideName = win32::Widen(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;  // not set
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    if (length >= size) return std::nullopt;
    value.resize(length);
    return win32::Narrow(value);
}

void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main() {
    Utf8Console console;
    const cli::Arguments arguments = cli::ReadArguments(Arguments(), Environment);
    if (const auto reply = cli::ReplyWithoutQuery(arguments)) {
        Write(reply->toStandardError ? stderr : stdout, reply->text);
        return reply->status;
    }

    win32::WinsockSocket socket;
    win32::TickClock clock;
    win32::WindowTimer timer;
    win32::UserLocale locale;
    win32::AnsiCodec codec;
    cli::SizeSession session(arguments.options, socket, clock, timer, locale, codec,
                             [] { PostQuitMessage(0); });
    if (session.Start()) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return session.Finish();
}
