// The core's Socket on QTcpSocket: resolving runs in Qt's own lookup
// thread, so nothing blocks the event loop. TLS runs on QSslSocket (Qt's
// OpenSSL backend), which takes the connection over when StartTls is
// called; until then nothing of TLS is loaded, so plain http and start-up
// cost what they always did.
#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <cstdint>

#include "ports.h"

class QTcpSocket;
class QSslSocket;

namespace tolvanix::qt {

class QtSocket : public Socket {
public:
    QtSocket() = default;
    ~QtSocket() override;

    void SetListener(SocketListener* listener) override { listener_ = listener; }
    bool Connect(const std::string& host, std::uint16_t port) override;
    void StartTls(const TlsSettings& settings) override;
    void SendData(const std::string& bytes) override;
    std::string GetData() override;
    void Close() override;
    bool IsClosed() const override;

    // The Winsock number of a Qt socket error, so both programs report alike.
    static int WinsockNumber(QAbstractSocket::SocketError error);

private:
    enum class Tls { None, Handshake, Established, Ended };
    // EndTls's word for the peer's close, which is no failure.
    static constexpr int kPeerClosed = 0;

    void WatchTls(QSslSocket* socket);
    // Ends a TLS connection with its one last event, Failed(failure, text)
    // or PeerClosed() for kPeerClosed: nothing of it is heard afterwards.
    void EndTls(int failure, const std::string& text = {});
    // Failed(number, text), from the event loop: never inside StartTls or
    // Connect.
    void FailLater(int number, const std::string& text = {});

    SocketListener* listener_ = nullptr;
    // A fresh QTcpSocket for each connection: events of a closed one can
    // never reach the listener. A QSslSocket from StartTls on.
    QTcpSocket* socket_ = nullptr;
    Tls tls_ = Tls::None;
    bool starting_ = false;  // inside startClientEncryption()
    bool connecting_ = false;  // inside connectToHost()
    QString serverName_;  // the name the certificate must hold
    // Counts connections, so that a failure posted for one is dropped once
    // it is closed; `posted_` carries such failures and drops those still
    // waiting when this socket goes.
    std::uint64_t connection_ = 0;
    QObject posted_;
};

}  // namespace tolvanix::qt
