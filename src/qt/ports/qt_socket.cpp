#include "ports/qt_socket.h"

#include <fcntl.h>
#include <unistd.h>

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include "ports/tls_checks.h"
#include "ports/tls_trust.h"
#include "query/socket_errors.h"
#include "query/tls_errors.h"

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
                         // A connect that fails at once (an unreachable
                         // network, an address literal) fails inside
                         // connectToHost: the listener hears of it once
                         // Connect has returned, as of any other failure.
                         if (connecting_)
                             FailLater(WinsockNumber(error));
                         else if (listener_)
                             listener_->Failed(WinsockNumber(error), {});
                     });
    // The core chose the route; Qt's own proxy logic (the environment's
    // http_proxy, say) must not send the connection anywhere else.
    socket->setProxy(QNetworkProxy::NoProxy);
    connecting_ = true;
    socket->connectToHost(QString::fromStdString(host), port);
    connecting_ = false;
    return true;
}

void QtSocket::StartTls(const TlsSettings& settings) {
    if (!socket_ || tls_ != Tls::None) return;
    tls_ = Tls::Handshake;
    serverName_ = QString::fromStdString(settings.serverName);

    // A QSslSocket cannot adopt a QTcpSocket, and making one loads the TLS
    // backend, which plain connections never need. So the connection moves:
    // the QSslSocket gets a copy of its descriptor, and the QTcpSocket,
    // silenced, only closes its own copy (no shutdown: the connection
    // stays). Bytes the core has not taken would belong to no one: the
    // server speaks only after our hello, so there are none unless the
    // peer is no TLS server.
    QTcpSocket* plain = std::exchange(socket_, nullptr);
    if (plain->bytesToWrite() > 0) plain->flush();
    const bool movable = plain->state() == QAbstractSocket::ConnectedState &&
                         plain->bytesAvailable() == 0 && plain->bytesToWrite() == 0;
    const int descriptor = movable ? ::fcntl(int(plain->socketDescriptor()), F_DUPFD_CLOEXEC, 0) : -1;
    plain->disconnect();
    plain->abort();
    plain->deleteLater();

    auto* secure = new QSslSocket();
    secure->setProxy(QNetworkProxy::NoProxy);
    socket_ = secure;
    if (descriptor < 0 || !QSslSocket::supportsSsl() || !secure->setSocketDescriptor(descriptor)) {
        if (descriptor >= 0 && secure->socketDescriptor() != descriptor) ::close(descriptor);
        tls_ = Tls::Ended;
        FailLater(query::kErrorSecureChannelFailed);
        return;
    }
    WatchTls(secure);

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (auto roots = TrustedRoots(QString::fromStdString(settings.trustedCertificatesFile)))
        configuration.setCaCertificates(*roots);
    secure->setSslConfiguration(configuration);
    // The name the certificate must hold, and the SNI (which Qt leaves out
    // for an IP literal).
    secure->setPeerVerifyName(serverName_);
    starting_ = true;
    secure->startClientEncryption();
    starting_ = false;
}

void QtSocket::WatchTls(QSslSocket* socket) {
    QObject::connect(socket, &QSslSocket::encrypted, [this, socket] {
        // The name is the core's to judge, as on every platform: Qt's own
        // check was passed over (see sslErrors below).
        query::CertificateProblems problems;
        query::AddNameFinding(
            MatchSubjectAltNames(socket->peerCertificate().subjectAlternativeNames(), serverName_),
            problems);
        if (const int number = query::CertificateErrorNumber(problems)) {
            EndTls(number, query::CertificateErrorText(problems));
            return;
        }
        tls_ = Tls::Established;
        if (listener_) listener_->TlsEstablished();
    });
    // Only for a chain that failed a check: the handshake stops after it.
    // Qt's name check alone is passed over: it takes the subject's common
    // name for a host name, and the core's rule decides once the handshake
    // is done. Nothing else is ever ignored.
    QObject::connect(socket, &QSslSocket::sslErrors, [this, socket](const QList<QSslError>& errors) {
        const query::CertificateProblems problems = CertificateProblemsOf(errors);
        if (!problems.untrusted && !problems.badDates) {
            socket->ignoreSslErrors();
            return;
        }
        EndTls(query::CertificateErrorNumber(problems), query::CertificateErrorText(problems));
    });
    QObject::connect(socket, &QSslSocket::readyRead, [this, socket] {
        // Decrypted bytes only: QSslSocket keeps the handshake to itself.
        const qint64 waiting = socket->bytesAvailable();
        if (tls_ == Tls::Established && waiting > 0 && listener_)
            listener_->DataArrived(std::size_t(waiting));
    });
    // Whatever ends a handshake fails it, a close by the peer included.
    QObject::connect(socket, &QSslSocket::disconnected, [this] {
        EndTls(tls_ == Tls::Handshake ? query::kErrorSecureChannelFailed : kPeerClosed);
    });
    QObject::connect(socket, &QSslSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
        if (tls_ == Tls::Handshake) {
            EndTls(query::kErrorSecureChannelFailed);
            return;
        }
        switch (error) {
            // The server's close_notify, or the end of the connection.
            case QAbstractSocket::RemoteHostClosedError: EndTls(kPeerClosed); return;
            case QAbstractSocket::SslHandshakeFailedError:
            case QAbstractSocket::SslInternalError:
            case QAbstractSocket::SslInvalidUserDataError:
                EndTls(query::kErrorSecureChannelFailed);
                return;
            default: EndTls(WinsockNumber(error)); return;
        }
    });
}

void QtSocket::EndTls(int failure, const std::string& text) {
    if (tls_ != Tls::Handshake && tls_ != Tls::Established) return;
    tls_ = Tls::Ended;
    // Silenced first: aborting emits signals of its own.
    socket_->disconnect();
    if (failure != kPeerClosed) socket_->abort();
    if (starting_) {
        // Still inside StartTls: the core hears of it once that returned.
        FailLater(failure, text);
    } else if (listener_) {
        if (failure == kPeerClosed)
            listener_->PeerClosed();
        else
            listener_->Failed(failure, text);
    }
}

void QtSocket::FailLater(int number, const std::string& text) {
    QMetaObject::invokeMethod(
        &posted_,
        [this, connection = connection_, number, text] {
            if (connection != connection_ || !listener_) return;
            listener_->Failed(number, text);
        },
        Qt::QueuedConnection);
}

void QtSocket::SendData(const std::string& bytes) {
    if (socket_) socket_->write(bytes.data(), qint64(bytes.size()));
}

std::string QtSocket::GetData() {
    if (!socket_) return {};
    return socket_->readAll().toStdString();
}

void QtSocket::Close() {
    // Failures posted for this connection are dropped from now on.
    ++connection_;
    tls_ = Tls::None;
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
