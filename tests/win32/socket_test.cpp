// The Winsock socket against a real nginx on loopback, started for this
// test by with_nginx.py (TOLVANIX_NGINX_PORT: 127.0.0.1 and ::1;
// TOLVANIX_NGINX_OTHER_PORT: 127.0.0.1 only), and against a flooding
// server of the test's own.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ports/services.h"
#include "ports/socket.h"
#include "query/answer.h"
#include "query/socket_errors.h"

namespace tolvanix::win32 {
namespace {

// Only a guard against a hung test; nothing here is expected to take long.
constexpr int kLimitMs = 20000;

std::uint16_t PortFrom(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::uint16_t(std::atoi(value)) : 0;
}

// Records the events; a handler may act on them as the core does.
class Recorder : public SocketListener {
public:
    explicit Recorder(Socket& socket) : socket_(socket) { socket_.SetListener(this); }
    ~Recorder() override { socket_.SetListener(nullptr); }

    void Connected() override {
        events.push_back("connect");
        if (onConnect) onConnect();
    }
    void DataArrived(std::size_t bytes) override {
        events.push_back("data");
        EXPECT_GT(bytes, 0u);
        arrivals.push_back(bytes);
        data += socket_.GetData();
    }
    void PeerClosed() override {
        events.push_back("close");
        ended = true;
    }
    void Failed(int number) override {
        events.push_back("error " + std::to_string(number));
        ended = true;
    }

    // Runs the message loop until the connection ended.
    void RunToEnd() {
        bool late = false;
        WindowTimer limit;
        limit.Start(kLimitMs, [&late] { late = true; });
        MSG message;
        while (!ended && !late && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        ASSERT_FALSE(late) << "no end after " << kLimitMs << " ms";
    }

    // The events, with the answer's arrivals (one or more) told once.
    std::vector<std::string> Story() const {
        std::vector<std::string> story;
        for (const auto& e : events)
            if (e != "data" || story.empty() || story.back() != e) story.push_back(e);
        return story;
    }

    std::vector<std::string> events;
    std::vector<std::size_t> arrivals;  // the bytes each DataArrived told
    std::string data;
    bool ended = false;
    std::function<void()> onConnect;

private:
    Socket& socket_;
};

// HTTP/1.0: nginx closes the connection after its answer.
void AskHead(Socket& socket, const std::string& path) {
    socket.SendData("HEAD " + path + " HTTP/1.0\r\nHost: test\r\n\r\n");
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = PortFrom("TOLVANIX_NGINX_PORT");
        otherPort = PortFrom("TOLVANIX_NGINX_OTHER_PORT");
        if (port == 0) GTEST_SKIP() << "run through with_nginx.py: no nginx to talk to";
    }
    std::uint16_t port = 0;
    std::uint16_t otherPort = 0;
};

TEST_F(SocketTest, AsksAndHearsTheAnswer) {
    struct Case {
        const char* host;
        bool otherOrigin;  // the server that listens on 127.0.0.1 only
    };
    const char* ipv6Variable = std::getenv("TOLVANIX_NGINX_IPV6");
    const bool ipv6 = ipv6Variable && std::string(ipv6Variable) == "1";
    std::vector<Case> cases = {{"127.0.0.1", false}, {"localhost", false}, {"localhost", true}};
    if (ipv6) cases.push_back({"::1", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.otherOrigin ? " (IPv4 only)" : ""));
        WinsockSocket socket;
        Recorder recorder(socket);
        recorder.onConnect = [&] {
            AskHead(socket, c.otherOrigin ? "/seen/1025.bin" : "/files/1025.bin");
        };
        ASSERT_TRUE(socket.Connect(c.host, c.otherOrigin ? otherPort : port));
        EXPECT_FALSE(socket.IsClosed());
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(), (std::vector<std::string>{"connect", "data", "close"}));
        EXPECT_EQ(recorder.data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << recorder.data;
        EXPECT_NE(recorder.data.find("Content-Length: 1025\r\n"), std::string::npos) << recorder.data;
        EXPECT_TRUE(socket.IsClosed());
    }
}

TEST_F(SocketTest, NobodyListeningIsRefused) {
    // A port that is taken and not listening: refused, and no one else's.
    WSADATA winsock;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock), 0);
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int length = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t closedPort = ntohs(address.sin_port);

    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        WinsockSocket socket;
        Recorder recorder(socket);
        ASSERT_TRUE(socket.Connect(host, closedPort));
        recorder.RunToEnd();
        // "localhost": every address tried, then the last refusal told.
        EXPECT_EQ(recorder.Story(), std::vector<std::string>{"error 10061"});
        EXPECT_TRUE(socket.IsClosed());
    }
    closesocket(holder);
    WSACleanup();
}

