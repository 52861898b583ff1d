// A redirect to the same scheme, host and port asks on the connection the
// HEAD's answer kept open, as it said; anything else, or a server that
// closed it, gets a new connection.
#include <gtest/gtest.h>

#include "query_harness.h"

namespace tolvanix::window {
namespace {

using testing::Harness;
using testing::kOk;

// A redirect from a server that keeps its connection, as nginx says it.
std::string Redirect(const std::string& location,
                     const std::string& connection = "Connection: keep-alive\r\n") {
    // Builds a 302 header ending in a blank line. The default connection line asks to keep the
    // connection; callers pass another line, or an empty string, to test when it is not kept.
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n" + connection + "\r\n";
}

class KeptConnectionTest : public ::testing::Test, public Harness {};

TEST_F(KeptConnectionTest, SameOriginRedirectsOverHttpsCostOneConnectionAndOneHandshake) {
    Start("https://site/a");
    socket.Connected();
    socket.TlsUp();
    socket.Arrive(Redirect("/b"));
    socket.Arrive(Redirect("HTTPS://SITE/c"));
    socket.Arrive(Redirect("/d.zip"));
    EXPECT_EQ(LastRequest(), "HEAD /d.zip HTTP/1.1\r\nHost: SITE\r\n\r\n");
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - d.zip");
    EXPECT_EQ(socket.attempts.size(), 1u);
    EXPECT_EQ(socket.tlsStarts.size(), 1u);
    EXPECT_EQ(socket.sent.size(), 4u);
    EXPECT_EQ(Log()[1], "15 - Посылаю запрос.... /d.zip");
    EXPECT_EQ(Log()[2], "14 - Соединение [site] уже открыто");
    // Not kept past the query.
    EXPECT_TRUE(socket.closed);
    EXPECT_TRUE(InputsEnabled());
}

// Through a proxy, the kept connection is the tunnel itself. The next hop to the same server goes
// inside it with no new CONNECT and no new handshake.
TEST_F(KeptConnectionTest, ThroughTheProxyTheTunnelServesTheNextHopToItsServer) {
    form.UseProxyCheck.SetValue(1);
    form.ProxyAddressBox.SetText("proxy:3128");
    Start("https://site/a");
    socket.Connected();
    socket.Arrive("HTTP/1.1 200 Connection established\r\n\r\n");
    socket.TlsUp();
    socket.Arrive(Redirect("/b.zip"));
    EXPECT_EQ(LastRequest(), "HEAD /b.zip HTTP/1.1\r\nHost: site\r\n\r\n");
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - b.zip");
    EXPECT_EQ(socket.attempts.size(), 1u);
    EXPECT_EQ(socket.tlsStarts.size(), 1u);
}

// Each case must cost a second connection, and the newest log line is then a fresh connect rather
// than the reuse note. The causes covered are: a change of scheme, host or port; a close token
// among other Connection tokens, matched without case; no Connection field; HTTP/1.0; bytes after
// a HEAD's header; and a socket already closed when the answer came.
TEST_F(KeptConnectionTest, AnotherOriginOrAnAnswerThatEndsItsConnectionGetsANewOne) {
    const struct {
        const char* why;
        std::string start, answer;
        bool closedWithTheAnswer = false;
    } cases[] = {
        {"another scheme", "http://site/a", Redirect("https://site/b")},
        {"another host", "http://site/a", Redirect("http://other/b")},
        {"another port", "http://site/a", Redirect("http://site:81/b")},
        {"Connection: close", "http://site/a", Redirect("/b", "Connection: keep-alive, Close\r\n")},
        // HTTP/1.1's default, which not every server that leaves it unsaid
        // honours: one request a connection, the next left unanswered.
        {"no Connection field", "http://site/a", Redirect("/b", "")},
        {"HTTP/1.0", "http://site/a",
         "HTTP/1.0 302 Found\r\nLocation: /b\r\nConnection: keep-alive\r\n\r\n"},
        {"a body after a HEAD's answer", "http://site/a", Redirect("/b") + "<html>"},
        {"closed with its answer", "http://site/a", Redirect("/b"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        socket.attempts.clear();
        Start(c.start);
        socket.Connected();
        // Marking the socket closed before the answer arrives means the answer is read on a
        // connection the server has already ended.
        if (c.closedWithTheAnswer) socket.closed = true;
        socket.Arrive(c.answer);
        ASSERT_EQ(socket.attempts.size(), 2u);
        EXPECT_NE(Log()[0].find("Соединение ["), std::string::npos);
        EXPECT_EQ(Log()[0].find("уже открыто"), std::string::npos);
        socket.Connected();
        // Only an https target needs TLS up before the HEAD is sent.
        if (form.AddressBox.Text().rfind("https", 0) == 0) socket.TlsUp();
        socket.Arrive(kOk);
        EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - b");
    }
}

// A kept connection that dies before its next answer, by close or by reset, is replaced once, with
// a log note and no balloon. A failure on the replacement belongs to the query: one balloon, and
// no third attempt.
TEST_F(KeptConnectionTest, AKeptConnectionTheServerClosedMeanwhileIsReplacedOnce) {
    const struct {
        const char* how;
        void (*end)(testing::FakeSocket&);
    } cases[] = {
        {"closed", [](testing::FakeSocket& s) { s.PeerClose(); }},
        {"reset", [](testing::FakeSocket& s) { s.Fail(10054); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        socket.attempts.clear();
        Start("http://site/a");
        Answer(Redirect("/b.zip"));
        ASSERT_EQ(socket.attempts.size(), 1u);
        c.end(socket);
        EXPECT_EQ(Log()[1], "6 - Сервер закрыл открытое соединение: соединяюсь заново");
        EXPECT_EQ(Log()[0], "7 - Соединение [site]");
        ASSERT_EQ(socket.attempts.size(), 2u);
        EXPECT_TRUE(tray.balloons.empty());
        // The new connection is a hop's own: its failure is the query's.
        socket.Connected();
        EXPECT_EQ(LastRequest(), "HEAD /b.zip HTTP/1.1\r\nHost: site\r\n\r\n");
        c.end(socket);
        ASSERT_EQ(tray.balloons.size(), 1u);
        EXPECT_EQ(socket.attempts.size(), 2u);
        EXPECT_TRUE(InputsEnabled());
        tray.balloons.clear();
    }
}

// Bytes of the next answer had already arrived, so the close is a cut answer rather than a stale
// connection, and no new connection is tried.
TEST_F(KeptConnectionTest, AnAnswerCutShortOnAKeptConnectionIsNotAskedAgain) {
    Start("http://site/a");
    Answer(Redirect("/b.zip"));
    socket.Arrive("HTTP/1.1 200 OK\r\nContent-Le");
    socket.PeerClose();
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].message, "Connection closed in the middle of the answer");
    EXPECT_EQ(socket.attempts.size(), 1u);
}

// The GET that follows a 405 opens a new connection even though the HEAD's answer asked to keep
// its own.
TEST_F(KeptConnectionTest, TheRangedGetAsksOnANewConnection) {
    Start("http://site/a.zip");
    Answer("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n"
           "Connection: keep-alive\r\n\r\n");
    ASSERT_EQ(socket.attempts.size(), 2u);
    socket.Connected();
    EXPECT_EQ(LastRequest().rfind("GET /a.zip HTTP/1.1\r\n", 0), 0u);
}

}  // namespace
}  // namespace tolvanix::window
