// Fakes of the core's ports, for its unit tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ports.h"

namespace tolvanix::testing {

class FakeSocket : public Socket {
public:
    struct Attempt {
        std::string host;
        std::uint16_t port;
    };

    void SetListener(SocketListener* listener) override { listener_ = listener; }
    bool Connect(const std::string& host, std::uint16_t port) override {
        attempts.push_back({host, port});
        closed = !acceptConnect;
        return acceptConnect;
    }
    void SendData(const std::string& bytes) override { sent.push_back(bytes); }
    std::string GetData() override { return std::exchange(pending, {}); }
    void Close() override {
        closed = true;
        pending.clear();
        ++closeCount;
    }
    bool IsClosed() const override { return closed; }

    // The peer's side.
    void Connected() { listener_->WinS_Connect(); }
    void Arrive(const std::string& bytes) {
        pending += bytes;
        listener_->WinS_DataArrival(pending.size());
    }
    void PeerClose() { listener_->WinS_Close(); }
    void Fail(int number) { listener_->WinS_Error(number); }

    bool acceptConnect = true;
    bool closed = true;
    int closeCount = 0;
    std::string pending;
    std::vector<Attempt> attempts;
    std::vector<std::string> sent;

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
    bool Running() const { return bool(callback); }
    void Fire() {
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

// UTF-8 as the system's code page, as on Linux.
class Utf8Codec : public Codec {
public:
    std::string ToSystem(const std::string& utf8) override { return utf8; }
    std::string FromSystem(const std::string& bytes) override { return bytes; }
};

}  // namespace tolvanix::testing
