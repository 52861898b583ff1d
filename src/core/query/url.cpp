/*
 * Reads a typed address or a redirect's Location into an HttpUrl, and writes one back as text.
 * ParseHttpUrl trims and checks the text and reads an http or https scheme, taking http when none
 * is given. It then hands the authority to ParseAuthority and percent-encodes the rest with
 * EncodeTarget. ResolveLocation sends absolute and network-path references to ParseHttpUrl and
 * merges relative ones into the base's target, removing dot segments. Every refusal sets a
 * UrlError, which UrlErrorText turns into the user's text.
 */
#include "query/url.h"

#include <vector>

#include "text/ascii.h"

namespace tolvanix::query {
namespace {

using text::IsDigit;

constexpr std::string_view kSurroundingSpace = " \t\r\n\f\v";

bool HasControlCharacter(std::string_view s) {
    // Bytes above 0x7F pass, so UTF-8 text is not refused here.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of an RFC 3986 scheme followed by ':' at the start of s, or 0.
std::size_t SchemeLength(std::string_view s) {
    if (s.empty() || !IsAlpha(s[0])) return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        // The colon's index is the scheme's length: "mailto:x" gives 6, and "host:8080" gives 4,
        // which callers then check for a following digit.
        if (c == ':') return i;
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Characters that may stand in a request target as they are (RFC 3986
// unreserved, sub-delims, ":", "@", "/", "?" and an existing "%" escape).
bool MaySendUnencoded(unsigned char c) {
    // Space, controls, DEL and bytes of 0x80 and above, such as each byte of UTF-8 text, are
    // escaped; '%' is not, so an existing escape passes unchanged.
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|':
        case '}': case '#': case '[': case ']':
            return false;
        default:
            return true;
    }
}

std::string EncodeTarget(std::string_view raw) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (unsigned char c : raw) {
        if (MaySendUnencoded(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            // Each escaped byte becomes two uppercase hex digits: a space gives %20.
            out += kHex[c & 15];
        }
    }
    // An empty target becomes "/", and one starting with '?' gets a '/' in front: "?a=1" becomes
    // "/?a=1".
    if (out.empty() || out[0] != '/') out.insert(0, "/");
    return out;
}

std::string_view WithoutFragment(std::string_view s) { return s.substr(0, s.find('#')); }

bool IsValidHostName(std::string_view host) {
    // Dots alone name no server: without the root's final dot nothing is
    // left to look up or to match a certificate against.
    if (host.find_first_not_of('.') == std::string_view::npos) return false;
    for (unsigned char c : host) {
        // Only these bytes are refused; a colon never reaches here, as ParseAuthority splits the
        // port off first.
        if (c <= 0x20 || c == 0x7F || c == '@' || c == '\\' || c == '"' || c == '<' ||
            c == '>' || c == '{' || c == '}' || c == '|' || c == '^' || c == '`' || c == '[' ||
            c == ']')
            return false;
    }
    return true;
}

bool IsValidIpv6Literal(std::string_view host) {
    // Only the characters and at least one colon are checked, not how the groups are laid out.
    if (host.empty() || host.find(':') == std::string_view::npos) return false;
    for (char c : host)
        if (!(IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
              c == '.'))
            return false;
    return true;
}

std::optional<std::uint16_t> ReadPort(std::string_view s) {
    // Text of over five characters or with a non-digit is refused before ReadWholeNumber, which
    // gets 65535 as its limit; port 0 is refused too.
    if (s.empty() || s.size() > 5) return std::nullopt;
    for (char c : s)
        if (!IsDigit(c)) return std::nullopt;
    const auto port = text::ReadWholeNumber(s, 65535);
    if (!port || *port == 0) return std::nullopt;
    return std::uint16_t(*port);
}

bool Fail(UrlError& error, UrlError why) {
    error = why;
    return false;
}

bool ParseAuthority(std::string_view authority, HttpUrl& url, UrlError& error) {
    // Userinfo ("user:password@host") is not supported: logins have their own boxes.
    if (authority.find('@') != std::string_view::npos) return Fail(error, UrlError::BadHost);
    std::string_view host = authority;
    std::string_view portText;
    bool hasPort = false;
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return Fail(error, UrlError::BadHost);
        // For "[::1]:8080" the host is "::1" and the port text is "8080"; anything but ':' after
        // the ']' is refused.
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return Fail(error, UrlError::BadHost);
            hasPort = true;
            portText = after.substr(1);
        }
        if (!IsValidIpv6Literal(host)) return Fail(error, UrlError::BadHost);
        url.ipv6Literal = true;
    } else {
        // The first colon splits host from port, so "host:" leaves an empty port text that
        // ReadPort refuses as BadPort.
        const auto colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            hasPort = true;
            portText = authority.substr(colon + 1);
        }
        if (!IsValidHostName(host)) return Fail(error, UrlError::BadHost);
    }
    if (hasPort) {
        const auto port = ReadPort(portText);
        if (!port) return Fail(error, UrlError::BadPort);
        url.port = *port;
        url.portWritten = true;
    }
    url.host = std::string(host);
    return true;
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t pos = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute) pos = 1;
    bool endsWithDirectory = false;
    // The loop also runs when pos reaches the end, so a trailing slash gives a last empty segment:
    // "/a/b/" yields a, b and "" and is rebuilt as "/a/b/".
    while (pos <= path.size()) {
        auto slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view segment = path.substr(pos, slash - pos);
        endsWithDirectory = false;
        if (segment == ".") {
            endsWithDirectory = true;
        } else if (segment == "..") {
            // A ".." above the root is dropped: "/../a" becomes "/a".
            if (!segments.empty()) segments.pop_back();
            endsWithDirectory = true;
        } else {
            segments.push_back(segment);
        }
        pos = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    // A path ending in "." or ".." keeps a final slash: "/a/b/.." gives "/a/".
    if (endsWithDirectory && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

// What both readers do first: white space around the text is dropped, and
// an empty text or one with control characters is refused.
bool StartReading(std::string_view text, std::string_view& out, UrlError& error) {
    error = UrlError::None;
    out = text::Trim(text, kSurroundingSpace);
    if (out.empty()) return Fail(error, UrlError::Empty);
    if (HasControlCharacter(out)) return Fail(error, UrlError::ControlCharacter);
    return true;
}

// "http" or "https" in any case: whether it is the secure one.
std::optional<bool> ReadScheme(std::string_view scheme) {
    if (text::EqualsIgnoreCase(scheme, "http")) return false;
    if (text::EqualsIgnoreCase(scheme, "https")) return true;
    return std::nullopt;
}

std::optional<HttpUrl> Refused(UrlError& error, UrlError why) {
    error = why;
    return std::nullopt;
}

}  // namespace

std::string HttpUrl::Authority() const {
    std::string out = ipv6Literal ? "[" + host + "]" : host;
    if (portWritten) out += ":" + std::to_string(port);
    return out;
}

std::string HttpUrl::ToString() const {
    return (secure ? "https://" : "http://") + Authority() + target;
}

std::optional<HttpUrl> ParseHttpUrl(std::string_view textIn, UrlError* errorOut) {
    UrlError scratch = UrlError::None;
    // With a null errorOut the steps still write into scratch, so none of them needs to check the
    // pointer.
    UrlError& error = errorOut ? *errorOut : scratch;
    std::string_view s;
    if (!StartReading(textIn, s, error)) return std::nullopt;

    bool secure = false;
    const auto schemeEnd = s.find("://");
    const auto firstSlash = s.find('/');
    if (schemeEnd != std::string_view::npos && schemeEnd < firstSlash) {
        const auto scheme = ReadScheme(s.substr(0, schemeEnd));
        if (!scheme) return Refused(error, UrlError::UnsupportedScheme);
        secure = *scheme;
        s.remove_prefix(schemeEnd + 3);
    } else if (SchemeLength(s) > 0) {
        // "mailto:x", "javascript:..." and the like; "host:port/..." has
        // digits after its colon and is taken as an address.
        const std::size_t colon = SchemeLength(s);
        const std::string_view after = s.substr(colon + 1);
        if (after.empty() || !IsDigit(after[0]))
            return Refused(error, UrlError::UnsupportedScheme);
    }

    s = WithoutFragment(s);
    // The authority runs to the first '/' or '?': "a.com?x" gives host "a.com" and target "/?x".
    const auto authorityEnd = s.find_first_of("/?");
    HttpUrl url;
    url.secure = secure;
    // This is the scheme's default port, replaced when ParseAuthority reads a written one.
    url.port = secure ? kHttpsPort : kHttpPort;
    if (!ParseAuthority(s.substr(0, authorityEnd), url, error)) return std::nullopt;
    url.target = EncodeTarget(authorityEnd == std::string_view::npos ? std::string_view()
                                                                     : s.substr(authorityEnd));
    return url;
}

std::optional<HttpUrl> ResolveLocation(const HttpUrl& base, std::string_view locationIn,
                                       UrlError* errorOut) {
    UrlError scratch = UrlError::None;
    UrlError& error = errorOut ? *errorOut : scratch;
    std::string_view location;
    if (!StartReading(locationIn, location, error)) return std::nullopt;

    if (const std::size_t schemeLength = SchemeLength(location)) {
        // Any other scheme, or http without "://" as in "http:foo", is refused; an accepted one is
        // read afresh as an absolute address.
        if (!ReadScheme(location.substr(0, schemeLength)) ||
            location.substr(schemeLength, 3) != "://")
            return Refused(error, UrlError::UnsupportedScheme);
        return ParseHttpUrl(location, errorOut);
    }
    // Network-path reference: the base's scheme, another server.
    if (location.substr(0, 2) == "//")
        return ParseHttpUrl((base.secure ? "https:" : "http:") + std::string(location), errorOut);

    location = WithoutFragment(location);
    // A relative reference keeps the base's scheme, host and port and replaces only its target.
    HttpUrl url = base;
    const std::string_view baseTarget = base.target;
    const std::string_view basePath = baseTarget.substr(0, baseTarget.find('?'));
    if (location.empty()) return url;  // "#fragment" alone: the same resource
    if (location[0] == '?') {
        // A query alone keeps the base's path: base "/d/f?old" with "?new" gives "/d/f?new".
        url.target = EncodeTarget(std::string(basePath) + std::string(location));
        return url;
    }
    const auto queryStart = location.find('?');
    const std::string_view refPath = location.substr(0, queryStart);
    const std::string_view refQuery =
        queryStart == std::string_view::npos ? std::string_view() : location.substr(queryStart);
    std::string merged;
    // refPath cannot be empty here, because an empty reference or one starting with '?' has
    // already returned.
    if (refPath[0] == '/') {
        merged = std::string(refPath);
    } else {
        // The reference replaces the base's last segment: base "/d/f" with "g/../h" merges to
        // "/d/g/../h", which becomes "/d/h".
        merged = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(refPath);
    }
    url.target = EncodeTarget(RemoveDotSegments(merged) + std::string(refQuery));
    return url;
}

bool SameOrigin(const HttpUrl& a, const HttpUrl& b) {
    // Host case does not count but a final dot does, and ports compare as numbers, so an https
    // address with its default port written matches the same address without it.
    return a.secure == b.secure && a.port == b.port && text::EqualsIgnoreCase(a.host, b.host);
}

const char* UrlErrorText(UrlError error) {
    switch (error) {
        case UrlError::None: return "";
        case UrlError::Empty: return "пустой адрес";
        case UrlError::ControlCharacter: return "в адресе есть управляющие символы";
        case UrlError::UnsupportedScheme: return "поддерживаются только адреса http:// и https://";
        case UrlError::BadHost: return "неверное имя сервера";
        case UrlError::BadPort: return "неверный порт";
    }
    return "";
}

}  // namespace tolvanix::query
