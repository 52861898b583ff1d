/*
 * Runs plain-http queries through the window end to end. Start takes the address, the fake
 * socket's events drive the request, and the answer's header is judged once it is complete. The
 * outcome then appears in the result line, answer box, log and tray balloon. The tests cover
 * redirects with their limit and login rules, and the ranged GET used when a HEAD cannot give the
 * size. They also cover a time-out counted from Start, and how server text and bytes are shown.
 * Every ending re-enables the inputs, closes the socket and stops the timer. A last test checks
 * that a ListBoxViewState catching up on a ListBox reproduces its items.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "query_harness.h"

namespace tolvanix::window {
namespace {

using testing::Harness;
using testing::kOk;

class QueryTest : public ::testing::Test, public Harness {};

// The balloon's timeout comes from the BalloonTimeList selection. The address box and button stay
// disabled while the query runs.
TEST_F(QueryTest, DirectQueryShowsSizeFileNameAndBalloon) {
    form.BalloonTimeList.Select("4000");
    Start("http://server/dir/file.zip");
    EXPECT_FALSE(form.GetSizeButton.Enabled());
    EXPECT_FALSE(form.AddressBox.Enabled());
    socket.Connected();
    EXPECT_EQ(LastRequest(), "HEAD /dir/file.zip HTTP/1.1\r\nHost: server\r\n\r\n");
    // Moving the fake clock by 250 between the request and the answer gives the 250ms the balloon
    // reports as response time.
    clock.now += 250;
    socket.Arrive(kOk);

    EXPECT_EQ(Log(), (std::vector<std::string>{"2 - Получено: 55 байт",
                                               "1 - Посылаю запрос.... /dir/file.zip",
                                               "0 - Соединение [server]"}));
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - file.zip");
    EXPECT_EQ(form.ResultLine.ForeColor(), Color::Rgb(255, 0, 0));
    EXPECT_EQ(form.AnswerBox.Text(), kOk);
    EXPECT_TRUE(InputsEnabled());
    EXPECT_TRUE(socket.closed);
    EXPECT_FALSE(timer.Running());
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].icon, BalloonIcon::Info);
    EXPECT_EQ(tray.balloons[0].title, "file.zip");
    EXPECT_EQ(tray.balloons[0].message,
              "1.5 MB - file.zip\r\nResponse time: 250ms\r\n--------------------------------"
              "\r\nRIGHT CLICK TO DOWNLOAD");
    EXPECT_EQ(tray.balloons[0].timeoutMs, 4000);
    EXPECT_EQ(form.Outcome().kind, QueryOutcome::Kind::Result);
}

// Fed one byte at a time, kOk raises no balloon until its last byte ends the header, and then
// exactly one. Partial headers are buffered and judged only once.
TEST_F(QueryTest, AnswerInPiecesIsJudgedOnceWhenItsHeaderEnds) {
    Start("http://server/a.bin");
    socket.Connected();
    for (char c : kOk) {
        EXPECT_TRUE(tray.balloons.empty());
        socket.Arrive(std::string(1, c));
    }
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - a.bin");
    EXPECT_EQ(tray.balloons.size(), 1u);
}

// A new Start resets the result line's colour and clears the log down to the new connect line. The
// previous result text stays until a new result replaces it.
TEST_F(QueryTest, StartResetsTheResultColourButKeepsItsText) {
    Start("http://server/a");
    Answer(kOk);
    Start("http://server/b");
    EXPECT_EQ(form.ResultLine.ForeColor(), Color::System(system_color::ButtonText));
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - a");
    EXPECT_EQ(Log(), std::vector<std::string>{"0 - Соединение [server]"});
}

// "12, 13" is not a usable length, so the ranged GET is tried.
TEST_F(QueryTest, SizeUnknownWithoutAUsableContentLength) {
    Start("http://server/f.iso");
    Answer("HTTP/1.1 200 OK\r\nContent-Length: 12, 13\r\n\r\n");
    // The ranged GET tells nothing either: the HEAD's answer stands.
    Answer("HTTP/1.1 200 OK\r\n\r\n");
    // When the GET gives nothing either, the result line reports the size as unknown, and the
    // outcome keeps HEAD as its method.
    EXPECT_EQ(form.ResultLine.Text(), "размер неизвестен - f.iso");
    EXPECT_EQ(form.AnswerBox.Text(), "HTTP/1.1 200 OK\r\nContent-Length: 12, 13\r\n\r\n");
    EXPECT_EQ(form.Outcome().method, "HEAD");
    EXPECT_TRUE(InputsEnabled());
}

// With nothing selected in BalloonTimeList, the balloon lasts 3000 ms.
TEST_F(QueryTest, ResultBalloonUsesThreeSecondsWithoutASelection) {
    Start("http://server/a");
    Answer(kOk);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].timeoutMs, 3000);
}

// An error status raises a warning balloon titled with the code. Its message is the reason phrase
// with the trailing spaces trimmed. The result line keeps its earlier text.
TEST_F(QueryTest, ErrorStatusShowsItsReasonAndKeepsTheResultLine) {
    form.ResultLine.SetText("earlier");
    Start("http://server/missing");
    Answer("HTTP/1.1 404 Not Found  \r\nContent-Length: 10\r\n\r\n");
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].icon, BalloonIcon::Warning);
    EXPECT_EQ(tray.balloons[0].title, "Error 404");
    EXPECT_EQ(tray.balloons[0].message, "Not Found");
    EXPECT_EQ(tray.balloons[0].timeoutMs, 3000);
    EXPECT_EQ(form.ResultLine.Text(), "earlier");
    EXPECT_EQ(form.AnswerBox.Text(), "HTTP/1.1 404 Not Found  \r\nContent-Length: 10\r\n\r\n");
    EXPECT_TRUE(InputsEnabled());
    EXPECT_TRUE(socket.closed);
}

// Each case gets a fresh Harness, so no state leaks between cases. lastLog is checked against the
// newest log line. Address errors, proxy errors, a socket that refuses to start, and an unlisted
// status end without a balloon. The other endings get one titled with the socket's code, or 0
// where no socket code applies.
TEST_F(QueryTest, EveryEndingReenablesTheInputsAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(Harness&)> run;
        int balloonCode;  // -1: no balloon
        const char* lastLog;
    };
    const Case cases[] = {
        {"empty address", [](Harness& t) { t.Start("  "); }, -1,
         "0 - Неверный адрес: пустой адрес"},
        {"control character", [](Harness& t) { t.Start("http://s/a\nb"); }, -1,
         "0 - Неверный адрес: в адресе есть управляющие символы"},
        {"bad proxy",
         [](Harness& t) {
             t.form.UseProxyCheck.SetValue(1);
             t.form.ProxyAddressBox.SetText("proxy");
             t.Start("http://s/a");
         },
         -1, "0 - Неверный адрес прокси: \"proxy\" (нужно имя:порт)"},
        {"socket refuses to start",
         [](Harness& t) {
             t.socket.acceptConnect = false;
             t.Start("http://s/a");
         },
         -1, "0 - Не удалось начать соединение"},
        {"unlisted status",
         [](Harness& t) {
             t.Start("http://s/a");
             t.Answer("HTTP/1.1 304 Not Modified\r\n\r\n");
         },
         -1, "3 - Ответ 304: размер не сообщается"},
        {"closed before any byte",
         [](Harness& t) {
             t.Start("http://s/a");
             t.socket.Connected();
             t.socket.PeerClose();
         },
         0, "2 - Сервер закрыл соединение, не ответив"},
        {"not http",
         [](Harness& t) {
             t.Start("http://s/a");
             t.Answer("<html>hello</html>");
         },
         0, "3 - Ответ сервера не похож на HTTP"},
        {"header too large",
         [](Harness& t) {
             t.Start("http://s/a");
             t.socket.Connected();
             // 70000 bytes with no header end pass the 64 KB header limit before any blank line
             // arrives.
             t.socket.Arrive("HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a'));
         },
         0, "3 - Заголовок ответа длиннее 64 КБ"},
        {"connection refused",
         [](Harness& t) {
             t.Start("http://s/a");
             t.socket.Fail(10061);
         },
         10061, "1 - Error № 10061"},
        {"time-out",
         [](Harness& t) {
             t.Start("http://s/a");
             t.socket.Connected();
             // The header is still unfinished when the timer fires.
             t.socket.Arrive("HTTP/1.1 200 OK\r\n");
             t.timer.Fire();
         },
         10060, "3 - Error № 10060"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness t;  // a fresh window each time
        c.run(t);
        EXPECT_TRUE(t.InputsEnabled());
        EXPECT_TRUE(t.socket.closed);
        EXPECT_FALSE(t.timer.Running());
        // Stops the case before front() is called on an empty log.
        ASSERT_FALSE(t.Log().empty());
        EXPECT_EQ(t.Log().front(), c.lastLog);
        if (c.balloonCode < 0) {
            EXPECT_TRUE(t.tray.balloons.empty());
        } else {
            ASSERT_EQ(t.tray.balloons.size(), 1u);
            EXPECT_EQ(t.tray.balloons[0].title, "Error " + std::to_string(c.balloonCode));
        }
    }
}

TEST_F(QueryTest, SocketErrorUsesTheSocketsDescription) {
    Start("http://nowhere/a");
    socket.Fail(11001);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].title, "Error 11001");
    // The balloon's message is the socket's description of the code.
    EXPECT_EQ(tray.balloons[0].message, "Host not found");
}

// The 30000 ms timer starts with Start and is not restarted by a redirect's new connection. A
// whole redirect chain therefore shares one 30 s budget.
TEST_F(QueryTest, TimeOutCountsFromTheStartOfTheWholeQuery) {
    Start("http://s/a");
    EXPECT_EQ(timer.interval, 30000);
    socket.Connected();
    socket.Arrive("HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\n");
    EXPECT_TRUE(timer.Running());  // a redirect does not start a new 30 s
    EXPECT_EQ(timer.interval, 30000);
    timer.Fire();
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].message, "Connection timed out");
}

// The connecting balloon shows before the address is checked, so even an empty address gets its
// 1000 ms balloon.
TEST_F(QueryTest, ConnectingBalloonShowsWhenAskedEvenIfTheAddressIsRefused) {
    form.ConnectingMessageCheck.SetValue(1);
    Start("");
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].message, "Соединение с сервером");
    EXPECT_EQ(tray.balloons[0].title, "Пожалуста подождите...");
    EXPECT_EQ(tray.balloons[0].timeoutMs, 1000);
}

// All five redirect statuses are followed. A relative Location resolves against the current
// directory, and its space is percent-encoded in the address and the request. The result line
// shows the decoded name. The inputs stay off until the hop that follows ends the query.
TEST_F(QueryTest, FollowsEveryKindOfRedirect) {
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        Start("http://server/dir/old.zip");
        Answer("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: new file.zip\r\n\r\n");
        EXPECT_EQ(form.AddressBox.Text(), "http://server/dir/new%20file.zip");
        EXPECT_FALSE(InputsEnabled());
        EXPECT_EQ(Log()[0], "4 - Соединение [server]");
        EXPECT_EQ(Log()[1], "3 - Переадресация...");
        Answer(kOk);
        EXPECT_EQ(LastRequest(), "HEAD /dir/new%20file.zip HTTP/1.1\r\nHost: server\r\n\r\n");
        EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - new file.zip");
        EXPECT_TRUE(InputsEnabled());
    }
}

// Redirects keep the proxy route: the second attempt also goes to proxy:3128. The HEAD names the
// absolute address and carries the proxy login.
TEST_F(QueryTest, RedirectKeepsTheProxyRouteAndItsLogin) {
    form.UseProxyCheck.SetValue(1);
    form.ProxyAddressBox.SetText("proxy:3128");
    form.ProxyUserBox.SetText("pu");
    form.ProxyPasswordBox.SetText("pp");
    Start("http://one/a");
    Answer("HTTP/1.1 302 Found\r\nLocation: http://two:81/b\r\n\r\n");
    socket.Connected();
    ASSERT_EQ(socket.attempts.size(), 2u);
    EXPECT_EQ(socket.attempts[1].host, "proxy");
    EXPECT_EQ(socket.attempts[1].port, 3128);
    EXPECT_EQ(LastRequest(),
              "HEAD http://two:81/b HTTP/1.1\r\nHost: two:81\r\n"
              "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
}

TEST_F(QueryTest, SiteLoginGoesOnlyToTheSiteAskedFor) {
    form.SiteLoginCheck.SetValue(1);
    form.SiteUserBox.SetText("user");
    form.SitePasswordBox.SetText("pass");
    Start("http://site/a");
    socket.Connected();
    EXPECT_NE(LastRequest().find("Authorization: Basic dXNlcjpwYXNz"), std::string::npos);
    socket.Arrive("HTTP/1.1 302 Found\r\nLocation: /same-site\r\n\r\n");
    socket.Connected();
    EXPECT_NE(LastRequest().find("Authorization: Basic"), std::string::npos);
    socket.Arrive("HTTP/1.1 302 Found\r\nLocation: http://elsewhere/x\r\n\r\n");
    socket.Connected();
    EXPECT_EQ(LastRequest().find("Authorization"), std::string::npos);
    socket.Arrive("HTTP/1.1 302 Found\r\nLocation: http://SITE:80/back\r\n\r\n");
    socket.Connected();
    EXPECT_NE(LastRequest().find("Authorization: Basic"), std::string::npos);
}

// Unfollowable redirects end with an error. The address box keeps the address that was asked for,
// not the one the redirect named.
TEST_F(QueryTest, RedirectsEndWithAnErrorWhenTheyCannotBeFollowed) {
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.1 302 Found\r\n\r\n", "Redirect without a Location"},
        {"HTTP/1.1 301 Moved\r\nLocation: ftp://s/a\r\n\r\n",
         "Redirect to an unsupported address: ftp://s/a"},
        {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n",
         "Redirect to an unsupported address: file:///etc/passwd"},
        {"HTTP/1.1 302 Found\r\nLocation: http://bad:port/\r\n\r\n",
         "Invalid redirect address: http://bad:port/"},
    };
    for (const auto& [answer, message] : cases) {
        SCOPED_TRACE(answer);
        tray.balloons.clear();
        Start("http://s/a");
        Answer(answer);
        ASSERT_EQ(tray.balloons.size(), 1u);
        EXPECT_EQ(tray.balloons[0].message, message);
        // Characters 9 to 11 of each answer are its three-digit status, which titles the balloon.
        EXPECT_EQ(tray.balloons[0].title, "Error " + answer.substr(9, 3));
        EXPECT_TRUE(InputsEnabled());
        EXPECT_EQ(form.AddressBox.Text(), "http://s/a");
    }
}

// Twenty redirects cost 21 connections in all. The redirect that would be the 21st is refused
// without connecting.
TEST_F(QueryTest, TwentyRedirectsAreFollowedAndTheNextIsAnError) {
    Start("http://s/0");
    for (int i = 1; i <= 20; ++i)
        Answer("HTTP/1.1 302 Found\r\nLocation: /" + std::to_string(i) + "\r\n\r\n");
    EXPECT_EQ(socket.attempts.size(), 21u);
    EXPECT_TRUE(tray.balloons.empty());
    Answer("HTTP/1.1 302 Found\r\nLocation: /21\r\n\r\n");
    EXPECT_EQ(socket.attempts.size(), 21u);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].message, "Too many redirects (more than 20)");
    EXPECT_TRUE(InputsEnabled());
}

// Starting while a query is in flight closes that query's socket first. The log then holds only
// the new query's connect line.
TEST_F(QueryTest, ANewQueryAbandonsTheOneInFlight) {
    Start("http://first/a");
    socket.Connected();
    const int closesBefore = socket.closeCount;
    Start("http://second/b");
    EXPECT_GT(socket.closeCount, closesBefore);
    ASSERT_EQ(socket.attempts.size(), 2u);
    EXPECT_EQ(socket.attempts[1].host, "second");
    EXPECT_EQ(Log(), std::vector<std::string>{"0 - Соединение [second]"});
    socket.Connected();
    EXPECT_EQ(LastRequest(), "HEAD /b HTTP/1.1\r\nHost: second\r\n\r\n");
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - b");
}

// After a 404, the next query's close with no bytes is judged on its own: nothing of the earlier
// answer is reused.
TEST_F(QueryTest, ANewQueryNeverJudgesThePreviousAnswer) {
    Start("http://s/a");
    Answer("HTTP/1.1 404 Not Found\r\n\r\n");
    tray.balloons.clear();
    Start("http://s/b");
    socket.Connected();
    socket.PeerClose();
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].message, "Connection closed without an answer");
}

// Once the outcome is set, later closes, resets and timer firings add no balloon.
TEST_F(QueryTest, EventsAfterTheQueryEndedAreIgnored) {
    Start("http://s/a");
    Answer(kOk);
    socket.PeerClose();
    socket.Fail(10054);
    timer.Fire();
    EXPECT_EQ(tray.balloons.size(), 1u);
}

// The request is built from the address taken at Start; later edits to the box do not change it.
TEST_F(QueryTest, RequestUsesTheQuerysAddressNotTheBoxesLatestText) {
    Start("http://server/a.zip");
    form.AddressBox.SetText("http://other/b.zip");  // the clipboard watcher may do this
    socket.Connected();
    EXPECT_EQ(LastRequest(), "HEAD /a.zip HTTP/1.1\r\nHost: server\r\n\r\n");
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - a.zip");
}

// A 1xx interim answer is skipped, and the header that follows it is the one judged.
TEST_F(QueryTest, InterimAnswersAreSkipped) {
    Start("http://s/a");
    socket.Connected();
    socket.Arrive("HTTP/1.1 100 Continue\r\n\r\n");
    EXPECT_TRUE(tray.balloons.empty());
    socket.Arrive(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - a");
}

// A close before the header's blank line is an error with code 0, even when a whole Content-Length
// line had already arrived.
TEST_F(QueryTest, AnAnswerCutShortInsideItsHeaderIsAnError) {
    // The close may have cut a Content-Length in two: no size is trusted.
    for (const char* cut : {"HTTP/1.0 200 OK\r\nContent-Length: 2048\r\n", "HTTP/1.1 200 OK\r\nContent-Le"}) {
        SCOPED_TRACE(cut);
        tray.balloons.clear();
        Start("http://s/a");
        socket.Connected();
        socket.Arrive(cut);
        EXPECT_TRUE(tray.balloons.empty());
        socket.PeerClose();
        EXPECT_EQ(form.Outcome().kind, QueryOutcome::Kind::Error);
        EXPECT_EQ(form.Outcome().message, "Connection closed in the middle of the answer");
        EXPECT_EQ(Log().front(), "3 - Сервер оборвал ответ, не закончив заголовок");
        ASSERT_EQ(tray.balloons.size(), 1u);
        EXPECT_EQ(tray.balloons[0].title, "Error 0");
        EXPECT_TRUE(InputsEnabled());
    }
}

TEST_F(QueryTest, TextFromTheServerIsShownWithItsControlCharactersVisible) {
    Start("http://server/a");
    Answer("HTTP/1.1 302 Found\r\nLocation: ftp://h/\x1b]0;owned\x07\xC2\x9B" "2J\r\n\r\n");
    const std::string shown = "ftp://h/\\x1b]0;owned\\x07\\u009b2J";
    EXPECT_EQ(form.Outcome().message, "Invalid redirect address: " + shown);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].message, "Invalid redirect address: " + shown);
    EXPECT_EQ(Log().front(), "3 - Неверный адрес переадресации: " + shown);

    // A file name whose escapes decode to control characters keeps its escapes.
    Start("http://server/%1B%5D0%3Bx%07.zip");
    Answer(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - %1B%5D0%3Bx%07.zip");
    Start("http://server/%C2%9B2J.zip");
    Answer(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - %C2%9B2J.zip");
    // Typed (or listed for the size command) with the control as it is.
    Start("http://server/a\xC2\x9B" "2J.zip");
    Answer(kOk);
    EXPECT_EQ(form.ResultLine.Text(), "1.5 MB - a\\u009b2J.zip");
}

TEST_F(QueryTest, TheServersBytesStayBytesWhateverTheSystemsCodePage) {
    // Turns on the harness codec's Latin-1 mode.
    codec.latin1 = true;  // a Western Windows
    // A raw UTF-8 Location (as nginx sends one), and one in Latin-1: each
    // byte is asked for as it came, percent-encoded.
    Start("http://s/start");
    Answer("HTTP/1.1 302 Found\r\nLocation: /\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin\r\n\r\n");
    socket.Connected();
    EXPECT_EQ(LastRequest(), "HEAD /%D1%84%D0%B0%D0%B9%D0%BB.bin HTTP/1.1\r\nHost: s\r\n\r\n");
    socket.Arrive("HTTP/1.1 302 Found\r\nLocation: /caf\xE9.bin\r\n\r\n");
    socket.Connected();
    EXPECT_EQ(LastRequest(), "HEAD /caf%E9.bin HTTP/1.1\r\nHost: s\r\n\r\n");
    // A UTF-8 name in Content-Disposition is the name shown.
    socket.Arrive("HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n"
           "Content-Disposition: attachment; filename=\"\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.pdf\"\r\n"
           "X-Note: caf\xE9\r\n\r\n");
    // Content-Length 1025 shows as 1 KB. A Content-Disposition name that is valid UTF-8 is shown
    // decoded.
    EXPECT_EQ(form.ResultLine.Text(), "1 KB - отчёт.pdf");
    // What is no UTF-8 shows as the bytes it is.
    EXPECT_NE(form.AnswerBox.Text().find("X-Note: caf\\xe9\r\n"), std::string::npos)
        << form.AnswerBox.Text();
}

// Each one-byte arrival adds a log line. The list holds at most kMaxItems, but the numbering keeps
// counting. So the front line is numbered drops + 2, and InsertedSinceClear counts all drops + 3
// inserts.
TEST_F(QueryTest, ADrippingServerKeepsTheLogBoundedAndNumbered) {
    Start("http://server/a");
    socket.Connected();
    socket.Arrive("HTTP/1.1 200 OK\r\nX-Drip: ");
    const std::size_t drops = ListBox::kMaxItems + 500;
    for (std::size_t i = 0; i < drops; ++i) socket.Arrive("a");
    EXPECT_EQ(form.LogList.Items().size(), ListBox::kMaxItems);
    // Three lines before the drops: the connection, the request, the status line.
    EXPECT_EQ(Log().front(), std::to_string(drops + 2) + " - Получено: 1 байт");
    EXPECT_EQ(form.LogList.InsertedSinceClear(), drops + 3);
}

// These HEAD answers each lead to a GET for one byte on a second connection: 403, 405, 501, or a
// 200 with no length. The size then comes from Content-Range's total, in a 206 or a 416, or from a
// plain 200's Content-Length. When the GET gives nothing, the HEAD's answer stands: its error
// code, or an unknown size.
TEST_F(QueryTest, ARangedGetAsksForTheSizeWhenHeadWillNotTellIt) {
    const struct {
        const char* head;
        const char* get;
        const char* resultLine;  // empty: an error
        int errorCode;
    } cases[] = {
        // A signed link refuses HEAD; servers without HEAD; no length.
        {"HTTP/1.1 403 Forbidden\r\n\r\n",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/1572864\r\n\r\nX", "1.5 MB - f.iso", 0},
        {"HTTP/1.1 405 Method Not Allowed\r\n\r\n",
         "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */2048\r\n\r\n", "2 KB - f.iso", 0},
        {"HTTP/1.1 501 Not Implemented\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 2048\r\n\r\n", "2 KB - f.iso", 0},
        {"HTTP/1.1 200 OK\r\n\r\n",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/2048\r\n\r\n", "2 KB - f.iso", 0},
        // The GET tells nothing: the HEAD's answer stands.
        {"HTTP/1.1 403 Forbidden\r\n\r\n", "HTTP/1.1 403 Forbidden\r\n\r\n", "", 403},
        {"HTTP/1.1 405 Method Not Allowed\r\n\r\n",
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/*\r\n\r\n", "", 405},
        {"HTTP/1.1 200 OK\r\n\r\n", "garbage", "размер неизвестен - f.iso", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        tray.balloons.clear();
        Start("http://server/f.iso");
        Answer(c.head);
        // Attempts pile up across the cases, two per case, so the count stays even only if the GET
        // got its own connection.
        ASSERT_EQ(socket.attempts.size() % 2, 0u) << "a second connection for the GET";
        socket.Connected();
        EXPECT_EQ(LastRequest(),
                  "GET /f.iso HTTP/1.1\r\nHost: server\r\nRange: bytes=0-0\r\n"
                  "Accept-Encoding: identity\r\n\r\n");
        socket.Arrive(c.get);
        EXPECT_TRUE(InputsEnabled());
        // An empty resultLine marks the cases that must end in the HEAD's error.
        if (*c.resultLine) {
            EXPECT_EQ(form.ResultLine.Text(), c.resultLine);
        } else {
            EXPECT_EQ(form.Outcome().kind, QueryOutcome::Kind::Error);
            EXPECT_EQ(form.Outcome().code, c.errorCode);
            EXPECT_EQ(form.AnswerBox.Text(), c.head);  // the HEAD's answer, not the GET's
        }
    }
}

// The query string and fragment are left out of the path, and the GET follows its own redirect.
// filename* gives the name shown. The query ends on the GET's header with the socket closed, and
// the 100000-byte body after it is never read.
TEST_F(QueryTest, TheSizeFromTheRangedGetIsToldAndShown) {
    Start("http://server/dl?id=5#part2");
    Answer("HTTP/1.1 405 Method Not Allowed\r\n\r\n");
    // Its redirect is followed, with the same request.
    Answer("HTTP/1.1 302 Found\r\nLocation: /files/x.bin\r\n\r\n");
    socket.Connected();
    EXPECT_EQ(LastRequest().rfind("GET /files/x.bin HTTP/1.1\r\n", 0), 0u);
    const std::string got =
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/3072\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf\r\n\r\n";
    socket.Arrive(got + std::string(100000, 'B'));  // the body is never read
    EXPECT_EQ(form.ResultLine.Text(), "3 KB - отчёт.pdf");
    EXPECT_EQ(form.AnswerBox.Text(), got);
    EXPECT_EQ(form.Outcome().method, "GET");
    // Lines are numbered from 0 and this log is not capped, so the line numbered Log().size() - 1
    // is the newest one.
    EXPECT_NE(std::find(Log().begin(), Log().end(),
                        std::to_string(Log().size() - 1) + " - Размер получен из ответа на GET с диапазоном"),
              Log().end());
    EXPECT_TRUE(socket.IsClosed());

    // A name the HEAD gave stands when the GET that sized the file gives none.
    Start("http://server/dl?id=6");
    Answer("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"head.iso\"\r\n\r\n");
    Answer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/2048\r\n\r\n");
    EXPECT_EQ(form.ResultLine.Text(), "2 KB - head.iso");
}

// A 404, a 401, a 500, or a 200 with a length each end the query after a single connection.
TEST_F(QueryTest, OnlyHeadsThatCannotTellTheSizeAskAgain) {
    for (const char* answer : {"HTTP/1.1 404 Not Found\r\n\r\n", "HTTP/1.1 401 Unauthorized\r\n\r\n",
                               "HTTP/1.1 500 Internal Server Error\r\n\r\n",
                               "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}) {
        SCOPED_TRACE(answer);
        const std::size_t before = socket.attempts.size();
        Start("http://server/f#x");
        Answer(answer);
        EXPECT_EQ(socket.attempts.size(), before + 1);
        EXPECT_TRUE(InputsEnabled());
    }
    EXPECT_EQ(form.ResultLine.Text(), "5 bytes - f");  // no fragment in a file name
    // A socket error on the GET leaves the HEAD's answer standing.
    Start("http://server/f");
    Answer("HTTP/1.1 403 Forbidden\r\n\r\n");
    socket.Fail(10061);
    EXPECT_EQ(form.Outcome().code, 403);
}

// A status outside the table ends with kind Ended and no balloon. The message is the server's
// reason phrase, or a standard phrase when the server sends none, with control characters escaped.
TEST_F(QueryTest, AStatusOutsideTheTableEndsQuietlyWithItsPhraseForTheSizeCommand) {
    const struct {
        const char* answer;
        int status;
        const char* message;
    } cases[] = {{"HTTP/1.1 429 Slow Down\r\n\r\n", 429, "Slow Down"},
                 {"HTTP/1.1 429\r\n\r\n", 429, "Too Many Requests"},
                 {"HTTP/1.1 299 \x1b[2J\r\n\r\n", 299, "\\x1b[2J"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        tray.balloons.clear();
        Start("http://server/f");
        Answer(c.answer);
        EXPECT_EQ(form.Outcome().kind, QueryOutcome::Kind::Ended);
        EXPECT_EQ(form.Outcome().code, c.status);
        EXPECT_EQ(form.Outcome().message, c.message);
        EXPECT_EQ(Log().front(), "3 - Ответ " + std::to_string(c.status) + ": размер не сообщается");
        EXPECT_TRUE(tray.balloons.empty());
    }
}

// The view replays each CatchUp update: clear if asked, push the new lines on top, then trim to
// keep. After every step the view must equal the list's items, and a second catch-up with nothing
// new leaves it as it was. The steps include clears, a fill of exactly kMaxItems, and an overflow
// by 7.
TEST(ListBoxView, ACatchingUpViewShowsWhatTheListHolds) {
    ChangeNotifier notifier;
    ListBox list(ControlId::LogList, notifier);
    ListBoxViewState state;
    std::deque<std::string> view;  // what a front end would show
    const auto catchUp = [&] {
        const ListBoxUpdate update = state.CatchUp(list);
        if (update.clear) view.clear();
        // Each push_front lands above the one before it, so onTop must run oldest to newest for
        // the view to end newest first, as InsertTop leaves the list.
        for (const std::string* line : update.onTop) view.push_front(*line);
        while (view.size() > update.keep) view.pop_back();
        EXPECT_EQ(view, list.Items());
    };
    const struct {
        int inserts;
        bool clearFirst;
    } steps[] = {{1, false}, {3, false}, {0, false}, {2, true}, {ListBox::kMaxItems, false},
                 {ListBox::kMaxItems + 7, false}, {5, true}};
    int next = 0;
    for (const auto& step : steps) {
        if (step.clearFirst) list.Clear();
        for (int i = 0; i < step.inserts; ++i) list.InsertTop(std::to_string(next++));
        catchUp();
        catchUp();  // nothing new: nothing changes
    }
}

}  // namespace
}  // namespace tolvanix::window
