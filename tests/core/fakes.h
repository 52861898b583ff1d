// Fakes of the core's ports, for its unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ports.h"

namespace tolvanix::testing {

// Records every call the code under test makes on its socket, and lets the test play the peer
// through Connected, Arrive, PeerClose, Fail and TlsUp, which call straight into the listener.
// SetListener must come before any of these, since the listener pointer starts null.
class FakeSocket : public Socket {
public:
    struct Attempt {
        std::string host;
        std::uint16_t port;
    };

    void SetListener(SocketListener* listener) override { listener_ = listener; }
    bool Connect(const std::string& host, std::uint16_t port) override {
        attempts.push_back({host, port});
        // A refused connect leaves the socket closed and an accepted one open. closed starts true,
        // so a socket that was never connected reports IsClosed.
        closed = !acceptConnect;
        return acceptConnect;
    }
    void StartTls(const TlsSettings& settings) override { tlsStarts.push_back(settings); }
    void SendData(const std::string& bytes) override { sent.push_back(bytes); }
    // Hands over all buffered bytes and empties the buffer, so a second call with nothing new
    // arrived returns an empty string.
    std::string GetData() override { return std::exchange(pending, {}); }
    void Close() override {
        closed = true;
        // Bytes not yet read are dropped on close, and closeCount lets a test check how many times
        // the code closed.
        pending.clear();
        ++closeCount;
    }
    bool IsClosed() const override { return closed; }

    // The peer's side.
    void Connected() { listener_->Connected(); }
    void Arrive(const std::string& bytes) {
        // Bytes pile up until GetData takes them, and the listener hears the total now waiting,
        // not just this chunk: "ab" then "c" with no read between reports 2 and then 3.
        pending += bytes;
        listener_->DataArrived(pending.size());
    }
    void PeerClose() { listener_->PeerClosed(); }
    void Fail(int number, const std::string& text = {}) { listener_->Failed(number, text); }
    void TlsUp() { listener_->TlsEstablished(); }

    bool acceptConnect = true;
    bool closed = true;
    int closeCount = 0;
    std::string pending;
    std::vector<Attempt> attempts;
    std::vector<std::string> sent;
    std::vector<TlsSettings> tlsStarts;

private:
    SocketListener* listener_ = nullptr;
};

class FakeTray : public Tray {
public:
    struct Shown {
        BalloonIcon icon;
        std::string message, title;
        int timeoutMs;
    };
    void ShowBalloon(BalloonIcon icon, const std::string& message, const std::string& title,
                     int timeoutMs) override {
        balloons.push_back({icon, message, title, timeoutMs});
    }
    std::vector<Shown> balloons;
};

class FakeClock : public Clock {
public:
    std::int64_t NowMs() override { return now; }
    std::int64_t now = 1000;
};

class FakeTimer : public Timer {
public:
    void Start(int milliseconds, std::function<void()> onTimeout) override {
        interval = milliseconds;
        callback = std::move(onTimeout);
    }
    void Stop() override { callback = nullptr; }
    // The timer counts as running exactly while a callback is held; both Stop and Fire drop it.
    bool Running() const { return bool(callback); }
    void Fire() {
        // The callback is taken out before it runs, so a callback that calls Start again arms a
        // fresh timeout that this Fire does not clear.
        auto shot = std::exchange(callback, nullptr);
        if (shot) shot();
    }
    int interval = 0;
    std::function<void()> callback;
};

class FakeLocale : public Locale {
public:
    NumberFormat Numbers() override { return format; }
    NumberFormat format;
};

// UTF-8 as the system's code page, as on Linux; or, with `latin1`, one
// byte a character, as on a Western Windows (ISO 8859-1 stands in for
// Windows-1252).
class Utf8Codec : public Codec {
public:
    std::string ToSystem(const std::string& utf8) override {
        if (!latin1) return utf8;
        std::string out;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // The i + 1 check keeps a lead byte at the very end from reading past the string; such
            // a byte falls through to '?'.
            if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
                out += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
            } else {
                out += c < 0x80 ? char(c) : '?';
            }
        }
        return out;
    }
    // The reverse mapping: each byte from 0x80 up becomes two UTF-8 bytes, so 0xE9 gives 0xC3
    // 0xA9, and ToSystem after FromSystem returns the original bytes.
    std::string FromSystem(const std::string& bytes) override {
        if (!latin1) return bytes;
        std::string out;
        for (const char byte : bytes) {
            const auto c = static_cast<unsigned char>(byte);
            if (c < 0x80) {
                out += char(c);
            } else {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            }
        }
        return out;
    }
    bool latin1 = false;
};

}  // namespace tolvanix::testing

