// The size command's run of many addresses, its proxy variables and its
// JSON, on fakes of the platform.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "fakes.h"
#include "proxy_environment.h"
#include "size_report.h"
#include "size_run.h"

namespace tolvanix::cli {
namespace {

using testing::FakeClock;
using testing::FakeLocale;
using testing::FakeSocket;
using testing::FakeTimer;
using testing::Utf8Codec;

// ---- The proxy variables ---------------------------------------------------

Environment Variables(std::map<std::string, std::string> set) {
    return [set](const char* name) -> std::optional<std::string> {
        const auto found = set.find(name);
        if (found == set.end()) return std::nullopt;
        return found->second;
    };
}

TEST(ProxyVariables, ChooseTheVariableOfTheAddresssSchemeAsCurlDoes) {
    const struct {
        std::map<std::string, std::string> variables;
        std::string address;
        std::optional<std::string> proxy;  // host:port, or direct
    } cases[] = {
        {{{"http_proxy", "p1:81"}}, "http://s/a", "p1:81"},
        {{{"http_proxy", "p1:81"}}, "s/a", "p1:81"},  // no scheme: http
        {{{"HTTP_PROXY", "p1:81"}}, "http://s/a", std::nullopt},  // a CGI's, never ours
        {{{"http_proxy", ""}, {"all_proxy", "pa:83"}}, "http://s/a", "pa:83"},  // empty: unset
        {{{"ALL_PROXY", "pa:83"}}, "http://s/a", "pa:83"},
        {{{"all_proxy", "pa:83"}, {"ALL_PROXY", "pA:84"}}, "http://s/a", "pa:83"},
        {{{"http_proxy", "p1:81"}, {"all_proxy", "pa:83"}}, "http://s/a", "p1:81"},
        // https addresses: their own variables, never http_proxy.
        {{{"http_proxy", "p1:81"}}, "https://s/a", std::nullopt},
        {{{"https_proxy", "p2:82"}}, "HTTPS://s/a", "p2:82"},
        {{{"HTTPS_PROXY", "p2:82"}}, "https://s/a", "p2:82"},
        {{{"https_proxy", "p2:82"}, {"HTTPS_PROXY", "pX:89"}}, "https://s/a", "p2:82"},
        {{{"https_proxy", "p2:82"}}, "http://s/a", std::nullopt},
        {{{"https_proxy", "p2:82"}, {"all_proxy", "pa:83"}}, "http://s/a", "pa:83"},
        {{}, "http://s/a", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto route = ProxyEnvironment::Read(Variables(c.variables)).RouteFor(c.address);
        EXPECT_EQ(route ? std::optional<std::string>(route->address) : std::nullopt, c.proxy)
            << c.address << " with " << ::testing::PrintToString(c.variables);
    }
}

TEST(ProxyVariables, NoProxyMatchesTheAddressesOwnHostNotOneInItsQuery) {
    const auto environment =
        ProxyEnvironment::Read(Variables({{"http_proxy", "p1:81"}, {"no_proxy", "localhost"}}));
    EXPECT_TRUE(environment.RouteFor("example.org/go?to=http://localhost/"));
    EXPECT_TRUE(environment.RouteFor("http://example.org/go?to=http://localhost/"));
    EXPECT_FALSE(environment.RouteFor("localhost/go?to=http://example.org/"));
    EXPECT_FALSE(environment.RouteFor("HTTP://localhost:8080/"));
}

TEST(ProxyVariables, NoProxyNamesHostsDomainsAddressesOrEverything) {
    const struct {
        std::string noProxy;
        std::string host;
        bool bypassed;
    } cases[] = {
        {"example.org", "example.org", true},
        {"example.org", "www.example.org", true},
        {".example.org", "www.example.org", true},
        {".example.org", "example.org", true},
        {"example.org", "notexample.org", false},
        {"www.example.org", "example.org", false},
        {"EXAMPLE.org", "Www.Example.ORG.", true},
        {"a.test, example.org ,b.test", "example.org", true},
        {"a.test,,b.test", "example.org", false},
        {"*", "anything.test", true},
        {"a.test,*", "anything.test", true},
        {"127.0.0.1", "127.0.0.1", true},
        {"0.0.1", "127.0.0.1", false},  // an address is only itself
        {"127.0.0.1", "127.0.0.2", false},
        {"[::1]", "::1", true},
        {"::1", "::1", true},
        {"localhost", "127.0.0.1", false},  // names are not looked up
        {"", "example.org", false},
    };
    for (const auto& c : cases) {
        const auto environment = ProxyEnvironment::Read(Variables({{"no_proxy", c.noProxy}}));
        EXPECT_EQ(environment.Bypasses(c.host), c.bypassed) << c.noProxy << " / " << c.host;
    }
}

TEST(ProxyVariables, NoProxyTurnsARouteIntoADirectOneInEitherCase) {
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const auto environment = ProxyEnvironment::Read(
            Variables({{"http_proxy", "p:1"}, {name, "127.0.0.1,.local.test"}}));
        EXPECT_FALSE(environment.RouteFor("http://127.0.0.1:8080/a")) << name;
        EXPECT_FALSE(environment.RouteFor("http://box.local.test/a")) << name;
        EXPECT_TRUE(environment.RouteFor("http://127.0.0.2/a")) << name;
    }
    const auto both = ProxyEnvironment::Read(
        Variables({{"http_proxy", "p:1"}, {"no_proxy", "a.test"}, {"NO_PROXY", "b.test"}}));
    EXPECT_FALSE(both.RouteFor("http://a.test/")) << "the lower-case name first";
    EXPECT_TRUE(both.RouteFor("http://b.test/"));
}

TEST(ProxyVariables, AProxyUrlGivesItsAddressAndItsLoginDecoded) {
    const struct {
        std::string url;
        std::string address;
        std::optional<std::string> user;
        std::string password;
    } cases[] = {
        {"http://proxy.test:3128", "proxy.test:3128", std::nullopt, ""},
        {"http://proxy.test:3128/", "proxy.test:3128", std::nullopt, ""},
        {"proxy.test:3128", "proxy.test:3128", std::nullopt, ""},
        {"HTTP://proxy.test", "proxy.test:1080", std::nullopt, ""},
        {"http://u:p@proxy.test:3128", "proxy.test:3128", "u", "p"},
        {"http://us%40er:p%3Aa%25ss%2@proxy.test:3128", "proxy.test:3128", "us@er", "p:a%ss%2"},
        {"http://u:p@w@proxy.test:1", "proxy.test:1", "u", "p@w"},
        {"http://u@proxy.test:1", "proxy.test:1", "u", ""},
        // A password with '#' or '?' as it is: none of it becomes the host.
        {"http://bob:pa#ss@proxy.test:3128", "proxy.test:3128", "bob", "pa#ss"},
        {"http://bob:12?x@proxy.test:3128/", "proxy.test:3128", "bob", "12?x"},
        {"http://proxy.test:3128/a@b", "proxy.test:3128", std::nullopt, ""},
        {"http://[::1]:3128", "[::1]:3128", std::nullopt, ""},
        {"http://[::1]", "[::1]:1080", std::nullopt, ""},
        // Spoken only as http: the query refuses it by its name, and no
        // password is in that name.
        {"socks5://u:secret@proxy.test:1080", "socks5://proxy.test:1080", "u", "secret"},
    };
    for (const auto& c : cases) {
        const ProxyRoute route = ReadProxyUrl(c.url);
        EXPECT_EQ(route.address, c.address) << c.url;
        EXPECT_EQ(route.user, c.user) << c.url;
        EXPECT_EQ(route.password, c.password) << c.url;
    }
}

// ---- JSON --------------------------------------------------------------------

TEST(SizeJson, StringsEscapeWhatMustBeAndStayValidUtf8) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"a\nb\r\tc", "\"a\\u000ab\\u000d\\u0009c\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1b[2J\x7f", "\"\\u001b[2J\\u007f\""},
        {"\xC2\x9B" "c1", "\"\\u009bc1\""},               // a C1 control: a terminal's CSI
        {"\xE2\x80\xA8", "\"\\u2028\""},                  // JavaScript's line end
        {"размер неизвестен", "\"размер неизвестен\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},     // beyond the BMP, as it is
        {"a\xFFz", "\"a\xEF\xBF\xBDz\""},                 // not UTF-8
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},     // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
        {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},     // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json) << ::testing::PrintToString(c.text);
}

