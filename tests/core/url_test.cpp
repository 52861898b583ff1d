/*
 * Checks ParseHttpUrl, which turns typed text into an HttpUrl with scheme, host, port and target,
 * as well as ResolveLocation, which applies a redirect Location to a base, and SameOrigin. Parsing
 * trims surrounding whitespace, defaults a missing scheme to http and lowercases the scheme but
 * keeps the host's case. It drops the fragment and percent-encodes spaces and non-ASCII bytes
 * while leaving existing escapes. Control characters, other schemes, bad ports, empty or userinfo
 * hosts and broken brackets are refused, and the reason goes to an optional UrlError pointer.
 */
#include "query/url.h"

#include <gtest/gtest.h>

namespace tolvanix::query {
namespace {

// absolute is the expected ToString text; error is what the out-parameter must hold afterwards,
// which is None for accepted text.
struct ParseCase {
    std::string text;
    const char* absolute;  // nullptr: refused
    UrlError error;
};

TEST(ParseHttpUrl, ReadsAddressesAsUsersWriteThem) {
    // A written colon needs a port from 1 to 65535, and a host of only dots counts as empty. A
    // bare host gets the target /.
    const ParseCase cases[] = {
        {"http://server/dir/file.zip", "http://server/dir/file.zip", UrlError::None},
        {"HTTP://Server/dir/file.zip", "http://Server/dir/file.zip", UrlError::None},
        {"server/dir/file.zip", "http://server/dir/file.zip", UrlError::None},
        {"http://server:8080/a", "http://server:8080/a", UrlError::None},
        {"http://server", "http://server/", UrlError::None},
        {"http://server?x=1", "http://server/?x=1", UrlError::None},
        {"localhost:8080/a", "http://localhost:8080/a", UrlError::None},
        {"  http://server/a \r\n", "http://server/a", UrlError::None},
        {"http://server/a#part", "http://server/a", UrlError::None},
        {"http://server/my file.zip?q=a b", "http://server/my%20file.zip?q=a%20b", UrlError::None},
        {"http://server/файл.zip", "http://server/%D1%84%D0%B0%D0%B9%D0%BB.zip", UrlError::None},
        {"http://server/a%20b", "http://server/a%20b", UrlError::None},
        {"http://[::1]:8080/a", "http://[::1]:8080/a", UrlError::None},
        {"http://[::1]/a", "http://[::1]/a", UrlError::None},
        {"", nullptr, UrlError::Empty},
        {"   ", nullptr, UrlError::Empty},
        {"http://server/a\r\nX-Injected: 1", nullptr, UrlError::ControlCharacter},
        {"http://server/a\tb", nullptr, UrlError::ControlCharacter},
        {std::string("http://server/a\0b", 17), nullptr, UrlError::ControlCharacter},
        {"http://server/a\x7f", nullptr, UrlError::ControlCharacter},
        {"ftp://server/a", nullptr, UrlError::UnsupportedScheme},
        {"https://server/a", "https://server/a", UrlError::None},
        {"HTTPS://Server:8443/a", "https://Server:8443/a", UrlError::None},
        {"https://[::1]/a", "https://[::1]/a", UrlError::None},
        {"httpss://server/a", nullptr, UrlError::UnsupportedScheme},
        {"javascript:alert(1)", nullptr, UrlError::UnsupportedScheme},
        {"file:///etc/passwd", nullptr, UrlError::UnsupportedScheme},
        {"http://server:/a", nullptr, UrlError::BadPort},
        {"http://server:x/a", nullptr, UrlError::BadPort},
        {"http://server:0/a", nullptr, UrlError::BadPort},
        {"http://server:65536/a", nullptr, UrlError::BadPort},
        {"http:///a", nullptr, UrlError::BadHost},
        {"https://./a", nullptr, UrlError::BadHost},
        {"http://..:8080/a", nullptr, UrlError::BadHost},
        {"http://user:pw@server/a", nullptr, UrlError::BadHost},
        {"http://[::1/a", nullptr, UrlError::BadHost},
        {"http://[zz]/a", nullptr, UrlError::BadHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset to None, so the None expected for accepted text holds whether or not a successful
        // parse writes it.
        UrlError error = UrlError::None;
        const auto url = ParseHttpUrl(c.text, &error);
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(url.has_value(), c.absolute != nullptr);
        if (url) {
            EXPECT_EQ(url->ToString(), c.absolute);
        }
    }
}

TEST(ParseHttpUrl, SplitsHostPortAndTarget) {
    const auto url = ParseHttpUrl("http://[::1]:8080/a/b?c=d");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "::1");
    EXPECT_TRUE(url->ipv6Literal);
    EXPECT_EQ(url->port, 8080);
    EXPECT_EQ(url->target, "/a/b?c=d");
    // host keeps an IPv6 literal without brackets; Authority puts them back.
    EXPECT_EQ(url->Authority(), "[::1]:8080");

    const auto plain = ParseHttpUrl("server/a");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->secure);
    EXPECT_EQ(plain->port, 80);
    EXPECT_EQ(plain->Authority(), "server");

