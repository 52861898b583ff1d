// The clipboard's plain text, and a call after each change of it.
#pragma once

#include <QObject>
#include <functional>

#include "ports.h"

namespace tolvanix::qt {

class QtClipboard : public QObject, public Clipboard {
    Q_OBJECT
public:
    explicit QtClipboard(std::function<void()> onChange, QObject* parent = nullptr)
        : QObject(parent), onChange_(std::move(onChange)) {}

    std::optional<std::string> Text() override;
    void Watch() override;
    // No more calls: the window has gone.
    void Stop();

private:
    std::function<void()> onChange_;
    QMetaObject::Connection watch_;
};

}  // namespace tolvanix::qt
