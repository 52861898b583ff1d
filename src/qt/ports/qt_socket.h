// The core's Socket on QTcpSocket: resolving runs in Qt's own lookup
// thread, so nothing blocks the event loop.
#pragma once

#include <QAbstractSocket>

#include "ports.h"

class QTcpSocket;

namespace tolvanix::qt {

class QtSocket : public Socket {
public:
    QtSocket() = default;
    ~QtSocket() override;

    void SetListener(SocketListener* listener) override { listener_ = listener; }
    bool Connect(const std::string& host, std::uint16_t port) override;
    void SendData(const std::string& bytes) override;
    std::string GetData() override;
    void Close() override;
    bool IsClosed() const override;

    // The Winsock number of a Qt socket error, so both programs report alike.
    static int WinsockNumber(QAbstractSocket::SocketError error);

private:
    SocketListener* listener_ = nullptr;
    // A fresh QTcpSocket for each connection: events of a closed one can
    // never reach the listener.
    QTcpSocket* socket_ = nullptr;
};

}  // namespace tolvanix::qt
