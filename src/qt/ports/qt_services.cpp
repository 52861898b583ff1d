/*
 * The core's timer, locale and codec, implemented with Qt.
 */
#include "ports/qt_services.h"

#include <QLocale>
#include <QString>

namespace tolvanix::qt {

QtTimer::QtTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The callback is taken out before it runs, so it can call Start with a new callback that
        // is not cleared afterwards.
        auto shot = std::exchange(onTimeout_, nullptr);
        if (shot) shot();
    });
}

void QtTimer::Start(int milliseconds, std::function<void()> onTimeout) {
    // A new Start replaces any waiting callback and restarts the countdown.
    onTimeout_ = std::move(onTimeout);
    timer_.start(milliseconds);
}

void QtTimer::Stop() {
    timer_.stop();
    onTimeout_ = nullptr;
}

NumberFormat QtLocale::Numbers() {
    const QLocale locale;
    return {locale.groupSeparator().toStdString(), locale.decimalPoint().toStdString()};
}

std::string QtCodec::ToSystem(const std::string& utf8) {
    return QString::fromStdString(utf8).toLocal8Bit().toStdString();
}

std::string QtCodec::FromSystem(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size())).toStdString();
}

}  // namespace tolvanix::qt
