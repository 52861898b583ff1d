#include "ports/qt_socket.h"

#include <QTcpSocket>

#include "query/socket_errors.h"

namespace tolvanix::qt {

QtSocket::~QtSocket() { Close(); }

bool QtSocket::Connect(const std::string& host, std::uint16_t port) {
    Close();
    if (host.empty() || port == 0) return false;
    socket_ = new QTcpSocket();
    QTcpSocket* socket = socket_;
    QObject::connect(socket, &QTcpSocket::connected, [this] {
        if (listener_) listener_->Connected();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
        if (listener_) listener_->DataArrived(std::size_t(socket->bytesAvailable()));
    });
    QObject::connect(socket, &QTcpSocket::disconnected, [this] {
        if (listener_) listener_->PeerClosed();
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred,
                     [this](QAbstractSocket::SocketError error) {
                         // The peer's close arrives as `disconnected` as well.
                         if (error == QAbstractSocket::RemoteHostClosedError) return;
                         if (listener_) listener_->Failed(WinsockNumber(error));
                     });
    socket->connectToHost(QString::fromStdString(host), port);
    return true;
}

void QtSocket::SendData(const std::string& bytes) {
    if (socket_) socket_->write(bytes.data(), qint64(bytes.size()));
}

std::string QtSocket::GetData() {
    if (!socket_) return {};
    return socket_->readAll().toStdString();
}

void QtSocket::Close() {
    if (!socket_) return;
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    socket->disconnect();
    socket->abort();
    // It may be inside one of its own signals right now.
    socket->deleteLater();
}

bool QtSocket::IsClosed() const {
    return !socket_ || socket_->state() == QAbstractSocket::UnconnectedState;
}

int QtSocket::WinsockNumber(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError: return query::kErrorRefused;
        case QAbstractSocket::HostNotFoundError: return query::kErrorHostNotFound;
        case QAbstractSocket::SocketTimeoutError: return query::kErrorTimedOut;
        case QAbstractSocket::RemoteHostClosedError: return query::kErrorConnectionReset;
        case QAbstractSocket::NetworkError: return query::kErrorNetworkUnreachable;
        case QAbstractSocket::SocketAccessError: return query::kErrorAccessDenied;
        case QAbstractSocket::SocketResourceError: return query::kErrorNoBufferSpace;
        case QAbstractSocket::UnsupportedSocketOperationError: return query::kErrorAddressNotAvailable;
        default: return query::kErrorConnectionAborted;
    }
}

}  // namespace tolvanix::qt