namespace tolvanix::testing {

// Text returns whatever the test put in text, and Watch only records that watching was asked for.
class FakeClipboard : public Clipboard {
public:
    std::optional<std::string> Text() override { return text; }
    void Watch() override { watching = true; }
    std::optional<std::string> text;
    bool watching = false;
};

class FakeShell : public Shell {
public:
    void Open(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

class FakeAutorun : public AutorunStore {
public:
    // Only the entry named "Tolvanix" exists; any other name, or no entry written yet, reads as an
    // empty string.
    std::string Read(const std::string& name) override {
        return name == "Tolvanix" ? entry.value_or("") : "";
    }
    void Write(const std::string& name, const std::string& dir, const std::string& program) override {
        // dir and program are joined with nothing between them, both in the log and in the entry
        // that Read returns.
        writes.push_back(name + "=" + dir + program);
        entry = dir + program;
    }
    void Remove(const std::string& name) override {
        removes.push_back(name);
        entry.reset();
    }
    std::optional<std::string> entry;
    std::vector<std::string> writes, removes;
};

// Keeps secrets in memory and "protects" them by reversing the text.
class FakeSecrets : public SecretStore {
public:
    bool Available() override { return available; }
    // Every call is counted, even a failing one. kept holds the plain secret only when storing
    // succeeds, and an empty secret is kept but stored as an empty string.
    std::optional<std::string> Store(const std::string& name, const std::string& secret) override {
        ++stores;
        if (!available || refuse) return std::nullopt;
        kept[name] = secret;
        if (secret.empty()) return "";
        const std::string reversed(secret.rbegin(), secret.rend());
        // "secret" gives "protected:terces" with no overhead, and "protected:terces|###" with an
        // overhead of 3.
        if (overhead == 0) return "protected:" + reversed;
        return "protected:" + reversed + "|" + std::string(overhead, '#');
    }
    std::optional<std::string> Retrieve(const std::string& name, const std::string& stored) override {
        if (!available) return std::nullopt;
        (void)name;
        // Text without the "protected:" prefix comes back as an empty string rather than a
        // failure, and the name plays no part in the result.
        if (stored.rfind("protected:", 0) != 0) return std::string();
        std::string blob = stored.substr(10);
        if (overhead > 0) {
            // Like DPAPI, a blob that lost its end does not decrypt.
            const auto bar = blob.rfind('|');
            // The blob must end in '|' followed by exactly overhead characters: with an overhead
            // of 3, "terces|##" is refused, while "terces|###" gives back "secret".
            if (bar == std::string::npos || blob.size() - bar - 1 != overhead) return std::nullopt;
            blob.resize(bar);
        }
        return std::string(blob.rbegin(), blob.rend());
    }
    bool Ready() override { return ready; }
    bool available = true;
    bool ready = true;    // false: a keyring still reading its secrets
    bool refuse = false;  // available, but every Store fails
    int stores = 0;       // Store calls
    // Characters a protected form carries beyond the password (DPAPI's
    // header, salt and signature make it hundreds long); 0: none.
    std::size_t overhead = 0;
    std::map<std::string, std::string> kept;
};

class FakeInstanceLock : public InstanceLock {
public:
    bool AnotherInstanceRunning() override { return another; }
    bool another = false;
};

class FakeDialogs : public Dialogs {
public:
    void Error(const std::string& text, const std::string& title) override {
        shown.push_back(title + ": " + text);
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        shown.push_back(title + ": " + text);
        return answerYes;
    }
    std::vector<std::string> shown;
    bool answerYes = false;
};

// Adds the tray icon's own calls to the balloon recorder. Create answers with available, and
// AddIcon always succeeds, keeping the tooltip it was given.
class FakeTrayIcon : public FakeTray {
public:
    bool Create() override { return available; }
    void SetActive(bool a) override { active = a; }
    bool AddIcon(const std::string& tip) override {
        tooltip = tip;
        iconShown = true;
        return true;
    }
    void RemoveIcon() override { iconShown = false; }
    bool available = true, active = false, iconShown = false;
    std::string tooltip;
};

// A folder of its own under the system's temporary folder, removed after.
class TempDir {
public:
    TempDir() {
        // ctest runs the tests as processes side by side: the name must differ
        // between them, and one that is taken already is never shared.
        static int counter = 0;
        // The random part tells processes apart, and the counter tells the TempDirs of one process
        // apart. create_directory returns false for a folder that already exists, so the loop
        // tries a fresh name instead of using it.
        static std::random_device entropy;
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("tolvanix-test-" + std::to_string(entropy()) + "-" + std::to_string(++counter));
        } while (!std::filesystem::create_directory(path_));
    }
    ~TempDir() {
        // Removal errors are swallowed so the destructor never throws; a folder that cannot be
        // removed is simply left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Paths go out as UTF-8 strings and come back through u8path in ReadFile and WriteFile, so
    // non-ASCII names survive on either platform.
    std::string Path() const { return path_.u8string(); }
    std::string File(const std::string& name) const { return (path_ / name).u8string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    // Binary mode returns CR LF pairs untouched, so tests can compare exact file bytes.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // trunc replaces any earlier content, and binary keeps line ends exactly as given.
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace tolvanix::testing
