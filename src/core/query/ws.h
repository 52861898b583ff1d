// The connection target and the HEAD request of a query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports.h"
#include "query/url.h"

namespace tolvanix::query {

struct ProxyAddress {
    std::string host;  // an IPv6 literal without its brackets
    std::uint16_t port = 0;
};

// "host:port" or "[v6]:port", spaces around the port allowed.
std::optional<ProxyAddress> ParseProxyAddress(std::string_view text);

// Why the last OpenSocket refused to start a connection.
enum class OpenFailure { None, Address, Proxy, Socket };

class WS {
public:
    explicit WS(Codec& codec) : codec_(codec) {}

    // What is requested: the path (direct) or the absolute URL (proxy).
    std::string RequestTarget;
    // The host the socket connects to: the server's or the proxy's.
    std::string ConnectHost;

    // Closes the socket, then starts a connection for `url`, straight to its
    // server or to the proxy ("host:port"). False when it could not start.
    bool OpenSocket(Socket& socket, const std::string& url, bool useProxy,
                    const std::string& proxy);

    // The HEAD request for `url` on the connection OpenSocket started. The
    // proxy login is only ever sent on a connection to the proxy.
    std::string BuildRequest(int kind, const std::string& url, bool siteLogin,
                             const std::string& siteUser, const std::string& sitePassword,
                             bool proxyLogin, const std::string& proxyUser,
                             const std::string& proxyPassword) const;

    bool ThroughProxy() const { return throughProxy_; }
    OpenFailure LastFailure() const { return lastFailure_; }
    UrlError LastUrlError() const { return lastUrlError_; }

private:
    std::string LoginToken(const std::string& user, const std::string& password) const;

    Codec& codec_;
    bool throughProxy_ = false;
    OpenFailure lastFailure_ = OpenFailure::None;
    UrlError lastUrlError_ = UrlError::None;
};

}  // namespace tolvanix::query