TEST(SizeJson, AnObjectHasEveryFieldNullWhereNothingIsKnown) {
    SizeReport sized;
    sized.url = "s/a b";
    sized.finalUrl = "http://s/a%20b";
    sized.sized = true;
    sized.resultLine = "2 KB - a b";
    sized.status = 200;
    sized.bytes = 2560;
    sized.sizeText = "2 KB";
    sized.fileName = "a b";
    sized.method = "HEAD";
    sized.responseMs = 12;
    EXPECT_EQ(JsonLine(sized),
              "{\"url\":\"s/a b\",\"final_url\":\"http://s/a%20b\",\"status\":200,\"size\":2560,"
              "\"size_text\":\"2 KB\",\"file_name\":\"a b\",\"method\":\"HEAD\","
              "\"response_ms\":12,\"error\":null}");

    SizeReport failed;
    failed.url = failed.finalUrl = "http://s/x";
    failed.fileName = "x";
    failed.method = "HEAD";
    failed.responseMs = 3;
    failed.errorCode = 10061;
    failed.errorMessage = "Connection refused";
    EXPECT_EQ(JsonLine(failed),
              "{\"url\":\"http://s/x\",\"final_url\":\"http://s/x\",\"status\":null,"
              "\"size\":null,\"size_text\":null,\"file_name\":\"x\",\"method\":\"HEAD\","
              "\"response_ms\":3,\"error\":{\"code\":10061,\"message\":\"Connection refused\"}}");
    EXPECT_EQ(ListLine(failed),
              "Error 10061: Connection refused   http://s/x");
    failed.url = "http://s/\x1b]0;title\x07";
    EXPECT_EQ(ListLine(failed),
              "Error 10061: Connection refused   http://s/\\x1b]0;title\\x07");
}

