// The few services the core asks of its platform. Each front end implements
// them with its own APIs; the core's tests implement them with fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvanix {

// Events of a Socket, delivered on the GUI thread. After Socket::Close()
// returns, no event of the closed connection may arrive.
class SocketListener {
public:
    virtual ~SocketListener() = default;
    virtual void WinS_Connect() = 0;
    // `bytesTotal` bytes are waiting to be taken with Socket::GetData().
    virtual void WinS_DataArrival(std::size_t bytesTotal) = 0;
    // The peer closed the connection.
    virtual void WinS_Close() = 0;
    // Resolving, connecting or the connection failed. `number` is a Winsock
    // error number (10061, 11001, ...), whatever the platform.
    virtual void WinS_Error(int number) = 0;
};

// An asynchronous TCP client for one connection at a time.
class Socket {
public:
    virtual ~Socket() = default;
    virtual void SetListener(SocketListener* listener) = 0;
    // Starts resolving `host` (a name or an IP literal without brackets) and
    // connecting; returns at once. False when the attempt cannot even start.
    virtual bool Connect(const std::string& host, std::uint16_t port) = 0;
    // Sends bytes on the connected socket.
    virtual void SendData(const std::string& bytes) = 0;
    // Hands over every byte that has arrived and was not taken yet.
    virtual std::string GetData() = 0;
    // Ends any connection at once; afterwards IsClosed() is true.
    virtual void Close() = 0;
    virtual bool IsClosed() const = 0;
};

// Balloon icons, as the shell numbers them.
enum class BalloonIcon { Info = 1, Warning = 2 };

// The notification-area icon and its balloons.
class Tray {
public:
    virtual ~Tray() = default;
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

}  // namespace tolvanix
