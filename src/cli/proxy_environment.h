// The proxy variables, read the way curl reads them, so the size command
// takes the road every other command-line tool on the machine takes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanix::cli {

// A variable's value, or none when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The proxy one address goes through.
struct ProxyRoute {
    std::string address;              // host:port, as the query reads it
    std::optional<std::string> user;  // the proxy login, when the proxy URL has one
    std::string password;
};

class ProxyEnvironment {
public:
    // http_proxy (lower case only: a web server's CGI environment sets
    // HTTP_PROXY from a request header), https_proxy / HTTPS_PROXY,
    // all_proxy / ALL_PROXY and no_proxy / NO_PROXY; the lower-case name
    // first, an empty value as if unset.
    static ProxyEnvironment Read(const Environment& environment);

    // The proxy for an address as given; none when it goes direct.
    std::optional<ProxyRoute> RouteFor(std::string_view address) const;

    // Whether no_proxy names this host: `*`, the host itself, or a domain
    // it is in ("example.org" and ".example.org" both take
    // "www.example.org"); case and a final dot do not count, IPv6 literals
    // may be written in brackets.
    bool Bypasses(std::string_view host) const;

private:
    std::optional<std::string> http_;
    std::optional<std::string> https_;
    std::optional<std::string> all_;
    std::string noProxy_;
};

// A proxy URL, [http://][user[:password]@]host[:port][/], read into a
// route: the login percent-decoded, 1080 for a missing port. The address
// of a URL that is not one keeps its text without any login, so the query
// can say what it could not read without showing a password.
ProxyRoute ReadProxyUrl(std::string_view url);

}  // namespace tolvanix::cli