// ---- The run -------------------------------------------------------------------

const std::string kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n";

// The platform: fake sockets and timers, and an event loop of posted tasks.
class FakePlatform : public SizePlatform {
public:
    std::unique_ptr<Socket> NewSocket() override {
        auto socket = std::make_unique<FakeSocket>();
        sockets.push_back(socket.get());
        return socket;
    }
    std::unique_ptr<Timer> NewTimer() override {
        auto timer = std::make_unique<FakeTimer>();
        timers.push_back(timer.get());
        return timer;
    }
    Clock& SharedClock() override { return clock; }
    Locale& SharedLocale() override { return locale; }
    Codec& SharedCodec() override { return codec; }
    void Post(std::function<void()> task) override { posted.push_back(std::move(task)); }
    void StopLoop() override { stopped = true; }

    // Runs what was posted, and what that posts, until nothing is left.
    void RunPosted() {
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    // The sockets waiting for their server, by the host they connect to.
    FakeSocket* Waiting(const std::string& host) {
        for (FakeSocket* socket : sockets)
            if (!socket->closed && socket->attempts.back().host == host) return socket;
        return nullptr;
    }
    std::vector<FakeSocket*> AllWaiting() {
        std::vector<FakeSocket*> waiting;
        for (FakeSocket* socket : sockets)
            if (!socket->closed) waiting.push_back(socket);
        return waiting;
    }

    FakeClock clock;
    FakeLocale locale;
    Utf8Codec codec;
    std::vector<FakeSocket*> sockets;
    std::vector<FakeTimer*> timers;
    std::deque<std::function<void()>> posted;
    bool stopped = false;
};

// Standard input: its lines handed over one a request, on the loop.
class FakeLines : public LineSource {
public:
    explicit FakeLines(FakePlatform& platform) : platform_(platform) {}
    void Request(std::function<void(std::optional<InputLine>)> take) override {
        ++requests;
        std::optional<InputLine> line;
        if (next < lines.size()) line = lines[next++];
        platform_.Post([take, line] { take(line); });
    }
    std::vector<InputLine> lines;
    std::size_t next = 0;
    int requests = 0;

private:
    FakePlatform& platform_;
};

struct RunHarness {
    explicit RunHarness(std::vector<std::string> args) {
        arguments = ReadArguments(args, [](const char*) { return std::nullopt; });
    }
    SizeRun& Start() {
        run = std::make_unique<SizeRun>(
            arguments.options, platform, input,
            SizeOutput{[this](const std::string& l) { out.push_back(l); },
                       [this](const std::string& l) { err.push_back(l); }});
        run->Start();
        platform.RunPosted();
        return *run;
    }
    void Answer(FakeSocket* socket, const std::string& bytes = kAnswer) {
        ASSERT_NE(socket, nullptr);
        socket->Connected();
        socket->Arrive(bytes);
        platform.RunPosted();
    }

