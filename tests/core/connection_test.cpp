/*
 * Tests QueryConnection's two steps. OpenSocket picks the host and port to dial (the server's, or
 * the proxy's from a "host:port" text) and the request target. BuildRequest writes the exact bytes
 * of a HEAD or ranged GET request with Basic login lines. FakeSocket records every connect attempt
 * and close, so tests can check that a refused open dials nothing yet still ends the previous
 * connection.
 */
#include "query/connection.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace tolvanix::query {
namespace {

using testing::FakeSocket;
using testing::Utf8Codec;

// The connection works on an address already read; one that cannot be
// read never reaches it.
bool Open(QueryConnection& connection, FakeSocket& socket, const char* url, bool useProxy,
          const char* proxy) {
    const auto target = ParseHttpUrl(url);
    return target && connection.OpenSocket(socket, *target, useProxy, proxy);
}

// When opens is false, the expected host, port and target are not checked.
struct OpenCase {
    const char* url;
    bool useProxy;
    const char* proxy;
    bool opens;
    const char* host;
    std::uint16_t port;
    const char* requestTarget;
};

TEST(OpenSocket, ChoosesTheConnectionTarget) {
    // Scheme case is ignored, a missing scheme means http on port 80, and IPv6 brackets are
    // dropped from the dialled host. Through a proxy, the target becomes the absolute URL with a
    // lowercase scheme, and a "/" path when none is given. An empty or non-numeric port, a
    // non-http scheme, and proxy text without a host, without a port, or with a port above 65535
    // all refuse to open.
    const OpenCase cases[] = {
        {"http://server/dir/file.zip", false, "", true, "server", 80, "/dir/file.zip"},
        {"HTTP://Server/dir/file.zip", false, "", true, "Server", 80, "/dir/file.zip"},
        {"server/dir/file.zip", false, "", true, "server", 80, "/dir/file.zip"},
        {"http://server:8080/a", false, "", true, "server", 8080, "/a"},
        {"http://server", false, "", true, "server", 80, "/"},
        {"http://[::1]:8080/a", false, "", true, "::1", 8080, "/a"},
        {"server/a", true, "proxy:3128", true, "proxy", 3128, "http://server/a"},
        {"HTTP://server/a", true, "proxy:3128", true, "proxy", 3128, "http://server/a"},
        {"http://server", true, "proxy:3128", true, "proxy", 3128, "http://server/"},
        {"http://server/a", true, " proxy: 3128 ", true, "proxy", 3128, "http://server/a"},
        {"http://server/a", true, "[::1]:3128", true, "::1", 3128, "http://server/a"},
        {"", false, "", false, "", 0, ""},
        {"http://server:/a", false, "", false, "", 0, ""},
        {"http://server:x/a", false, "", false, "", 0, ""},
        {"ftp://server/a", false, "", false, "", 0, ""},
        {"http://server/a", true, "proxy", false, "", 0, ""},
        {"http://server/a", true, "proxy:", false, "", 0, ""},
        {"http://server/a", true, ":3128", false, "", 0, ""},
        {"http://server/a", true, "proxy:99999", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " via " + c.proxy);
        Utf8Codec codec;
        FakeSocket socket;
        QueryConnection ws(codec);
        ASSERT_EQ(Open(ws, socket, c.url, c.useProxy, c.proxy), c.opens);
        // A refused open must not dial.
        EXPECT_TRUE(socket.attempts.empty() || c.opens);
        if (!c.opens) continue;
        EXPECT_GE(socket.closeCount, 1);  // the previous connection always ends
        ASSERT_EQ(socket.attempts.size(), 1u);
        EXPECT_EQ(socket.attempts[0].host, c.host);
        EXPECT_EQ(socket.attempts[0].port, c.port);
        // ConnectHost is the dialled host, so it is the proxy's when one is used.
        EXPECT_EQ(ws.ConnectHost, c.host);
        EXPECT_EQ(ws.RequestTarget, c.requestTarget);
    }
}

TEST(OpenSocket, SaysWhyItRefused) {
    Utf8Codec codec;
    FakeSocket socket;
    QueryConnection ws(codec);
    EXPECT_FALSE(Open(ws, socket, "http://s/a", true, "nocolon"));
    EXPECT_EQ(ws.LastFailure(), OpenFailure::Proxy);
    EXPECT_GE(socket.closeCount, 1);  // the previous connection ends all the same
    // With connects refused by the fake, the failure is put down to the socket, not the proxy
    // text.
    socket.acceptConnect = false;
    EXPECT_FALSE(Open(ws, socket, "http://s/a", false, ""));
    EXPECT_EQ(ws.LastFailure(), OpenFailure::Socket);
}

class BuildRequestTest : public ::testing::Test {
protected:
    // The proxy text is fixed and used only when useProxy is set; a site login takes the given
    // fields, which default to empty, and a proxy login always uses the same pair.
    std::string Build(const char* url, bool useProxy, bool siteLogin, bool proxyLogin,
                      const char* user = "", const char* password = "") {
        Open(ws, socket, url, useProxy, "proxy:3128");
        RequestLogins logins;
        if (siteLogin) logins.site = Login{user, password};
        if (proxyLogin) logins.proxy = Login{"pu", "pp"};
        return ws.BuildRequest(kHeadRequest, *ParseHttpUrl(url), logins);
    }
    Utf8Codec codec;
    FakeSocket socket;
    QueryConnection ws{codec};
};

TEST_F(BuildRequestTest, DirectRequestCarriesThePath) {
    EXPECT_EQ(Build("http://server:8080/a/b?c=d", false, false, false),
              "HEAD /a/b?c=d HTTP/1.1\r\nHost: server:8080\r\n\r\n");
    // Port 80 is left out of the Host line, and an IPv6 host gets its brackets back there.
    EXPECT_EQ(Build("server/a", false, false, false), "HEAD /a HTTP/1.1\r\nHost: server\r\n\r\n");
    EXPECT_EQ(Build("http://[::1]:81/a", false, false, false),
              "HEAD /a HTTP/1.1\r\nHost: [::1]:81\r\n\r\n");
}

TEST_F(BuildRequestTest, ProxyRequestCarriesTheAbsoluteUrl) {
    // The space in the path is percent-encoded in the absolute URL, and the scheme is lowercased.
    EXPECT_EQ(Build("HTTP://server/a b", true, false, false),
              "HEAD http://server/a%20b HTTP/1.1\r\nHost: server\r\n\r\n");
    EXPECT_EQ(Build("http://server", true, false, false),
              "HEAD http://server/ HTTP/1.1\r\nHost: server\r\n\r\n");
}

TEST_F(BuildRequestTest, LoginLinesFollowTheHostLineSiteFirst) {
    EXPECT_EQ(Build("http://server/a", true, true, true, "user", "pass"),
              "HEAD http://server/a HTTP/1.1\r\nHost: server\r\n"
              "Authorization: Basic dXNlcjpwYXNz\r\n"
              "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
    // Empty fields still make a token: the colon alone.
    EXPECT_EQ(Build("http://server/a", false, true, false),
              "HEAD /a HTTP/1.1\r\nHost: server\r\nAuthorization: Basic Og==\r\n\r\n");
}

TEST_F(BuildRequestTest, ProxyLoginGoesOnlyToTheProxy) {
    // A direct connection sends no proxy login even when one is given.
    const std::string request = Build("http://server/a", false, false, true);
    EXPECT_EQ(request.find("Proxy-Authorization"), std::string::npos);
}

TEST_F(BuildRequestTest, CredentialsCannotInjectHeaderLines) {
    const std::string request =
        Build("http://server/a", false, true, false, "u\r\nX-Evil: 1", "p\r\n");
    EXPECT_EQ(request.find("X-Evil"), std::string::npos);
    // CR and LF in the fields must neither start a new header line nor end the header block early:
    // the only blank line is the final one.
    EXPECT_EQ(request.find("\r\n\r\n"), request.size() - 4);
}

TEST_F(BuildRequestTest, TheSecondQuestionAsksForTheFirstByteUncompressed) {
    Open(ws, socket, "http://server/a?sig=1", true, "proxy:3128");
    RequestLogins logins;
    logins.site = Login{"user", "pass"};
    logins.proxy = Login{"pu", "pp"};
    // The ranged GET puts its Range and Accept-Encoding lines between Host and the login lines,
    // and keeps the query string as given.
    EXPECT_EQ(ws.BuildRequest(kRangedGetRequest, *ParseHttpUrl("http://server/a?sig=1"), logins),
              "GET http://server/a?sig=1 HTTP/1.1\r\nHost: server\r\n"
              "Range: bytes=0-0\r\nAccept-Encoding: identity\r\n"
              "Authorization: Basic dXNlcjpwYXNz\r\n"
              "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
}

TEST_F(BuildRequestTest, GuardAndOtherKinds) {
    const HttpUrl target = *ParseHttpUrl("http://server/a");
    // Before any successful OpenSocket, BuildRequest gives this marker instead of a request.
    EXPECT_EQ(ws.BuildRequest(kHeadRequest, target, {}), "*\\Not Connected/*");
    ws.OpenSocket(socket, target, false, "");
    // A kind other than the two named ones gives an empty request.
    EXPECT_EQ(ws.BuildRequest(2, target, {}), "");
}

}  // namespace
}  // namespace tolvanix::query
