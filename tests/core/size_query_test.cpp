// The size query on its own, without a window: what it is given, what it
// tells its listener, and the outcome it ends with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "query/size_query.h"
#include "query/socket_errors.h"

namespace tolvanix::query {
namespace {

using testing::FakeClock;
using testing::FakeLocale;
using testing::FakeSocket;
using testing::FakeTimer;
using testing::Utf8Codec;

const std::string kOk = "HTTP/1.1 200 OK\r\nServer: t\r\nContent-Length: 1572864\r\n\r\n";

class SizeQueryTest : public ::testing::Test, private SizeQueryListener {
protected:
    void QueryLog(const std::string& line) override { log.push_back(line); }
    void QueryAnswer(std::string_view answer) override { answers.emplace_back(answer); }
    void QueryAddressChanged(const std::string& address) override { addresses.push_back(address); }
    void QueryEnded(const SizeQueryOutcome& outcome) override { endings.push_back(outcome); }

    void Start(const std::string& address) {
        SizeQueryInput input;
        input.address = address;
        Start(input);
    }
    void Start(SizeQueryInput input) { query.Start(std::move(input)); }
    const SizeQueryOutcome& Ended() {
        EXPECT_EQ(endings.size(), 1u);
        EXPECT_FALSE(query.Running());
        EXPECT_FALSE(timer.Running());
        EXPECT_TRUE(socket.IsClosed());
        return endings.back();
    }
    std::string LastRequest() const { return socket.sent.empty() ? "" : socket.sent.back(); }

