// A hop's connection: straight or to the proxy, the proxy's tunnel, TLS, a
// connection kept from the hop before, and the request on it.
#include <utility>

#include "query/size_query.h"
#include "query/socket_errors.h"
#include "query/tls_errors.h"

namespace tolvanix::query {

void SizeQuery::StartConnection() {
    reader_ = AnswerReader();
    answerStatus_ = 0;
    if (AskOnKeptConnection()) return;
    onKeptConnection_ = false;
    if (!addressRead_) {
        ports_.socket.Close();
        ConnectionRefused(OpenFailure::Address);
        return;
    }
    if (!connection_.OpenSocket(ports_.socket, currentTarget_, input_.proxy.has_value(),
                                input_.proxy.value_or(""))) {
        ConnectionRefused(connection_.LastFailure());
        return;
    }
    connectionActive_ = true;
    stage_ = HopStage::Connecting;
    Log("Соединение [" + connection_.ConnectHost + "]");
}

bool SizeQuery::AskOnKeptConnection() {
    // The ranged GET asks on a new connection, as a browser's download
    // would: a server that refused the HEAD may treat its connection so.
    const bool kept = std::exchange(connectionKept_, false);
    if (!kept || rangedGet_ || !addressRead_ || !SameOrigin(keptFor_, currentTarget_) ||
        ports_.socket.IsClosed())
        return false;
    connection_.ReuseFor(currentTarget_);
    connectionActive_ = true;
    onKeptConnection_ = true;
    Log("Соединение [" + connection_.ConnectHost + "] уже открыто");
    SendRequest();
    return true;
}

void SizeQuery::AskAgainOnNewConnection() {
    // The server closed the connection it had kept open before this hop's
    // request reached it, as servers may: one new connection, as for any hop.
    Log("Сервер закрыл открытое соединение: соединяюсь заново");
    ports_.socket.Close();
    StartConnection();
}

void SizeQuery::ConnectionRefused(OpenFailure failure) {
    std::string reason;
    switch (failure) {
        case OpenFailure::Address:
            reason = std::string("Неверный адрес: ") + UrlErrorText(addressError_);
            break;
        case OpenFailure::Proxy:
            reason = "Неверный адрес прокси: \"" + input_.proxy.value_or("") + "\" (нужно имя:порт)";
            break;
        default:
            reason = "Не удалось начать соединение";
            break;
    }
    EndWithoutSize(reason);
}

void SizeQuery::Connected() {
    if (!connectionActive_ || stage_ != HopStage::Connecting) return;
    if (connection_.ThroughTunnel())
        OpenTunnel();
    else if (connection_.Secure())
        StartTls();
    else
        SendRequest();
}

void SizeQuery::OpenTunnel() {
    stage_ = HopStage::Tunnel;
    const std::string request = connection_.BuildTunnelRequest(currentTarget_, input_.proxyLogin);
    ports_.socket.SendData(request);
    const std::string line = request.substr(0, request.find(' ', request.find(' ') + 1));
    Log("Открываю туннель через прокси: " + line);
}

void SizeQuery::StartTls() {
    stage_ = HopStage::Handshake;
    Log("Устанавливаю защищённое соединение с " + currentTarget_.host);
    // Looked up as written; the certificate and SNI name the host without
    // an absolute name's final dot.
    ports_.socket.StartTls(
        TlsSettings{CertificateHostName(currentTarget_.host), input_.trustedCertificatesFile});
}

void SizeQuery::TlsEstablished() {
    if (!connectionActive_ || stage_ != HopStage::Handshake) return;
    Log("Защищённое соединение установлено");
    SendRequest();
}

void SizeQuery::SendRequest() {
    stage_ = HopStage::Request;
    // The site login goes only to the site asked for, never to another one
    // that a redirect leads to.
    RequestLogins logins;
    if (input_.siteLogin && SameOrigin(currentTarget_, requestedTarget_))
        logins.site = input_.siteLogin;
    if (input_.proxy) logins.proxy = input_.proxyLogin;
    const std::string request = connection_.BuildRequest(
        rangedGet_ ? kRangedGetRequest : kHeadRequest, currentTarget_, logins);
    ports_.socket.SendData(request);
    Log("Посылаю запрос.... " + connection_.RequestTarget);
}

void SizeQuery::DataArrived(std::size_t bytesTotal) {
    if (!connectionActive_) {
        ports_.socket.GetData();
        return;
    }
    Log("Получено: " + std::to_string(bytesTotal) + " байт");
    if (reader_.Add(ports_.socket.GetData()) == AnswerReader::Progress::Incomplete) return;
    if (stage_ == HopStage::Tunnel)
        JudgeTunnelAnswer();
    else
        JudgeAnswer();
}

void SizeQuery::PeerClosed() {
    if (!connectionActive_) return;
    if (onKeptConnection_ && reader_.empty()) {
        AskAgainOnNewConnection();
        return;
    }
    if (stage_ == HopStage::Handshake) {
        // A socket reports this as a failed handshake; should one not, the
        // query still ends as one.
        Failed(kErrorSecureChannelFailed, {});
        return;
    }
    if (stage_ == HopStage::Tunnel && !reader_.empty()) {
        JudgeTunnelAnswer();
        return;
    }
    if (reader_.empty() && rangedGet_) {
        CloseConnection();
        FallBackToHead();
        return;
    }
    if (reader_.empty()) {
        FailWithLog(kNoAnswerCode, "Сервер закрыл соединение, не ответив",
                    "Connection closed without an answer");
        return;
    }
    // Whatever has come is all there is: judge it as it stands (a header
    // block without its end is an answer cut short).
    JudgeAnswer();
}

void SizeQuery::Failed(int number, const std::string& text) {
    if (!connectionActive_) return;
    if (onKeptConnection_ && reader_.empty()) {
        AskAgainOnNewConnection();
        return;
    }
    Log("Error № " + std::to_string(number));
    if (rangedGet_) {
        // The second question failed: the first one's answer stands.
        CloseConnection();
        FallBackToHead();
        return;
    }
    EndFailed(number, text.empty() ? SocketErrorText(number) : text);
}

void SizeQuery::CloseConnection() {
    connectionActive_ = false;
    connectionKept_ = false;
    ports_.socket.Close();
}

}  // namespace tolvanix::query
