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

// Why a hop's connection could not start: its address, the proxy, the socket.
enum class OpenFailure { None, Address, Proxy, Socket };

// A user name and password for Basic authorization.
struct Login {
    std::string user;
    std::string password;
};

// The logins a request carries: the site's in Authorization, the proxy's in
// Proxy-Authorization (only ever on a connection to the proxy).
struct RequestLogins {
    std::optional<Login> site;
    std::optional<Login> proxy;
};

// The kinds of request the query road makes: HEAD, and the cheap second
// question for a server that will not tell the size to HEAD: the first byte
// by GET, which must come back with the whole length in Content-Range.
inline constexpr int kHeadRequest = 1;
inline constexpr int kRangedGetRequest = 3;

class QueryConnection {
public:
    explicit QueryConnection(Codec& codec) : codec_(codec) {}

    // What is requested: the path (direct, or inside a proxy's tunnel) or
    // the absolute URL (plain http through a proxy).
    std::string RequestTarget;
    // The host the socket connects to: the server's or the proxy's.
    std::string ConnectHost;

    // Closes the socket, then starts a connection for `target`, straight to
    // its server or to the proxy ("host:port"). False when it could not start.
    bool OpenSocket(Socket& socket, const HttpUrl& target, bool useProxy,
                    const std::string& proxy);

    // The next request goes to `target` on the connection already open,
    // which must have been opened for the same scheme, host and port.
    void ReuseFor(const HttpUrl& target) { RequestTarget = RequestTargetFor(target); }

    // The request of `kind` for `target` on the connection OpenSocket
    // started; empty for a kind it does not know.
    std::string BuildRequest(int kind, const HttpUrl& target, const RequestLogins& logins) const;
    // The proxy's CONNECT request for a tunnel to `target`'s server: the
    // proxy login goes here, never inside the tunnel.
    std::string BuildTunnelRequest(const HttpUrl& target, const std::optional<Login>& proxyLogin) const;

    bool ThroughProxy() const { return throughProxy_; }
    // An https target through the proxy: CONNECT first, then TLS inside.
    bool ThroughTunnel() const { return throughProxy_ && secure_; }
    bool Secure() const { return secure_; }
    OpenFailure LastFailure() const { return lastFailure_; }

private:
    std::string RequestTargetFor(const HttpUrl& target) const;
    std::string LoginToken(const Login& login) const;
    bool Refuse(OpenFailure failure);

    Codec& codec_;
    bool throughProxy_ = false;
    bool secure_ = false;
    OpenFailure lastFailure_ = OpenFailure::None;
};

}  // namespace tolvanix::query
