/*
 * Turns a URL and an optional proxy setting into the socket's destination and the HEAD request
 * sent over it. OpenSocket parses the URL, chooses server or proxy, and stores in RequestTarget,
 * ConnectHost and throughProxy_ what BuildRequest reads afterwards, so BuildRequest is meant to
 * follow a successful OpenSocket. Failures stay in lastFailure_ and lastUrlError_ for the caller.
 */
#include "query/ws.h"

#include "query/base64.h"
#include "text/ascii.h"

namespace tolvanix::query {

std::optional<ProxyAddress> ParseProxyAddress(std::string_view textIn) {
    const std::string_view s = text::Trim(textIn, " ");
    ProxyAddress proxy;
    std::string_view portText;
    if (!s.empty() && s[0] == '[') {
        const auto close = s.find("]:");
        // close < 2 refuses "[]:port", an empty host; "[::1]:8080" gives close 4, host "::1" and
        // port text "8080".
        if (close == std::string_view::npos || close < 2) return std::nullopt;
        proxy.host = std::string(s.substr(1, close - 1));
        portText = s.substr(close + 2);
    } else {
        const auto colon = s.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        proxy.host = std::string(s.substr(0, colon));
        portText = s.substr(colon + 1);
    }
    for (unsigned char c : proxy.host)
        if (c <= 0x20 || c == 0x7F || c == '/' || c == '@') return std::nullopt;
    const auto port = text::ReadWholeNumber(portText, 65535);
    // Port 0 is refused, and 65535 is passed as the upper bound that the narrowing below relies
    // on.
    if (!port || *port == 0) return std::nullopt;
    proxy.port = std::uint16_t(*port);
    return proxy;
}

bool WS::OpenSocket(Socket& socket, const std::string& url, bool useProxy,
                    const std::string& proxy) {
    // Whatever the outcome, the previous connection is over.
    socket.Close();
    lastFailure_ = OpenFailure::None;

    const auto target = ParseHttpUrl(url, &lastUrlError_);
    // The comma expression records the failure and returns false in one statement; RequestTarget
    // and ConnectHost keep their earlier values.
    if (!target) return lastFailure_ = OpenFailure::Address, false;

    std::string host;
    std::uint16_t port = 0;
    if (useProxy) {
        const auto address = ParseProxyAddress(proxy);
        if (!address) return lastFailure_ = OpenFailure::Proxy, false;
        host = address->host;
        port = address->port;
        RequestTarget = target->ToString();
    } else {
        host = target->host;
        port = target->port;
        RequestTarget = target->target;
    }
    throughProxy_ = useProxy;
    // These are set before Connect, so they describe the attempt even when Connect fails.
    ConnectHost = host;
    if (!socket.Connect(host, port)) return lastFailure_ = OpenFailure::Socket, false;
    return true;
}

std::string WS::LoginToken(const std::string& user, const std::string& password) const {
    // Basic credentials: "user:password" in the system code page, then Base64.
    return Base64Encode(codec_.ToSystem(user + ":" + password));
}

std::string WS::BuildRequest(int kind, const std::string& url, bool siteLogin,
                             const std::string& siteUser, const std::string& sitePassword,
                             bool proxyLogin, const std::string& proxyUser,
                             const std::string& proxyPassword) const {
    // With neither field set, OpenSocket never got this far, and a fixed marker text comes back
    // instead of a request.
    if (RequestTarget.empty() && ConnectHost.empty()) return "*\\Not Connected/*";
    // Only kind 1 builds a request; any other kind, or a URL that does not parse, gives an empty
    // string.
    if (kind != 1) return {};
    const auto target = ParseHttpUrl(url);
    if (!target) return {};
    // Proxies want the absolute form; servers the path.
    std::string text = "HEAD " + (throughProxy_ ? target->ToString() : target->target) +
                       " HTTP/1.1\r\nHost: " + target->Authority() + "\r\n";
    if (siteLogin) text += "Authorization: Basic " + LoginToken(siteUser, sitePassword) + "\r\n";
    if (proxyLogin && throughProxy_)
        text += "Proxy-Authorization: Basic " + LoginToken(proxyUser, proxyPassword) + "\r\n";
    return text + "\r\n";
}

}  // namespace tolvanix::query
