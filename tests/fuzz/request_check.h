// What every URL the query road reads, and every request it sends, must be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "query/url.h"

namespace tolvanix::fuzz {

inline bool HasSpaceOrControl(std::string_view s) {
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// A URL that may be sent: it reads back as itself.
inline void CheckUrl(const query::HttpUrl& url) {
    FUZZ_CHECK(!url.host.empty());
    FUZZ_CHECK(!HasSpaceOrControl(url.host));
    FUZZ_CHECK(!url.target.empty() && url.target[0] == '/');
    for (unsigned char c : url.target) FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '#');
    FUZZ_CHECK(url.port != 0);
    FUZZ_CHECK(query::SameOrigin(url, url));
    const std::string text = url.ToString();
    query::UrlError error = query::UrlError::None;
    const auto again = query::ParseHttpUrl(text, &error);
    FUZZ_CHECK(again && error == query::UrlError::None);
    FUZZ_CHECK(again->ToString() == text);
    FUZZ_CHECK(again->host == url.host && again->port == url.port && again->target == url.target &&
               again->ipv6Literal == url.ipv6Literal);
}

inline std::vector<std::string_view> SplitCrLf(std::string_view s) {
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos <= s.size();) {
        auto end = s.find("\r\n", pos);
        if (end == std::string_view::npos) end = s.size();
        lines.push_back(s.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// A HEAD request for `url`, or the ranged GET that may follow it: one line
// each, nothing a header value could smuggle in, one empty line at its end.
inline void CheckRequest(std::string_view request, const query::HttpUrl& url, bool throughProxy,
                         bool siteLogin, bool proxyLogin, bool rangedGet = false) {
    FUZZ_CHECK(request.size() >= 4 && request.substr(request.size() - 4) == "\r\n\r\n");
    FUZZ_CHECK(request.find("\r\n\r\n") == request.size() - 4);
    const auto lines = SplitCrLf(request.substr(0, request.size() - 4));
    for (std::string_view line : lines) {
        FUZZ_CHECK(!line.empty());
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
    }
    const std::string target = throughProxy ? url.ToString() : url.target;
    FUZZ_CHECK(lines.size() >= 2);
    FUZZ_CHECK(lines[0] == (rangedGet ? "GET " : "HEAD ") + target + " HTTP/1.1");
    FUZZ_CHECK(lines[1] == "Host: " + url.Authority());
    std::size_t next = 2;
    if (rangedGet) {
        // The first byte only, and not compressed: its length is the file's.
        FUZZ_CHECK(lines.size() >= 4);
        FUZZ_CHECK(lines[2] == "Range: bytes=0-0");
        FUZZ_CHECK(lines[3] == "Accept-Encoding: identity");
        next = 4;
    }
    if (siteLogin) {
        FUZZ_CHECK(next < lines.size() && lines[next].substr(0, 21) == "Authorization: Basic ");
        ++next;
    }
    if (proxyLogin && throughProxy) {
        FUZZ_CHECK(next < lines.size() &&
                   lines[next].substr(0, 27) == "Proxy-Authorization: Basic ");
        ++next;
    }
    FUZZ_CHECK(next == lines.size());
}

// A proxy's CONNECT request for `authority` (host:port): one line each, one
// empty line at its end.
inline void CheckTunnelRequest(std::string_view request, const std::string& authority,
                               bool proxyLogin) {
    FUZZ_CHECK(request.size() >= 4 && request.substr(request.size() - 4) == "\r\n\r\n");
    FUZZ_CHECK(request.find("\r\n\r\n") == request.size() - 4);
    const auto lines = SplitCrLf(request.substr(0, request.size() - 4));
    for (std::string_view line : lines) {
        FUZZ_CHECK(!line.empty());
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
    }
    FUZZ_CHECK(lines.size() == (proxyLogin ? 3u : 2u));
    FUZZ_CHECK(lines[0] == "CONNECT " + authority + " HTTP/1.1");
    FUZZ_CHECK(lines[1] == "Host: " + authority);
    if (proxyLogin) FUZZ_CHECK(lines[2].substr(0, 27) == "Proxy-Authorization: Basic ");
}

}  // namespace tolvanix::fuzz