    FakeSocket socket;
    FakeTimer timer;
    FakeClock clock;
    FakeLocale locale;
    Utf8Codec codec;
    std::vector<std::string> log, answers, addresses;
    std::vector<SizeQueryOutcome> endings;
    SizeQuery query{{socket, timer, clock, locale, codec}, *this};
};

TEST_F(SizeQueryTest, ASizedAnswerTellsEverythingTheResultNeeds) {
    SizeQueryInput input;
    input.address = "HTTPS://Server/dir/file.zip";
    input.trustedCertificatesFile = "/etc/test-ca.pem";
    Start(input);
    EXPECT_TRUE(query.Running());
    EXPECT_TRUE(timer.Running());
    socket.Connected();
    ASSERT_EQ(socket.tlsStarts.size(), 1u);
    EXPECT_EQ(socket.tlsStarts[0].serverName, "Server");
    EXPECT_EQ(socket.tlsStarts[0].trustedCertificatesFile, "/etc/test-ca.pem");
    socket.TlsUp();
    clock.now += 250;
    socket.Arrive(kOk);

    const SizeQueryOutcome& outcome = Ended();
    EXPECT_EQ(outcome.kind, SizeQueryOutcome::Kind::Sized);
    EXPECT_EQ(outcome.bytes, 1572864);
    EXPECT_EQ(outcome.sizeText, "1.5 MB");
    EXPECT_EQ(outcome.fileName, "file.zip");
    EXPECT_EQ(ResultLineText(outcome), "1.5 MB - file.zip");
    EXPECT_EQ(outcome.status, 200);
    EXPECT_EQ(outcome.method, "HEAD");
    EXPECT_EQ(outcome.finalAddress, "https://Server/dir/file.zip");
    EXPECT_EQ(outcome.responseMs, 250);
    EXPECT_EQ(answers, std::vector<std::string>{kOk});
    EXPECT_TRUE(addresses.empty());
    // Raw steps: numbering them is the shower's business.
    EXPECT_EQ(log, (std::vector<std::string>{"Соединение [Server]",
                                             "Устанавливаю защищённое соединение с Server",
                                             "Защищённое соединение установлено",
                                             "Посылаю запрос.... /dir/file.zip",
                                             "Получено: 55 байт"}));
}

TEST_F(SizeQueryTest, ItSendsOnlyTheLoginsItIsGiven) {
    // No proxy login: neither the tunnel nor the request carries one.
    SizeQueryInput input;
    input.address = "https://[::1]/a";
    input.proxy = "proxy:3128";
    Start(input);
    socket.Connected();
    EXPECT_EQ(LastRequest(), "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n\r\n");
    socket.Arrive("HTTP/1.1 200 Connection established\r\n\r\n");
    ASSERT_EQ(socket.tlsStarts.size(), 1u);
    EXPECT_EQ(socket.tlsStarts[0].serverName, "::1");
    socket.TlsUp();
    EXPECT_EQ(LastRequest(), "HEAD /a HTTP/1.1\r\nHost: [::1]\r\n\r\n");

    input.address = "http://site/a";
    input.proxyLogin = Login{"pu", "pp"};
    input.siteLogin = Login{"user", "pass"};
    Start(input);
    socket.Connected();
    EXPECT_EQ(LastRequest(),
              "HEAD http://site/a HTTP/1.1\r\nHost: site\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
              "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
}

TEST_F(SizeQueryTest, RedirectsMoveTheAddressAndAFallBackToTheHeadMovesItBack) {
    Start("http://server/a");
    socket.Connected();
    socket.Arrive("HTTP/1.1 301 Moved\r\nLocation: /b\r\n\r\n");
    EXPECT_EQ(addresses, std::vector<std::string>{"http://server/b"});
    socket.Connected();
    // HEAD gives no size; the ranged GET is redirected and then tells nothing.
    socket.Arrive("HTTP/1.1 200 OK\r\n\r\n");
    socket.Connected();
    socket.Arrive("HTTP/1.1 302 Found\r\nLocation: /c\r\n\r\n");
    socket.Connected();
    socket.Arrive("HTTP/1.1 200 OK\r\n\r\n");

    EXPECT_EQ(addresses,
              (std::vector<std::string>{"http://server/b", "http://server/c", "http://server/b"}));
    const SizeQueryOutcome& outcome = Ended();
    EXPECT_EQ(outcome.kind, SizeQueryOutcome::Kind::Sized);
    EXPECT_EQ(outcome.bytes, std::nullopt);
    EXPECT_EQ(outcome.sizeText, "размер неизвестен");
    EXPECT_EQ(outcome.method, "HEAD");
    EXPECT_EQ(outcome.finalAddress, "http://server/b");
    EXPECT_EQ(outcome.fileName, "b");
    EXPECT_EQ(answers.back(), "HTTP/1.1 200 OK\r\n\r\n");
}

TEST_F(SizeQueryTest, EveryOtherEndingSaysWhyOnce) {
    const struct {
        const char* address;
        std::string answer;  // empty: nothing is asked
        SizeQueryOutcome::Kind kind;
        int code;
        const char* message;
        int status;
        const char* finalAddress;
    } cases[] = {
        {"http://server/missing.zip", "HTTP/1.1 404 Not Found\r\n\r\n",
         SizeQueryOutcome::Kind::Failed, 404, "Not Found", 404, "http://server/missing.zip"},
        {"http://server/a", "HTTP/1.1 299 Odd\x1b[2J\r\n\r\n",
         SizeQueryOutcome::Kind::EndedWithoutSize, 299, "Odd\\x1b[2J", 299, "http://server/a"},
        {"http://server/a", "garbage\r\n\r\n", SizeQueryOutcome::Kind::Failed, 0,
         "Not an HTTP answer", 0, "http://server/a"},
        {"ftp://server/a b", "", SizeQueryOutcome::Kind::EndedWithoutSize, 0,
         "Неверный адрес: поддерживаются только адреса http:// и https://", 0, "ftp://server/a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + (" " + c.answer));
        endings.clear();
        Start(c.address);
        if (!c.answer.empty()) {
            socket.Connected();
            socket.Arrive(c.answer);
        }
        const SizeQueryOutcome& outcome = Ended();
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.finalAddress, c.finalAddress);
        EXPECT_TRUE(outcome.sizeText.empty());
    }
}

TEST_F(SizeQueryTest, TheTimeLimitEndsItAndAnAbandonedQuerySaysNothing) {
    SizeQueryInput input;
    input.address = "http://server/a";
    input.timeoutMs = 5000;
    Start(input);
    EXPECT_EQ(timer.interval, 5000);
    timer.Fire();
    EXPECT_EQ(Ended().code, kErrorTimedOut);

    endings.clear();
    Start("http://server/a");
    socket.Connected();
    query.Abandon();
    EXPECT_FALSE(query.Running());
    EXPECT_FALSE(timer.Running());
    EXPECT_TRUE(socket.IsClosed());
    EXPECT_TRUE(endings.empty());
}

}  // namespace
}  // namespace tolvanix::query
