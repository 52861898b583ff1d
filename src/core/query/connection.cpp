/*
 * Reads a proxy address and writes the HEAD, ranged GET and CONNECT requests of a size query.
 * OpenSocket picks the proxy's address or the target's, records whether a proxy and TLS are used,
 * and connects. The request builders read those flags, so they follow a successful OpenSocket or
 * ReuseFor. Plain http through a proxy asks for the absolute address, and https goes through a
 * CONNECT tunnel whose requests carry only the path.
 */
#include "query/connection.h"

#include "query/base64.h"
#include "text/ascii.h"

namespace tolvanix::query {

// Only spaces around the whole text are trimmed: "[::1]:8080" gives host "::1" and port 8080, and
// "proxy:3128" splits at its first colon.
std::optional<ProxyAddress> ParseProxyAddress(std::string_view textIn) {
    const std::string_view s = text::Trim(textIn, " ");
    ProxyAddress proxy;
    std::string_view portText;
    if (!s.empty() && s[0] == '[') {
        const auto close = s.find("]:");
        // A text without "]:" is refused, and so is "[]:80", which has nothing between the
        // brackets.
        if (close == std::string_view::npos || close < 2) return std::nullopt;
        proxy.host = std::string(s.substr(1, close - 1));
        portText = s.substr(close + 2);
    } else {
        const auto colon = s.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        proxy.host = std::string(s.substr(0, colon));
        portText = s.substr(colon + 1);
    }
    // A space, a control character, DEL, "/" or "@" anywhere in the host refuses the whole
    // address.
    for (unsigned char c : proxy.host)
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '@') return std::nullopt;
    const auto port = text::ReadWholeNumber(portText, 65535);
    // Port 0 is refused, as is any text that ReadWholeNumber rejects against its 65535 limit.
    if (!port || *port == 0) return std::nullopt;
    proxy.port = std::uint16_t(*port);
    return proxy;
}

bool QueryConnection::Refuse(OpenFailure failure) {
    lastFailure_ = failure;
    return false;
}

bool QueryConnection::OpenSocket(Socket& socket, const HttpUrl& target, bool useProxy,
                                 const std::string& proxy) {
    // Whatever the outcome, the previous connection is over.
    socket.Close();
    lastFailure_ = OpenFailure::None;

    std::string host;
    std::uint16_t port = 0;
    if (useProxy) {
        const auto address = ParseProxyAddress(proxy);
        if (!address) return Refuse(OpenFailure::Proxy);
        host = address->host;
        port = address->port;
    } else {
        host = target.host;
        port = target.port;
    }
    // This must be set before RequestTargetFor, which reads it.
    throughProxy_ = useProxy;
    secure_ = target.secure;
    RequestTarget = RequestTargetFor(target);
    // This is recorded before Connect, so it names the host even when the connection then fails.
    ConnectHost = host;
    if (!socket.Connect(host, port)) return Refuse(OpenFailure::Socket);
    return true;
}

std::string QueryConnection::RequestTargetFor(const HttpUrl& target) const {
    // Inside a tunnel the server itself is spoken to; a proxy gets the
    // whole address.
    return throughProxy_ && !target.secure ? target.ToString() : target.target;
}

std::string QueryConnection::LoginToken(const Login& login) const {
    // The codec turns the "user:password" text into the bytes that are then base64-encoded; user
    // "a" and password "b" give the encoding of "a:b".
    return Base64Encode(codec_.ToSystem(login.user + ":" + login.password));
}

std::string QueryConnection::BuildRequest(int kind, const HttpUrl& target,
                                          const RequestLogins& logins) const {
    if (RequestTarget.empty() && ConnectHost.empty()) return "*\\Not Connected/*";
    if (kind != kHeadRequest && kind != kRangedGetRequest) return {};
    // Proxies want the absolute form; servers (a tunnel's too) the path.
    const bool toProxy = throughProxy_ && !target.secure;
    std::string text = (kind == kHeadRequest ? "HEAD " : "GET ") +
                       (toProxy ? target.ToString() : target.target) +
                       " HTTP/1.1\r\nHost: " + target.Authority() + "\r\n";
    // Identity: a compressed answer's length would not be the file's.
    if (kind == kRangedGetRequest) text += "Range: bytes=0-0\r\nAccept-Encoding: identity\r\n";
    // The site login is added as given; whether it belongs to this target is the caller's choice,
    // made through RequestLogins.
    if (logins.site) text += "Authorization: Basic " + LoginToken(*logins.site) + "\r\n";
    // The proxy login goes only on a request addressed to the proxy itself; for a tunnel it
    // travels in the CONNECT request instead.
    if (logins.proxy && toProxy)
        text += "Proxy-Authorization: Basic " + LoginToken(*logins.proxy) + "\r\n";
    return text + "\r\n";
}

std::string QueryConnection::BuildTunnelRequest(const HttpUrl& target,
                                                const std::optional<Login>& proxyLogin) const {
    // The authority form names the port always.
    const std::string authority =
        (target.ipv6Literal ? "[" + target.host + "]" : target.host) + ":" +
        std::to_string(target.port);
    // A target "::1" on port 443 gives "CONNECT [::1]:443", and the Host header repeats the same
    // authority.
    std::string text = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (proxyLogin) text += "Proxy-Authorization: Basic " + LoginToken(*proxyLogin) + "\r\n";
    return text + "\r\n";
}

}  // namespace tolvanix::query