    Arguments arguments;
    FakePlatform platform;
    FakeLines input{platform};
    std::vector<std::string> out, err;
    std::unique_ptr<SizeRun> run;
};

TEST(SizeRun, OneAddressIsReportedAsItAlwaysWas) {
    RunHarness sized({"http://h/f.bin"});
    sized.Start();
    sized.platform.clock.now += 40;
    sized.Answer(sized.platform.Waiting("h"));
    EXPECT_TRUE(sized.platform.stopped);
    EXPECT_EQ(sized.out, (std::vector<std::string>{"1 KB - f.bin", "Response time: 40ms"}));
    EXPECT_EQ(sized.err, (std::vector<std::string>{"0 - Соединение [h]",
                                                    "1 - Посылаю запрос.... /f.bin",
                                                    "2 - Получено: 41 байт"}));
    EXPECT_EQ(sized.run->Finish(), kExitSize);

    RunHarness failed({"http://h/f.bin"});
    failed.Start();
    failed.Answer(failed.platform.Waiting("h"), "HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_TRUE(failed.out.empty());
    ASSERT_FALSE(failed.err.empty());
    EXPECT_EQ(failed.err.back(), "Error 404: Not Found");
    EXPECT_EQ(failed.run->Finish(), kExitNoSize);
}

TEST(SizeRun, ResultsComeInTheOrderGivenWhateverOrderTheAnswersCome) {
    RunHarness h({"--timeout", "2.5", "http://a/1.bin", "http://b/2.bin", "http://c/3.bin"});
    h.Start();
    ASSERT_EQ(h.platform.AllWaiting().size(), 3u) << "each on its own connection";
    for (FakeTimer* timer : h.platform.timers) EXPECT_EQ(timer->interval, 2500);
    h.Answer(h.platform.Waiting("c"));
    h.Answer(h.platform.Waiting("b"), "HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_TRUE(h.out.empty()) << "the first is not there yet";
    EXPECT_FALSE(h.platform.stopped);
    h.Answer(h.platform.Waiting("a"));
    EXPECT_EQ(h.out, (std::vector<std::string>{
                         "1 KB - 1.bin                      http://a/1.bin",
                         "Error 404: Not Found              http://b/2.bin",
                         "1 KB - 3.bin                      http://c/3.bin"}));
    EXPECT_TRUE(h.err.empty()) << "the log only with --verbose";
    EXPECT_TRUE(h.platform.stopped);
    EXPECT_EQ(h.run->Finish(), kExitNoSize);
}

TEST(SizeRun, VerboseLogLinesNameTheirAddress) {
    RunHarness h({"--verbose", "http://a/1.bin", "http://b/2.bin"});
    h.Start();
    h.Answer(h.platform.Waiting("b"));
    h.Answer(h.platform.Waiting("a"));
    EXPECT_NE(std::find(h.err.begin(), h.err.end(), "http://a/1.bin: 0 - Соединение [a]"),
              h.err.end());
    EXPECT_NE(std::find(h.err.begin(), h.err.end(), "http://b/2.bin: HTTP/1.1 200 OK"),
              h.err.end());
    for (const std::string& line : h.err)
        EXPECT_TRUE(line.rfind("http://a/1.bin: ", 0) == 0 || line.rfind("http://b/2.bin: ", 0) == 0)
            << line;
    EXPECT_EQ(h.out.size(), 2u);
}

TEST(SizeRun, JsonTellsTheFinalAddressStatusAndSize) {
    RunHarness h({"--json", "http://a/r"});
    h.Start();
    h.Answer(h.platform.Waiting("a"), "HTTP/1.1 302 Found\r\nLocation: /files/x%20y.bin\r\n\r\n");
    h.platform.clock.now += 7;
    h.Answer(h.platform.Waiting("a"));
    ASSERT_EQ(h.out.size(), 1u);
    EXPECT_EQ(h.out[0],
              "{\"url\":\"http://a/r\",\"final_url\":\"http://a/files/x%20y.bin\",\"status\":200,"
              "\"size\":1025,\"size_text\":\"1 KB\",\"file_name\":\"x y.bin\",\"method\":\"HEAD\","
              "\"response_ms\":7,\"error\":null}");

    RunHarness redirects({"--json", "http://a/r"});
    redirects.Start();
    redirects.Answer(redirects.platform.Waiting("a"), "HTTP/1.1 301 Moved\r\n\r\n");
    ASSERT_EQ(redirects.out.size(), 1u);
    EXPECT_NE(redirects.out[0].find("\"status\":301,\"size\":null,\"size_text\":null"),
              std::string::npos)
        << redirects.out[0];
    EXPECT_NE(redirects.out[0].find("\"error\":{\"code\":301,\"message\":\"Redirect without a "
                                    "Location\"}"),
              std::string::npos)
        << redirects.out[0];

    RunHarness unknown({"--json", "http://a/d.html"});
    unknown.Start();
    unknown.Answer(unknown.platform.Waiting("a"), "HTTP/1.1 200 OK\r\n\r\n");
    // The ranged GET that follows tells no size either.
    unknown.Answer(unknown.platform.Waiting("a"), "HTTP/1.1 200 OK\r\n\r\n");
    ASSERT_EQ(unknown.out.size(), 1u);
    EXPECT_NE(unknown.out[0].find("\"size\":null,\"size_text\":\"размер неизвестен\""),
              std::string::npos)
        << unknown.out[0];
    EXPECT_EQ(unknown.run->Finish(), kExitSize) << "a 200 is a result, its size known or not";
}

TEST(SizeRun, AddressesThatEndWithoutAnErrorOfTheirOwnStillGetALine) {
    RunHarness h({"http://a/x", "ftp://b/y"});
    h.Start();
    h.Answer(h.platform.Waiting("a"), "HTTP/1.1 201 Created\r\n\r\n");
    ASSERT_EQ(h.out.size(), 2u);
    // A status the window only notes is an error with its phrase for a script.
    EXPECT_EQ(h.out[0].rfind("Error 201: Created ", 0), 0u) << h.out[0];
    EXPECT_EQ(h.out[1].rfind("Error 0: Неверный адрес", 0), 0u) << h.out[1];
    EXPECT_EQ(h.run->Finish(), kExitNoSize);
}

TEST(SizeRun, StandardInputIsReadOnlyAsFastAsResultsArePrinted) {
    constexpr int kAddresses = 2000;
    constexpr int kParallel = 4;
    RunHarness h({"--json", "--parallel", std::to_string(kParallel), "-"});
    std::vector<std::size_t> addressesBefore;  // for each line, the addresses before it
    std::size_t addresses = 0;
    for (int i = 0; i < kAddresses; ++i) {
        if (i % 100 == 0) h.input.lines.push_back({"# a comment", false});
        if (i % 150 == 0) h.input.lines.push_back({"  \t", false});
        h.input.lines.push_back({" http://h" + std::to_string(i) + "/f.bin\r", false});
        while (addressesBefore.size() < h.input.lines.size()) addressesBefore.push_back(addresses);
        ++addresses;
    }
    addressesBefore.push_back(addresses);
    h.Start();
    int mostRunning = 0;
    while (!h.platform.stopped) {
        auto waiting = h.platform.AllWaiting();
        ASSERT_FALSE(waiting.empty());
        // Always the latest started first: the oldest waits as long as it can.
        FakeSocket* newest = waiting.front();
        for (FakeSocket* s : waiting)
            if (std::stoi(s->attempts.back().host.substr(1)) >
                std::stoi(newest->attempts.back().host.substr(1)))
                newest = s;
        mostRunning = std::max(mostRunning, h.run->Running());
        EXPECT_LE(h.run->Running(), kParallel);
        EXPECT_LE(h.run->Unprinted(), std::size_t(kParallel + 1));
        // Lines are taken only for addresses that may start: each address
        // taken is printed or in the window.
        EXPECT_EQ(addressesBefore[h.input.next], h.out.size() + h.run->Unprinted());
        h.Answer(newest);
    }
    EXPECT_EQ(mostRunning, kParallel);
    ASSERT_EQ(h.out.size(), std::size_t(kAddresses));
    for (int i = 0; i < kAddresses; ++i)
        ASSERT_EQ(h.out[i].rfind("{\"url\":\"http://h" + std::to_string(i) + "/f.bin\"", 0), 0u)
            << h.out[i];
    EXPECT_EQ(h.platform.sockets.size(), std::size_t(kParallel)) << "slots are reused";
    EXPECT_EQ(h.run->Finish(), kExitSize);
}

TEST(SizeRun, ListsMixWithArgumentsAndAnOverlongLineIsNotQueried) {
    RunHarness h({"http://a/1", "-", "http://c/3"});
    h.input.lines = {{"http://b/2", false}, {std::string(kMostLineBytes, 'x'), true}};
    h.Start();
    h.Answer(h.platform.Waiting("c"));
    h.Answer(h.platform.Waiting("b"));
    h.Answer(h.platform.Waiting("a"));
    ASSERT_EQ(h.out.size(), 4u);
    EXPECT_NE(h.out[0].find("http://a/1"), std::string::npos);
    EXPECT_NE(h.out[1].find("http://b/2"), std::string::npos);
    EXPECT_EQ(h.out[2].rfind("Error 0: Address longer than 65536 bytes", 0), 0u) << h.out[2];
    EXPECT_NE(h.out[3].find("http://c/3"), std::string::npos);
    EXPECT_EQ(h.platform.sockets.size(), 3u) << "the overlong line has no connection";
    EXPECT_EQ(h.run->Finish(), kExitNoSize);
}

TEST(SizeRun, AnEmptyListEndsAtOnceWithNothingToReport) {
    RunHarness h({"-"});
    h.input.lines = {{"# nothing here", false}, {"", false}};
    h.Start();
    EXPECT_TRUE(h.platform.stopped);
    EXPECT_TRUE(h.out.empty());
    EXPECT_EQ(h.run->Finish(), kExitSize);
}

TEST(SizeRun, ProxiesComeFromTheVariablesUnlessTheCommandSaysOtherwise) {
    const auto environment = Variables(
        {{"http_proxy", "http://pu:p%40ss@envproxy:3128"}, {"no_proxy", "skipped.test"}});
    const struct {
        std::vector<std::string> args;
        std::string host;  // where the first address's connection goes
        std::string secondHost;
    } cases[] = {
        {{"http://a/1", "http://skipped.test/2"}, "envproxy", "skipped.test"},
        {{"--proxy", "given:8080", "http://a/1", "http://skipped.test/2"}, "given", "given"},
        {{"--no-proxy", "http://a/1", "http://skipped.test/2"}, "a", "skipped.test"},
    };
    for (const auto& c : cases) {
        RunHarness h({});
        h.arguments = ReadArguments(c.args, environment);
        ASSERT_EQ(h.arguments.action, Arguments::Action::Query);
        h.Start();
        ASSERT_EQ(h.platform.sockets.size(), 2u);
        EXPECT_EQ(h.platform.sockets[0]->attempts.back().host, c.host);
        EXPECT_EQ(h.platform.sockets[1]->attempts.back().host, c.secondHost);
        h.platform.sockets[0]->Connected();
        const std::string request = h.platform.sockets[0]->sent.back();
        const bool login = request.find("Proxy-Authorization: Basic cHU6cEBzcw==\r\n") !=
                           std::string::npos;  // pu:p@ss
        EXPECT_EQ(login, c.host == "envproxy") << request;
    }
}

}  // namespace
}  // namespace tolvanix::cli
