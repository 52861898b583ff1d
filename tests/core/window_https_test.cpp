// The query road for https addresses: TLS straight to the server, or inside
// a proxy's CONNECT tunnel, and the errors of either.
#include <gtest/gtest.h>

#include "query/tls_errors.h"
#include "query_harness.h"

namespace tolvanix::window {
namespace {

using testing::Harness;
using testing::kOk;

// The proxy's 200 answer to CONNECT. Tests feed it whole or in pieces to open the tunnel that TLS
// then runs inside.
const std::string kTunnelOpen = "HTTP/1.1 200 Connection established\r\n\r\n";

// Each test drives the Harness's form, socket, tray, timer and log directly: Start begins a query,
// and the socket's events are then played in the order a real connection raises them.
class HttpsQueryTest : public ::testing::Test, public Harness {
protected:
    // Turns the proxy on at proxy:3128 with a login. The defaults are the credentials whose Basic
    // header the CONNECT tests expect.
    void UseProxy(const std::string& user = "pu", const std::string& password = "pp") {
        form.UseProxyCheck.SetValue(1);
        form.ProxyAddressBox.SetText("proxy:3128");
        form.ProxyUserBox.SetText(user);
        form.ProxyPasswordBox.SetText(password);
    }
    // Checks what every failed query must leave behind. There is exactly one balloon, titled with
    // the code, and the outcome is Error with that code. The inputs are back on, the socket is
    // closed and the timer is stopped. Callers clear the balloons first, or the count check fails.
    void ExpectError(int code, const std::string& message) {
        ASSERT_EQ(tray.balloons.size(), 1u);
        EXPECT_EQ(tray.balloons[0].title, "Error " + std::to_string(code));
        EXPECT_EQ(tray.balloons[0].message, message);
        EXPECT_EQ(form.Outcome().kind, QueryOutcome::Kind::Error);
        EXPECT_EQ(form.Outcome().code, code);
        EXPECT_TRUE(InputsEnabled());
        EXPECT_TRUE(socket.closed);
        EXPECT_FALSE(timer.Running());
    }
};

// A direct https query connects to the named host on 443, and the socket sends nothing until it
// reports TLS up. It then sends the same HEAD a plain http query would, and judges the answer the
// same way. Log() returns the newest line first, and lines are numbered from 0 at Start.
TEST_F(HttpsQueryTest, TlsComesBeforeTheRequestAndTheAnswerIsJudgedAsEver) {
    Start("HTTPS://Server/dir/file.zip");
    ASSERT_EQ(socket.attempts.size(), 1u);
    EXPECT_EQ(socket.attempts[0].host, "Server");
    EXPECT_EQ(socket.attempts[0].port, 443);
    socket.Connected();
    EXPECT_TRUE(socket.sent.empty()) << "nothing before the handshake";
    ASSERT_EQ(socket.tlsStarts.size(), 1u);
    EXPECT_EQ(socket.tlsStarts[0].serverName, "Server");
    EXPECT_EQ(socket.tlsStarts[0].trustedCertificatesFile, "") << "the system's trust store";
    // The handshake finishing is what releases the HEAD; the request is built only after TLS is
    // up.
    socket.TlsUp();
    EXPECT_EQ(LastRequest(), "HEAD /dir/file.zip HTTP/1.1\r\nHost: Server\r\n\r\n");
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - file.zip");
    EXPECT_TRUE(InputsEnabled());
    EXPECT_EQ(Log(), (std::vector<std::string>{"4 - Получено: 55 байт",
                                               "3 - Посылаю запрос.... /dir/file.zip",
                                               "2 - Защищённое соединение установлено",
                                               "1 - Устанавливаю защищённое соединение с Server",
                                               "0 - Соединение [Server]"}));
}

// With a proxy, the socket connects to the proxy and not the site. The CONNECT names site:8443 and
// carries only the proxy login. The site login rides only in the HEAD sent inside the tunnel.
TEST_F(HttpsQueryTest, ThroughTheProxyATunnelCarriesTheProxyLoginAndTheRequestDoesNot) {
    UseProxy();
    form.SiteLoginCheck.SetValue(1);
    form.SiteUserBox.SetText("user");
    form.SitePasswordBox.SetText("pass");
    Start("https://site:8443/a.zip");
    ASSERT_EQ(socket.attempts.size(), 1u);
    EXPECT_EQ(socket.attempts[0].host, "proxy");
    EXPECT_EQ(socket.attempts[0].port, 3128);
    socket.Connected();
    EXPECT_EQ(LastRequest(),
              "CONNECT site:8443 HTTP/1.1\r\nHost: site:8443\r\n"
              "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
    EXPECT_TRUE(socket.tlsStarts.empty());
    // The tunnel's answer may come in pieces.
    socket.Arrive(kTunnelOpen.substr(0, 10));
    EXPECT_TRUE(socket.tlsStarts.empty());
    // TLS starts only once the tunnel answer's blank line has arrived. Its server name is the
    // site's host, not the proxy's. A sent count of 1 shows the HEAD is still held back.
    socket.Arrive(kTunnelOpen.substr(10));
    ASSERT_EQ(socket.tlsStarts.size(), 1u);
    EXPECT_EQ(socket.tlsStarts[0].serverName, "site");
    EXPECT_EQ(socket.sent.size(), 1u);
    socket.TlsUp();
    EXPECT_EQ(LastRequest(),
              "HEAD /a.zip HTTP/1.1\r\nHost: site:8443\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n");
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - a.zip");
    // The tunnel's 200 is consumed by the query and never reaches the answer box.
    EXPECT_EQ(form.AnswerBox.Text(), kOk) << "the server's answer, not the proxy's";
}

// A trailing dot stays in the address used to connect and in the Host header, but is stripped from
// the TLS server name.
TEST_F(HttpsQueryTest, AnAbsoluteNameIsLookedUpAsWrittenAndItsCertificateNameHasNoFinalDot) {
    Start("https://Files.Example.:8443/a.zip");
    ASSERT_EQ(socket.attempts.size(), 1u);
    EXPECT_EQ(socket.attempts[0].host, "Files.Example.");
    socket.Connected();
    ASSERT_EQ(socket.tlsStarts.size(), 1u);
    EXPECT_EQ(socket.tlsStarts[0].serverName, "Files.Example");
    socket.TlsUp();
    EXPECT_EQ(LastRequest(), "HEAD /a.zip HTTP/1.1\r\nHost: Files.Example.:8443\r\n\r\n");
}

// When the socket gives an empty text, the query shows its own message for the code; a non-empty
// text is shown as given. The balloons are cleared each round because ExpectError wants exactly
// one.
TEST_F(HttpsQueryTest, ACertificateFailureTellsWhatTheSocketFound) {
    for (const auto& [text, shown] : {std::pair<std::string, std::string>{"", "Certificate is for another name"},
                                      {"Certificate names no host", "Certificate names no host"}}) {
        SCOPED_TRACE(shown);
        tray.balloons.clear();
        Start("https://site/a");
        socket.Connected();
        socket.Fail(query::kErrorCertificateWrongName, text);
        ExpectError(query::kErrorCertificateWrongName, shown);
    }
}

// Every non-200 tunnel answer ends the query with its status, and an answer that is not HTTP ends
// it with code 0. No TLS starts, no second connection is tried, and the answer box shows the
// proxy's header.
TEST_F(HttpsQueryTest, AProxysRefusalOfTheTunnelEndsTheQueryWithItsStatus) {
    const struct {
        std::string answer;
        int code;
        const char* message;
    } cases[] = {
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n", 407,
         "Proxy Authentication Required"},
        // Refused: never asked again with a GET, as a server's 403 would be.
        {"HTTP/1.1 403 Forbidden\r\n\r\n", 403, "Forbidden"},
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", 502, "Bad Gateway"},
        {"HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n\r\n", 302, "Found"},
        {"SSH-2.0-OpenSSH\r\n\r\n", 0, "Not an HTTP answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        tray.balloons.clear();
        // Cleared so that the attempt and TLS counts below hold per case rather than across the
        // loop.
        socket.attempts.clear();
        socket.tlsStarts.clear();
        UseProxy();
        Start("https://site/a");
        Answer(c.answer);
        ExpectError(c.code, c.message);
        // Every case's answer already ends in a blank line, so this expected text is the answer
        // itself: the box holds the whole tunnel header.
        EXPECT_EQ(form.AnswerBox.Text(), c.answer.substr(0, c.answer.size() - 4) + "\r\n\r\n");
        EXPECT_TRUE(socket.tlsStarts.empty());
        EXPECT_EQ(socket.attempts.size(), 1u);
    }
}

// A close before the tunnel answer's header ends counts as a cut answer with code 0, and TLS never
// starts.
TEST_F(HttpsQueryTest, AProxyThatClosesTheTunnelsAnswerHalfWayIsAnError) {
    UseProxy();
    Start("https://site/a");
    Answer("HTTP/1.1 200 Conn");
    socket.PeerClose();
    ExpectError(0, "Connection closed in the middle of the answer");
    EXPECT_TRUE(socket.tlsStarts.empty());
}

// Each handshake code gets its own message, and "Error №" with the code as the newest log line. No
// request goes out, because the socket never reported TLS up.
TEST_F(HttpsQueryTest, HandshakeAndCertificateFailuresEndTheQueryLikeSocketErrors) {
    const std::pair<int, const char*> cases[] = {
        {12045, "Certificate not trusted"},
        {12038, "Certificate is for another name"},
        {12037, "Certificate expired or not yet valid"},
        {12157, "Secure connection failed"},
    };
    for (const auto& [code, message] : cases) {
        SCOPED_TRACE(code);
        tray.balloons.clear();
        Start("https://site/a");
        socket.Connected();
        socket.Fail(code);
        ExpectError(code, message);
        EXPECT_EQ(Log()[0], "2 - Error № " + std::to_string(code));
        EXPECT_TRUE(socket.sent.empty()) << "no request without TLS";
    }
}

// The query timer keeps running through the handshake, so its firing ends the query with 10060. A
// peer close during the handshake is reported as 12157, not as a closed connection.
TEST_F(HttpsQueryTest, AHandshakeEndsWithinTheQuerysTimeAndAPeerThatLeavesFailsIt) {
    Start("https://site/a");
    socket.Connected();
    timer.Fire();
    ExpectError(10060, "Connection timed out");

    tray.balloons.clear();
    Start("https://site/a");
    socket.Connected();
    socket.PeerClose();
    ExpectError(12157, "Secure connection failed");
}

TEST_F(HttpsQueryTest, RedirectsCrossSchemesAndTheSiteLoginStaysWithItsOrigin) {
    form.SiteLoginCheck.SetValue(1);
    form.SiteUserBox.SetText("user");
    form.SitePasswordBox.SetText("pass");
    Start("http://site/a");
    Answer("HTTP/1.1 301 Moved\r\nLocation: https://site/b\r\n\r\n");
    EXPECT_EQ(form.AddressBox.Text(), "https://site/b");
    EXPECT_EQ(socket.attempts.back().port, 443);
    socket.Connected();
    socket.TlsUp();
    EXPECT_EQ(LastRequest().find("Authorization"), std::string::npos)
        << "https://site is another origin than http://site";

    Start("https://site/a");
    socket.Connected();
    socket.TlsUp();
    EXPECT_NE(LastRequest().find("Authorization: Basic"), std::string::npos);
    socket.Arrive("HTTP/1.1 302 Found\r\nLocation: http://site/b\r\n\r\n");
    EXPECT_EQ(socket.attempts.back().port, 80);
    const auto tlsBefore = socket.tlsStarts.size();
    socket.Connected();
    EXPECT_EQ(socket.tlsStarts.size(), tlsBefore) << "plain http after the redirect";
    EXPECT_EQ(LastRequest(), "HEAD /b HTTP/1.1\r\nHost: site\r\n\r\n");
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - b");
}

// A HEAD refused with 405 leads to the ranged GET on a new proxy connection. That connection needs
// a fresh CONNECT to site:443 and a new handshake before the GET goes out. The 206's total of 2048
// shows as 2 KB.
TEST_F(HttpsQueryTest, TheRangedGetTakesTheSameSecureRoad) {
    UseProxy();
    Start("https://site/dl");
    Answer(kTunnelOpen);
    socket.TlsUp();
    socket.Arrive("HTTP/1.1 405 Method Not Allowed\r\n\r\n");
    ASSERT_EQ(socket.attempts.size(), 2u);
    socket.Connected();
    EXPECT_EQ(LastRequest().rfind("CONNECT site:443 HTTP/1.1\r\n", 0), 0u);
    socket.Arrive(kTunnelOpen);
    socket.TlsUp();
    EXPECT_EQ(LastRequest().rfind("GET /dl HTTP/1.1\r\n", 0), 0u);
    socket.Arrive("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/2048\r\n\r\n");
    EXPECT_EQ(form.ResultLine.Text(), "2 KB - dl");

    // A tunnel refused for the GET leaves the HEAD's answer standing.
    tray.balloons.clear();
    Start("https://site/dl");
    Answer(kTunnelOpen);
    socket.TlsUp();
    socket.Arrive("HTTP/1.1 405 Method Not Allowed\r\n\r\n");
    // This 503 answers the GET's CONNECT; the error reported is still the HEAD's 405.
    Answer("HTTP/1.1 503 Service Unavailable\r\n\r\n");
    ExpectError(405, "Method Not Allowed");
}

}  // namespace
}  // namespace tolvanix::window
