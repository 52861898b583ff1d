// Drives a running tolvanix.exe through Win32 messages, as the e2e test's
// hands and eyes. Reads one command a line from standard input, answers one
// line each: "ok<TAB>value" or "error<TAB>why" (\\, \n, \r, \t escaped).
//
//   window                       the main window's state
//   text NAME                    a control's text
//   set-text NAME TEXT           types TEXT into an edit (WM_SETTEXT)
//   click NAME                   clicks a button, check box or link
//   checked NAME | enabled NAME  BM_GETCHECK, IsWindowEnabled
//   items NAME                   a list box's lines, newline-separated
//   wait-text NAME TEXT MS       until the control's text contains TEXT
//   set-clipboard TEXT           puts TEXT on the clipboard
//   tray EVENT                   a tray icon event (513, 516, 1028, 1029)
//   minimize | close | end-session
//   dialog TITLE MS              waits for a message box; gives its text
//   press TITLE BUTTON-ID        presses a button of that message box
//   find-window MS               until the main window is in view
//   wait-gone MS                 until the main window is gone
//   move X Y                     moves the window (screen pixels)
//   run-key NAME                 the user's Run key value NAME, whole
//   enter NAME                   presses Enter in a control (posted keys)
//   focus                        the name of the control with the focus
//   press-tab                    presses Tab where the focus is (posted keys)
//                                and names where the focus went
//   tab-order                    the names Tab visits, from the first control
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/control_ids.h"
#include "window/layout.h"

using namespace tolvanix;

namespace {

std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

void Reply(bool ok, const std::string& value) {
    const std::string line = std::string(ok ? "ok" : "error") + "\t" + Escape(value) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

struct Failure {
    std::string why;
};

HWND MainWindow() {
    HWND hwnd = FindWindowW(win32::kMainWindowClass, nullptr);
    if (!hwnd) throw Failure{"no main window"};
    return hwnd;
}

std::string NameOf(HWND hwnd) {
    const int id = GetDlgCtrlID(hwnd);
    for (const auto& c : window::MainWindowLayout().controls)
        if (win32::NativeControlId(c.id) == id) return c.name;
    return "?";
}

HWND Control(const std::string& name) {
    for (const auto& c : window::MainWindowLayout().controls) {
        if (name != c.name) continue;
        HWND hwnd = GetDlgItem(MainWindow(), win32::NativeControlId(c.id));
        if (!hwnd) throw Failure{"no native control " + name};
        return hwnd;
    }
    throw Failure{"no control named " + name};
}

std::string TextOf(HWND hwnd) {
    const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(std::size_t(length) + 1, L'\0');
    const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(got));
    return Narrow(text);
}

template <typename Predicate>
bool WaitFor(DWORD ms, Predicate done) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() > deadline) return false;
        Sleep(25);
    }
}