TEST_F(SocketTest, AClosedConnectionSaysNothingMore) {
    WinsockSocket socket;
    Recorder recorder(socket);
    // Closed at once, and again right after it connected: then a third
    // connection runs to its end, and only its events are heard.
    ASSERT_TRUE(socket.Connect("127.0.0.1", port));
    socket.Close();
    EXPECT_TRUE(socket.IsClosed());
    int connects = 0;
    recorder.onConnect = [&] {
        if (++connects == 1) {
            socket.Close();
            ASSERT_TRUE(socket.Connect("127.0.0.1", port));
        } else {
            AskHead(socket, "/files/2560.bin");
        }
    };
    ASSERT_TRUE(socket.Connect("127.0.0.1", port));
    recorder.RunToEnd();
    EXPECT_EQ(recorder.Story(), (std::vector<std::string>{"connect", "connect", "data", "close"}));
    EXPECT_NE(recorder.data.find("Content-Length: 2560\r\n"), std::string::npos) << recorder.data;
}

// A server of the test's own on 127.0.0.1: it takes one connection, sends
// `bytes` as fast as loopback takes them, and closes.
class FloodServer {
public:
    explicit FloodServer(const std::string& bytes) {
        WSADATA winsock;
        started_ = WSAStartup(MAKEWORD(2, 2), &winsock) == 0;
        listening_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listening_, 1) != 0 ||
            getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, &bytes] {
            SOCKET peer = accept(listening_, nullptr, nullptr);
            if (peer == INVALID_SOCKET) return;
            for (std::size_t sent = 0; sent < bytes.size();) {
                const int n = send(peer, bytes.data() + sent, int(bytes.size() - sent), 0);
                if (n <= 0) break;
                sent += std::size_t(n);
            }
            shutdown(peer, SD_SEND);
            closesocket(peer);
        });
    }
    ~FloodServer() {
        closesocket(listening_);  // also ends an accept that never got its connection
        if (thread_.joinable()) thread_.join();
        if (started_) WSACleanup();
    }
    std::uint16_t Port() const { return port_; }

private:
    bool started_ = false;
    SOCKET listening_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(SocketTest, AFloodArrivesWholeInBoundedReads) {
    // Each read event takes at most what the answer reader keeps and one
    // byte more, so a flood never holds the window's thread; nothing is lost.
    std::string flood(8 << 20, '\0');
    for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = char(i % 251);
    FloodServer server(flood);
    ASSERT_NE(server.Port(), 0);

    WinsockSocket socket;
    Recorder recorder(socket);
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port()));
    recorder.RunToEnd();
    EXPECT_EQ(recorder.Story(), (std::vector<std::string>{"connect", "data", "close"}));
    EXPECT_EQ(recorder.data.size(), flood.size());
    EXPECT_TRUE(recorder.data == flood) << "the bytes differ from what was sent";
    ASSERT_FALSE(recorder.arrivals.empty());
    EXPECT_LE(*std::max_element(recorder.arrivals.begin(), recorder.arrivals.end()),
              query::AnswerReader::kMaxHeaderBytes + 1)
        << "in " << recorder.arrivals.size() << " arrivals";
}

TEST_F(SocketTest, NothingToConnectToDoesNotStart) {
    WinsockSocket socket;
    Recorder recorder(socket);
    EXPECT_FALSE(socket.Connect("", port));
    EXPECT_FALSE(socket.Connect("127.0.0.1", 0));
    EXPECT_TRUE(socket.IsClosed());
    EXPECT_TRUE(recorder.events.empty());
}

// Run by with_nginx.py --no-network, inside `unshare -n`: no name can be
// looked up, and none is asked of a real DNS server.
TEST(SocketWithoutNetwork, UnknownHost) {
    if (!std::getenv("TOLVANIX_NO_NETWORK"))
        GTEST_SKIP() << "needs a process without network: with_nginx.py --no-network";
    WinsockSocket socket;
    Recorder recorder(socket);
    ASSERT_TRUE(socket.Connect("no-such-host.invalid", 80));
    recorder.RunToEnd();
    // Not found (11001), or, with no network to ask at all, "try again" (11002).
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_TRUE(recorder.events[0] == "error 11001" || recorder.events[0] == "error 11002")
        << recorder.events[0];
}

}  // namespace
}  // namespace tolvanix::win32