    // The Host line names a port only where one was written.
    const auto secure = ParseHttpUrl("https://server/a");
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->secure);
    EXPECT_EQ(secure->port, 443);
    EXPECT_EQ(secure->Authority(), "server");
    EXPECT_EQ(ParseHttpUrl("https://server:8443/a")->Authority(), "server:8443");
}

TEST(ResolveLocation, CrossesBetweenHttpAndHttpsBothWays) {
    const auto plain = *ParseHttpUrl("http://a:81/b/c");
    const auto secure = *ParseHttpUrl("https://a/b/c");
    const struct {
        const HttpUrl& base;
        const char* location;
        const char* expected;
    } cases[] = {
        {plain, "https://a/x", "https://a/x"},
        {plain, "HTTPS://a:8443/x", "https://a:8443/x"},
        {secure, "http://a/x", "http://a/x"},
        {secure, "g", "https://a/b/g"},
        {secure, "/g", "https://a/g"},
        {secure, "//other/x", "https://other/x"},
        {plain, "//other/x", "http://other/x"},
    };
    // Each resolved port must equal what parsing the expected text gives. So a switch to https
    // with no port written yields 443, not the base's 81, and a scheme-relative reference keeps
    // the base's scheme.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const auto url = ResolveLocation(c.base, c.location);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->ToString(), c.expected);
        EXPECT_EQ(url->port, ParseHttpUrl(c.expected)->port);
    }
}

TEST(ResolveLocation, FollowsRfc3986) {
    // The base has a path parameter and a query. Dot segments are removed, and climbing above the
    // root stops there, so ../../../g gives /g. A fragment-only reference keeps the base's query.
    const auto base = ParseHttpUrl("http://a:81/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a:81/b/c/g"},
        {"./g", "http://a:81/b/c/g"},
        {"g/", "http://a:81/b/c/g/"},
        {"/g", "http://a:81/g"},
        {"//other/x", "http://other/x"},
        {"//other:9/x", "http://other:9/x"},
        {"?y", "http://a:81/b/c/d;p?y"},
        {"g?y", "http://a:81/b/c/g?y"},
        {"#s", "http://a:81/b/c/d;p?q"},
        {"..", "http://a:81/b/"},
        {"../g", "http://a:81/b/g"},
        {"../../../g", "http://a:81/g"},
        {"/./g/../h", "http://a:81/h"},
        {"new file.zip", "http://a:81/b/c/new%20file.zip"},
        {"HTTP://Elsewhere/z", "http://Elsewhere/z"},
        {"  /padded  ", "http://a:81/padded"},
    };
    for (const auto& [location, expected] : cases) {
        SCOPED_TRACE(location);
        const auto url = ResolveLocation(*base, location);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->ToString(), expected);
    }
}

TEST(ResolveLocation, RefusesWhatIsNotHttp) {
    const auto base = ParseHttpUrl("http://a/b");
    const std::pair<const char*, UrlError> cases[] = {
        {"ftp://a/b", UrlError::UnsupportedScheme},
        {"file:///etc/passwd", UrlError::UnsupportedScheme},
        {"javascript:alert(1)", UrlError::UnsupportedScheme},
        {"mailto:x@y", UrlError::UnsupportedScheme},
        {"", UrlError::Empty},
        {"/a\r\nSet-Cookie: x", UrlError::ControlCharacter},
    };
    // Each refusal returns nothing and reports the same UrlError that ParseHttpUrl gives for that
    // kind of text.
    for (const auto& [location, error] : cases) {
        SCOPED_TRACE(location);
        UrlError got = UrlError::None;
        EXPECT_FALSE(ResolveLocation(*base, location, &got));
        EXPECT_EQ(got, error);
    }
}

TEST(SameOrigin, ComparesHostIgnoringCaseAndEffectivePort) {
    const auto a = *ParseHttpUrl("http://Server/a");
    EXPECT_TRUE(SameOrigin(a, *ParseHttpUrl("http://server:80/b")));
    EXPECT_FALSE(SameOrigin(a, *ParseHttpUrl("http://server:8080/a")));
    EXPECT_FALSE(SameOrigin(a, *ParseHttpUrl("http://other/a")));
    // The scheme is part of it: the same host and port over TLS or not
    // are two origins.
    EXPECT_TRUE(SameOrigin(*ParseHttpUrl("https://server/a"), *ParseHttpUrl("HTTPS://server:443/b")));
    // https on port 80 against http on its default 80 differs only by scheme, which alone makes
    // them two origins.
    EXPECT_FALSE(SameOrigin(*ParseHttpUrl("https://server:80/a"), a));
    EXPECT_FALSE(SameOrigin(*ParseHttpUrl("http://server:443/a"), *ParseHttpUrl("https://server/a")));
}

}  // namespace
}  // namespace tolvanix::query