struct DialogSearch {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    if (std::wstring(className) == L"#32770" && search->title == title && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND Dialog(const std::string& title) {
    DialogSearch search{Widen(title)};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK CollectStatic(HWND hwnd, LPARAM param) {
    wchar_t className[64] = {};
    GetClassNameW(hwnd, className, 64);
    if (std::wstring(className) == L"Static") {
        const std::string text = TextOf(hwnd);
        if (!text.empty()) *reinterpret_cast<std::string*>(param) += text;
    }
    return TRUE;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

const std::string& Arg(const std::vector<std::string>& args, std::size_t i) {
    if (i >= args.size()) throw Failure{"missing argument"};
    return args[i];
}

DWORD Ms(const std::vector<std::string>& args, std::size_t i) {
    return DWORD(std::stoul(Arg(args, i)));
}

std::string Run(const std::vector<std::string>& args) {
    const std::string& command = Arg(args, 0);
    if (command == "window") {
        HWND hwnd = MainWindow();
        RECT client{};
        GetClientRect(hwnd, &client);
        RECT outer{};
        GetWindowRect(hwnd, &outer);
        wchar_t caption[128] = {};
        GetWindowTextW(hwnd, caption, 128);
        return "visible=" + std::to_string(IsWindowVisible(hwnd) ? 1 : 0) +
               " iconic=" + std::to_string(IsIconic(hwnd) ? 1 : 0) +
               " client=" + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
               " outer=" + std::to_string(outer.right - outer.left) + "x" +
               std::to_string(outer.bottom - outer.top) + " at=" + std::to_string(outer.left) +
               "," + std::to_string(outer.top) + " dpi=" + std::to_string(GetDpiForWindow(hwnd)) +
               " caption=" + Narrow(caption);
    }
    if (command == "text") return TextOf(Control(Arg(args, 1)));
    if (command == "set-text") {
        SendMessageW(Control(Arg(args, 1)), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(Widen(Arg(args, 2)).c_str()));
        return {};
    }
    if (command == "click") {
        HWND hwnd = Control(Arg(args, 1));
        wchar_t className[64] = {};
        GetClassNameW(hwnd, className, 64);
        if (std::wstring(className) == L"Static") {
            // What a click on a notifying static tells its parent.
            SendMessageW(GetParent(hwnd), WM_COMMAND,
                         MAKEWPARAM(GetDlgCtrlID(hwnd), STN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
        } else {
            if (!IsWindowEnabled(hwnd)) throw Failure{"disabled"};
            SendMessageW(hwnd, BM_CLICK, 0, 0);
        }
        return {};
    }
    if (command == "checked")
        return std::to_string(SendMessageW(Control(Arg(args, 1)), BM_GETCHECK, 0, 0));
    if (command == "enabled") return IsWindowEnabled(Control(Arg(args, 1))) ? "1" : "0";
    if (command == "items") {
        // The window's own thread adds and clears lines between these
        // calls while a query runs: a line may have moved or grown since
        // its length was asked, and the copy Wine makes back into our
        // buffer has the length the line has then. A read the list
        // changed under is made again, into buffers with room to spare.
        HWND hwnd = Control(Arg(args, 1));
        constexpr std::size_t kSpare = 1 << 16;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const LRESULT count = SendMessageW(hwnd, LB_GETCOUNT, 0, 0);
            std::string all;
            bool steady = count >= 0;
            for (LRESULT i = 0; steady && i < count; ++i) {
                const LRESULT length = SendMessageW(hwnd, LB_GETTEXTLEN, WPARAM(i), 0);
                if (length < 0) { steady = false; break; }
                std::wstring item(std::size_t(length) + kSpare, L'\0');
                const LRESULT got =
                    SendMessageW(hwnd, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
                if (got != length) { steady = false; break; }
                item.resize(std::size_t(got));
                if (i) all += "\n";
                all += Narrow(item);
            }
            if (steady && SendMessageW(hwnd, LB_GETCOUNT, 0, 0) == count) return all;
            Sleep(20);
        }
        throw Failure{"the list kept changing"};
    }
    if (command == "wait-text") {
        HWND hwnd = Control(Arg(args, 1));
        const std::string& wanted = Arg(args, 2);
        std::string text;
        if (!WaitFor(Ms(args, 3), [&] { return (text = TextOf(hwnd)).find(wanted) != std::string::npos; }))
            throw Failure{"still \"" + text + "\""};
        return text;
    }
    if (command == "set-clipboard") {
        const std::wstring text = Widen(Arg(args, 1));
        if (!WaitFor(5000, [] { return OpenClipboard(nullptr) != FALSE; })) throw Failure{"clipboard busy"};
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        auto* chars = static_cast<wchar_t*>(GlobalLock(block));
        text.copy(chars, text.size());
        chars[text.size()] = L'\0';
        GlobalUnlock(block);
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
        return {};
    }
    if (command == "tray") {
        const WORD event = WORD(std::stoul(Arg(args, 1)));
        PostMessageW(MainWindow(), win32::kTrayMessage, 0, MAKELPARAM(event, 1));
        return {};
    }
    if (command == "minimize") {
        PostMessageW(MainWindow(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return {};
    }
    if (command == "close") {
        PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
        return {};
    }
    if (command == "end-session") {
        HWND hwnd = MainWindow();
        const LRESULT agreed = SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        SendMessageW(hwnd, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF);
        return agreed ? "agreed" : "refused";
    }
    if (command == "dialog") {
        HWND dialog = nullptr;
        if (!WaitFor(Ms(args, 2), [&] { return (dialog = Dialog(Arg(args, 1))) != nullptr; }))
            throw Failure{"no dialog"};
        std::string text;
        EnumChildWindows(dialog, CollectStatic, reinterpret_cast<LPARAM>(&text));
        return text;
    }
    if (command == "press") {
        HWND dialog = Dialog(Arg(args, 1));
        if (!dialog) throw Failure{"no dialog"};
        HWND button = GetDlgItem(dialog, int(std::stoul(Arg(args, 2))));
        if (!button) throw Failure{"no such button"};
        PostMessageW(button, BM_CLICK, 0, 0);
        return {};
    }
    if (command == "wait-gone") {
        if (!WaitFor(Ms(args, 1), [] { return FindWindowW(win32::kMainWindowClass, nullptr) == nullptr; }))
            throw Failure{"still there"};
        return {};
    }
    if (command == "move") {
        SetWindowPos(MainWindow(), nullptr, std::stoi(Arg(args, 1)), std::stoi(Arg(args, 2)), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return {};
    }
    if (command == "run-key") {
        const std::wstring name = Widen(Arg(args, 1));
        DWORD type = 0;
        DWORD size = 0;
        const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_ANY, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            throw Failure{"no such value"};
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_ANY, &type, data.data(), &size);
        data.resize(size / sizeof(wchar_t));
        while (!data.empty() && data.back() == L'\0') data.pop_back();
        return (type == REG_SZ ? "REG_SZ " : "type " + std::to_string(type) + " ") + Narrow(data);
    }
    if (command == "enter") {
        // Posted as the keyboard would, so the program's own message loop
        // (and its dialog keys) sees them.
        HWND hwnd = Control(Arg(args, 1));
        PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageW(hwnd, WM_CHAR, L'\r', 0x001C0001);
        PostMessageW(hwnd, WM_KEYUP, VK_RETURN, 0xC01C0001);
        return {};
    }
    if (command == "focus") {
        HWND main = MainWindow();
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) || !info.hwndFocus)
            return "";
        return NameOf(info.hwndFocus);
    }
    if (command == "press-tab") {
        HWND main = MainWindow();
        const DWORD thread = GetWindowThreadProcessId(main, nullptr);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(thread, &info) || !info.hwndFocus) throw Failure{"no focus"};
        const HWND from = info.hwndFocus;
        PostMessageW(from, WM_KEYDOWN, VK_TAB, 0x000F0001);
        PostMessageW(from, WM_KEYUP, VK_TAB, 0xC00F0001);
        // Where the program put the focus, once it has taken the keys.
        HWND to = from;
        WaitFor(2000, [&] {
            GUITHREADINFO now{};
            now.cbSize = sizeof now;
            if (GetGUIThreadInfo(thread, &now)) to = now.hwndFocus;
            return to != from;
        });
        return to ? NameOf(to) : "";
    }
    if (command == "tab-order") {
        HWND main = MainWindow();
        HWND first = GetNextDlgTabItem(main, nullptr, FALSE);
        std::string order;
        for (HWND at = first; at;) {
            if (!order.empty()) order += " ";
            order += NameOf(at);
            at = GetNextDlgTabItem(main, at, FALSE);
            if (at == first) break;
        }
        return order;
    }
    if (command == "find-window") {
        if (!WaitFor(Ms(args, 1), [] {
                HWND hwnd = FindWindowW(win32::kMainWindowClass, nullptr);
                return hwnd && IsWindowVisible(hwnd);
            }))
            throw Failure{"no main window in view"};
        return {};
    }
    throw Failure{"unknown command " + command};
}

}  // namespace

// A crash ends the driver at once, so the test sees it end: Wine's
// default would start its debugger, which waits on our pipes for ever.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
    std::fprintf(stderr, "driver: crashed with exception 0x%08lx\n",
                 static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

int main() {
    SetUnhandledExceptionFilter(&EndOnCrash);
    // Pixels as the program sees them, not scaled for a DPI-unaware reader.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // Lines end in LF alone, and the UTF-8 bytes pass as they are.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // The program's own message queue: some calls above want one.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        if (line == "quit") break;
        try {
            Reply(true, Run(Split(line)));
        } catch (const Failure& failure) {
            Reply(false, failure.why);
        } catch (const std::exception& e) {
            Reply(false, e.what());
        }
    }
    return 0;
}
