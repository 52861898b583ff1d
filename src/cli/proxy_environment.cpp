#include "proxy_environment.h"

#include "query/url.h"
#include "text/ascii.h"

namespace tolvanix::cli {
namespace {

constexpr const char* kDefaultProxyPort = "1080";  // curl's, for a proxy URL without one

std::optional<std::string> Set(const Environment& environment, const char* name) {
    auto value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = text::AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int high = HexValue(s[i + 1]);
            const int low = HexValue(s[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The scheme an address names, in lower case; http when it names none, as
// the query reads it.
std::string SchemeOf(std::string_view address) {
    const std::string_view s = text::Trim(address, " \t");
    const auto end = s.find("://");
    if (end == std::string_view::npos || end == 0) return "http";
    for (char c : s.substr(0, end))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || text::IsDigit(c) || c == '+' ||
              c == '-' || c == '.'))
            return "http";
    return text::AsciiLower(s.substr(0, end));
}

// The host of an address whatever its scheme: its authority is read as an
// http address's would be.
std::optional<std::string> HostOf(std::string_view address) {
    std::string text(text::Trim(address, " \t"));
    // Only a real scheme is set aside: "://" later in the address belongs
    // to its path or query.
    const auto end = text.find("://");
    if (end != std::string::npos && end > 0 && end + 1 == text.find('/') &&
        SchemeOf(text) == text::AsciiLower(text.substr(0, end)))
        text = "http" + text.substr(end);
    const auto url = query::ParseHttpUrl(text);
    if (!url) return std::nullopt;
    return url->host;
}

bool IsIpLiteral(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return true;  // IPv6
    if (host.empty()) return false;
    for (char c : host)
        if (!text::IsDigit(c) && c != '.') return false;
    return true;
}

// Lower case, without brackets around an IPv6 literal or a final dot.
std::string HostForMatching(std::string_view host) {
    host = text::Trim(host, " \t");
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    return text::AsciiLower(host);
}

}  // namespace

ProxyRoute ReadProxyUrl(std::string_view url) {
    std::string_view rest = text::Trim(url, " \t");
    std::string scheme;
    if (const auto end = rest.find("://"); end != std::string_view::npos) {
        scheme = text::AsciiLower(rest.substr(0, end));
        rest = rest.substr(end + 3);
    }
    // The authority ends at the first '/', which a login cannot hold as it
    // is; a password may hold '#' or '?' written as they are, so the login
    // ends at the last '@' before that, and none of it is taken for the host.
    std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.rfind('@') == std::string_view::npos)
        authority = authority.substr(0, authority.find_first_of("?#"));
    ProxyRoute route;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view login = authority.substr(0, at);
        const auto colon = login.find(':');
        route.user = PercentDecoded(login.substr(0, colon));
        if (colon != std::string_view::npos) route.password = PercentDecoded(login.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    std::string address(authority);
    const bool bracketed = !address.empty() && address.front() == '[';
    const bool hasPort = bracketed ? address.find("]:") != std::string::npos
                                   : address.find(':') != std::string::npos;
    if (!address.empty() && !hasPort) address += std::string(":") + kDefaultProxyPort;
    // Only an http proxy is spoken to; any other keeps its scheme in the
    // address, which the query then refuses by name.
    if (!scheme.empty() && scheme != "http") address = scheme + "://" + address;
    route.address = std::move(address);
    return route;
}

ProxyEnvironment ProxyEnvironment::Read(const Environment& environment) {
    ProxyEnvironment result;
    result.http_ = Set(environment, "http_proxy");
    result.https_ = Set(environment, "https_proxy");
    if (!result.https_) result.https_ = Set(environment, "HTTPS_PROXY");
    result.all_ = Set(environment, "all_proxy");
    if (!result.all_) result.all_ = Set(environment, "ALL_PROXY");
    auto noProxy = Set(environment, "no_proxy");
    if (!noProxy) noProxy = Set(environment, "NO_PROXY");
    result.noProxy_ = noProxy.value_or("");
    return result;
}

bool ProxyEnvironment::Bypasses(std::string_view hostIn) const {
    const std::string host = HostForMatching(hostIn);
    const bool ipLiteral = IsIpLiteral(host);
    std::string_view list = noProxy_;
    while (!list.empty()) {
        const auto comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        item = text::Trim(item, " \t");
        if (item == "*") return true;
        if (!item.empty() && item.front() == '.') item.remove_prefix(1);
        const std::string entry = HostForMatching(item);
        if (entry.empty()) continue;
        if (host == entry) return true;
        // A domain takes the names inside it; an address is only itself.
        if (!ipLiteral && host.size() > entry.size() &&
            host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
            host[host.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

std::optional<ProxyRoute> ProxyEnvironment::RouteFor(std::string_view address) const {
    const std::string scheme = SchemeOf(address);
    const std::optional<std::string>* chosen = &all_;
    if (scheme == "http" && http_) chosen = &http_;
    if (scheme == "https" && https_) chosen = &https_;
    if (!*chosen) return std::nullopt;
    if (const auto host = HostOf(address); host && Bypasses(*host)) return std::nullopt;
    return ReadProxyUrl(**chosen);
}

}  // namespace tolvanix::cli
