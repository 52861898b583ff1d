// SIGTERM, SIGHUP and SIGINT (the end of the session, a closed terminal,
// Ctrl+C) as a Qt signal on the event loop: the handler only writes a byte
// to a pipe, which a QSocketNotifier reads.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tolvanix::qt {

class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tolvanix::qt
