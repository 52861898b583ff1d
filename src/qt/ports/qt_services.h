// The core's clock, timer, locale and code page on Qt.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include "ports.h"

namespace tolvanix::qt {

class QtClock : public Clock {
public:
    QtClock() { elapsed_.start(); }
    std::int64_t NowMs() override { return elapsed_.elapsed(); }

private:
    QElapsedTimer elapsed_;
};

class QtTimer : public Timer {
public:
    QtTimer();
    void Start(int milliseconds, std::function<void()> onTimeout) override;
    void Stop() override;

private:
    QTimer timer_;
    std::function<void()> onTimeout_;
};

// The user's locale, as the desktop set it.
class QtLocale : public Locale {
public:
    NumberFormat Numbers() override;
};

// The locale's charset (UTF-8 on any current Linux).
class QtCodec : public Codec {
public:
    std::string ToSystem(const std::string& utf8) override;
    std::string FromSystem(const std::string& bytes) override;
};

}  // namespace tolvanix::qt
