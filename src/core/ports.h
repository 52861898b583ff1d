// The few services the core asks of its platform. Each front end implements
// them with its own APIs; the core's tests implement them with fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tolvanix {

// Events of a Socket, delivered on the GUI thread. After Socket::Close()
// returns, no event of the closed connection may arrive.
class SocketListener {
public:
    virtual ~SocketListener() = default;
    virtual void Connected() = 0;
    // `bytesTotal` bytes are waiting to be taken with Socket::GetData().
    virtual void DataArrived(std::size_t bytesTotal) = 0;
    // The peer closed the connection.
    virtual void PeerClosed() = 0;
    // Resolving, connecting or the connection failed. `number` is a Winsock
    // error number (10061, 11001, ...), whatever the platform; a failed TLS
    // handshake or certificate check gives one of query/tls_errors.h.
    // `text` tells the user more than the number's own words where they
    // would mislead (a certificate that names no host at all); else empty.
    virtual void Failed(int number, const std::string& text) = 0;
    // The TLS handshake that Socket::StartTls began is done and the server's
    // certificate passed every check: data flows through TLS from now on.
    virtual void TlsEstablished() = 0;
};

// How a connection is secured with TLS.
struct TlsSettings {
    // The host the user's address names: sent as SNI (unless it is an IP
    // literal) and matched against the certificate's names or IP addresses.
    // An IPv6 literal comes without its brackets.
    std::string serverName;
    // A PEM file whose certificates alone are trusted as the chain's root;
    // empty: the system's trust store.
    std::string trustedCertificatesFile;
};

// An asynchronous TCP client for one connection at a time, with TLS on
// request.
class Socket {
public:
    virtual ~Socket() = default;
    virtual void SetListener(SocketListener* listener) = 0;
    // Starts resolving `host` (a name or an IP literal without brackets) and
    // connecting to exactly there, whatever proxy the platform itself may
    // know of; returns at once. False when the attempt cannot even start.
    // Its events, a failure that is known at once included, come after it
    // returned.
    virtual bool Connect(const std::string& host, std::uint16_t port) = 0;
    // On a connected socket: begins a TLS handshake (1.2 or newer) with the
    // certificate checks a browser makes, without blocking. It ends in
    // TlsEstablished() or Failed(); a peer that closes or resets the
    // connection during the handshake is Failed(kErrorSecureChannelFailed),
    // never PeerClosed().
    virtual void StartTls(const TlsSettings& settings) = 0;
    // Sends bytes on the connected socket (through TLS once it is up).
    virtual void SendData(const std::string& bytes) = 0;
    // Hands over every byte that has arrived and was not taken yet
    // (decrypted, once TLS is up).
    virtual std::string GetData() = 0;
    // Ends any connection at once; afterwards IsClosed() is true.
    virtual void Close() = 0;
    virtual bool IsClosed() const = 0;
};

// Balloon icons, as the shell numbers them.
enum class BalloonIcon { Info = 1, Warning = 2 };

// The tray icon's events, numbered as the Windows shell numbers them. The
// front end passes them to WindowModel: BalloonEvent with a balloon
// code, TrayMouseEvent with a mouse code.
namespace tray_event {
inline constexpr int kBalloonTimedOut = 1028;  // or dismissed
inline constexpr int kBalloonClicked = 1029;
inline constexpr int kLeftButtonDown = 513;
inline constexpr int kRightButtonDown = 516;
}  // namespace tray_event

// The notification-area icon and its balloons.
class Tray {
public:
    virtual ~Tray() = default;
    // Whether the desktop offers a notification area at all.
    virtual bool Create() { return true; }
    virtual void SetActive(bool active) { (void)active; }
    virtual bool AddIcon(const std::string& tooltip) {
        (void)tooltip;
        return true;
    }
    virtual void RemoveIcon() {}
    virtual void ShowBalloon(BalloonIcon icon, const std::string& message,
                             const std::string& title, int timeoutMs) = 0;
};

// A monotonic clock in milliseconds, for response times.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() = 0;
};

// A single-shot timer on the GUI thread. Starting it again replaces the
// pending shot.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void Start(int milliseconds, std::function<void()> onTimeout) = 0;
    virtual void Stop() = 0;
};

// The user's number format.
struct NumberFormat {
    std::string groupSeparator = ",";
    std::string decimalSeparator = ".";
};

class Locale {
public:
    virtual ~Locale() = default;
    virtual NumberFormat Numbers() = 0;
};

// Converts between the program's UTF-8 text and the bytes of the system's
// code page (the ANSI code page on Windows, the locale's charset elsewhere):
// what goes on the wire and into Base64.
class Codec {
public:
    virtual ~Codec() = default;
    virtual std::string ToSystem(const std::string& utf8) = 0;
    virtual std::string FromSystem(const std::string& bytes) = 0;
};

// The clipboard's plain text. The front end calls ClipboardWatcher's handler after
// every change of the clipboard, once Watch() has been called.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Empty when the clipboard holds no text or cannot be read.
    virtual std::optional<std::string> Text() = 0;
    virtual void Watch() = 0;
};

// Opens an address with the desktop's default handler (browser, mail).
class Shell {
public:
    virtual ~Shell() = default;
    virtual void Open(const std::string& address) = 0;
};

// Values in INI files, read and written the way the Windows private-profile
// functions do.
class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    virtual std::string Read(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& fallback) = 0;
    virtual bool Write(const std::string& file, const std::string& section,
                       const std::string& key, const std::string& value) = 0;
};

// The per-user list of programs started at logon (the Run key on Windows, XDG
// autostart entries on Linux).
class AutorunStore {
public:
    virtual ~AutorunStore() = default;
    // The entry's command text; empty when it is missing, empty or not text.
    virtual std::string Read(const std::string& name) = 0;
    // Registers the program in `programDir` (ending in its separator) whose
    // executable's name without extension is `programName`.
    virtual void Write(const std::string& name, const std::string& programDir,
                       const std::string& programName) = 0;
    virtual void Remove(const std::string& name) = 0;
};

// Keeps passwords out of the settings file's clear text.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual bool Available() = 0;
    // Keeps `secret` under `name`; returns what the settings file stores for
    // it (a protected form, or empty when the secret lives elsewhere). Empty
    // optional when it cannot be kept.
    virtual std::optional<std::string> Store(const std::string& name,
                                             const std::string& secret) = 0;
    // The secret under `name`, given what the settings file holds for it.
    virtual std::optional<std::string> Retrieve(const std::string& name,
                                                const std::string& stored) = 0;
    // Whether Retrieve can answer yet. A store that reads its secrets in the
    // background says false until then, and the window is told when it can
    // (WindowModel::SecretsReady); Available() is only final from then on.
    virtual bool Ready() { return true; }
};

// Whether another instance of the program runs for this user.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    virtual bool AnotherInstanceRunning() = 0;
    // After AnotherInstanceRunning() said false: why no lock could be taken,
    // so that another instance may run unnoticed; empty when one was taken.
    virtual std::string LockProblem() { return {}; }
};

// Modal message boxes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void Error(const std::string& text, const std::string& title) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& title) = 0;
};

// Where the program is and where the user's own settings go.
struct ProgramPaths {
    std::string executableDir;   // the folder of the running executable
    std::string executableName;  // its file name without extension
    std::string userSettingsDir; // %APPDATA%\Tolvanix, $XDG_CONFIG_HOME/tolvanix
    char separator = '/';        // '\\' on Windows
    std::string version;         // major.minor.revision: "1.5.75"
};

}  // namespace tolvanix
