// http and https URLs as the query road needs them: typed by a user, caught from the
// clipboard, or given by a server's Location header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanix::query {

enum class UrlError {
    None,
    Empty,
    ControlCharacter,   // CR, LF, TAB, NUL, DEL... inside the address
    UnsupportedScheme,  // anything but http:// and https://
    BadHost,
    BadPort,
};

inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr std::uint16_t kHttpsPort = 443;

struct HttpUrl {
    bool secure = false;  // https: TLS to the server
    std::string host;  // as written; an IPv6 literal without its brackets
    bool ipv6Literal = false;
    std::uint16_t port = kHttpPort;
    bool portWritten = false;
    std::string target;  // path and query, percent-encoded; begins with "/"

    // host[:port] as written, IPv6 literals in brackets: the Host header.
    std::string Authority() const;
    // The absolute form: "http://" or "https://", Authority(), target.
    std::string ToString() const;
};

// Reads an address with or without "http://" or "https://" (any case);
// without, it is http. White space around
// it is ignored; the fragment is dropped; a missing path becomes "/"; spaces
// and non-ASCII characters (UTF-8) are percent-encoded.
std::optional<HttpUrl> ParseHttpUrl(std::string_view text, UrlError* error = nullptr);

// Resolves a Location value against the URL it answered (RFC 3986, 5.2).
// Only http and https targets come back.
std::optional<HttpUrl> ResolveLocation(const HttpUrl& base, std::string_view location,
                                       UrlError* error = nullptr);

// Same scheme, host (ignoring case) and port.
bool SameOrigin(const HttpUrl& a, const HttpUrl& b);

// An explanation of a UrlError for the user.
const char* UrlErrorText(UrlError error);

}  // namespace tolvanix::query
