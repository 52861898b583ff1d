// tolvanix-size on Win32: the size of files on the web, without a window.
// Winsock's events and the timers arrive at message-only windows, so the
// queries run in an ordinary message loop.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "address_input.h"
#include "ports/message_window.h"
#include "ports/services.h"
#include "ports/socket.h"
#include "ports/text.h"
#include "size_options.h"
#include "size_run.h"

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

std::optional<std::string> VariableIgnoringCase(const std::wstring& name) {
    const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;  // not set
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), size);
    if (length >= size) return std::nullopt;
    value.resize(length);
    return win32::Narrow(value);
}

// The variable spelt exactly so, from the environment block.
std::optional<std::string> VariableSpeltExactly(const std::wstring& name) {
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return std::nullopt;
    std::optional<std::string> found;
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        if (text.size() > name.size() && text.compare(0, name.size(), name) == 0 &&
            text[name.size()] == L'=') {
            found = win32::Narrow(std::wstring(text.substr(name.size() + 1)));
            break;
        }
    }
    FreeEnvironmentStringsW(block);
    return found;
}

// Windows' names ignore case, but the size command reads http_proxy in lower
// case only, as curl does, for HTTP_PROXY may come from a web server's CGI
// environment. So a name asked for in lower case matches only itself; one
// in upper case keeps Windows' way, as TOLVANIX_PASSWORD always has.
std::optional<std::string> Environment(const char* nameText) {
    const std::wstring name = win32::Widen(nameText);
    if (auto exact = VariableSpeltExactly(name)) return exact;
    for (wchar_t c : name)
        if (std::iswlower(c)) return std::nullopt;
    return VariableIgnoringCase(name);
}

bool Readable(const std::string& path) {
    const HANDLE file = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;  // a folder too: no backup semantics
    CloseHandle(file);
    return true;
}

void Write(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Tasks posted to the loop's thread arrive at a message-only window.
constexpr UINT kRunTaskMessage = WM_APP + 1;

class Win32SizePlatform : public cli::SizePlatform {
public:
    Win32SizePlatform()
        : window_([](UINT message, WPARAM, LPARAM lParam) {
              if (message != kRunTaskMessage) return false;
              std::unique_ptr<std::function<void()>> task(
                  reinterpret_cast<std::function<void()>*>(lParam));
              (*task)();
              return true;
          }) {}

    std::unique_ptr<Socket> NewSocket() override {
        return std::make_unique<win32::WinsockSocket>();
    }
    std::unique_ptr<Timer> NewTimer() override { return std::make_unique<win32::WindowTimer>(); }
    Clock& SharedClock() override { return clock_; }
    Locale& SharedLocale() override { return locale_; }
    Codec& SharedCodec() override { return codec_; }
    void Post(std::function<void()> task) override {
        auto owned = std::make_unique<std::function<void()>>(std::move(task));
        if (PostMessageW(window_.Handle(), kRunTaskMessage, 0,
                         reinterpret_cast<LPARAM>(owned.get())))
            owned.release();  // the window runs and deletes it
    }
    // Only ever called on the loop's thread.
    void StopLoop() override { PostQuitMessage(0); }

private:
    win32::MessageWindow window_;
    win32::TickClock clock_;
    win32::UserLocale locale_;
    win32::AnsiCodec codec_;
};

}  // namespace

int main() {
    Utf8Console console;
    const cli::Arguments arguments = cli::ReadArguments(Arguments(), Environment, Readable);
    if (const auto reply = cli::ReplyWithoutQuery(arguments)) {
        Write(reply->toStandardError ? stderr : stdout, reply->text);
        return reply->status;
    }

    Win32SizePlatform platform;
    cli::FileLines standardInput(stdin, [&platform](std::function<void()> task) {
        platform.Post(std::move(task));
    });
    cli::SizeRun run(arguments.options, platform, standardInput,
                     {[](const std::string& line) { Write(stdout, line + "\n"); },
                      [](const std::string& line) { Write(stderr, line + "\n"); }});
    run.Start();
    if (!run.Done()) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return run.Finish();
}
