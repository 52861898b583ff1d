// The Winsock socket against a real nginx on loopback, started for this
// test by with_nginx.py (TOLVANIX_NGINX_PORT: 127.0.0.1 and ::1;
// TOLVANIX_NGINX_OTHER_PORT: 127.0.0.1 only; its https ports, and the
// test CA that signed their certificates, which the system does not know:
// see with_nginx.py), and against flooding and closing servers of the
// test's own.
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

#include "ports/certificate_check.h"
#include "ports/services.h"
#include "ports/socket.h"
#include "ports/text.h"
#include "query/answer.h"
#include "query/socket_errors.h"
#include "query/tls_errors.h"

namespace tolvanix::win32 {
namespace {

// Only a guard against a hung test; nothing here is expected to take long.
constexpr int kLimitMs = 20000;

std::uint16_t PortFrom(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::uint16_t(std::atoi(value)) : 0;
}

std::string TextFrom(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? value : "";
}

bool Ipv6Available() {
    const char* value = std::getenv("TOLVANIX_NGINX_IPV6");
    return value && std::string(value) == "1";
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
    void Failed(int number, const std::string&) override {
        events.push_back("error " + std::to_string(number));
        ended = true;
    }
    void TlsEstablished() override {
        events.push_back("tls");
        if (onTls) onTls();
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
    std::function<void()> onTls;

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
        tlsPort = PortFrom("TOLVANIX_NGINX_TLS_PORT");
        tlsOtherNamePort = PortFrom("TOLVANIX_NGINX_TLS_OTHER_NAME_PORT");
        tlsExpiredPort = PortFrom("TOLVANIX_NGINX_TLS_EXPIRED_PORT");
        testCaFile = TextFrom("TOLVANIX_TEST_CA_FILE");
        unrelatedCaFile = TextFrom("TOLVANIX_UNRELATED_CA_FILE");
        if (port == 0) GTEST_SKIP() << "run through with_nginx.py: no nginx to talk to";
    }
    std::uint16_t port = 0;
    std::uint16_t otherPort = 0;
    std::uint16_t tlsPort = 0;
    std::uint16_t tlsOtherNamePort = 0;
    std::uint16_t tlsExpiredPort = 0;
    std::string testCaFile;
    std::string unrelatedCaFile;
};

TEST_F(SocketTest, AsksAndHearsTheAnswer) {
    struct Case {
        const char* host;
        bool otherOrigin;  // the server that listens on 127.0.0.1 only
    };
    std::vector<Case> cases = {{"127.0.0.1", false}, {"localhost", false}, {"localhost", true}};
    if (Ipv6Available()) cases.push_back({"::1", false});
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
// `bytes` as fast as loopback takes them, and closes; or, when told to
// hold the connection, waits until the client has closed it.
class FloodServer {
public:
    explicit FloodServer(const std::string& bytes, bool hold = false) {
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
        thread_ = std::thread([this, &bytes, hold] {
            SOCKET peer = accept(listening_, nullptr, nullptr);
            if (peer == INVALID_SOCKET) return;
            for (std::size_t sent = 0; sent < bytes.size();) {
                const int n = send(peer, bytes.data() + sent, int(bytes.size() - sent), 0);
                if (n <= 0) break;
                sent += std::size_t(n);
            }
            char ignored[4096];
            while (hold && recv(peer, ignored, sizeof ignored, 0) > 0) {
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

// A file of the test's own in Windows' temp folder, removed afterwards.
class TempFile {
public:
    explicit TempFile(const std::string& content) {
        wchar_t folder[MAX_PATH + 1];
        wchar_t name[MAX_PATH + 1];
        if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"tvx", 0, name)) return;
        path_ = name;
        HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    ~TempFile() {
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }
    std::string Path() const { return Narrow(path_); }

private:
    std::wstring path_;
};

TEST_F(SocketTest, TlsCarriesTheRequestAndItsAnswer) {
    if (tlsPort == 0) GTEST_SKIP() << "no https port from with_nginx.py";
    // The certificate names localhost, 127.0.0.1 and ::1: each is matched as
    // a name or as an address. Only the test CA's file is trusted.
    std::vector<std::string> hosts = {"localhost", "127.0.0.1"};
    if (Ipv6Available()) hosts.push_back("::1");
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        WinsockSocket socket;
        Recorder recorder(socket);
        recorder.onConnect = [&] { socket.StartTls({host, testCaFile}); };
        recorder.onTls = [&] { AskHead(socket, "/files/1025.bin"); };
        ASSERT_TRUE(socket.Connect(host, tlsPort));
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(), (std::vector<std::string>{"connect", "tls", "data", "close"}));
        EXPECT_EQ(recorder.data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << recorder.data;
        EXPECT_NE(recorder.data.find("Content-Length: 1025\r\n"), std::string::npos) << recorder.data;
        EXPECT_TRUE(socket.IsClosed());
    }
}

TEST_F(SocketTest, TlsCloseNotifyEndsTheAnswer) {
    const std::uint16_t closeNotifyPort = PortFrom("TOLVANIX_TLS_CLOSE_NOTIFY_PORT");
    if (closeNotifyPort == 0) GTEST_SKIP() << "no close_notify peer from with_nginx.py";
    // The peer says its answer is done with close_notify alone and leaves
    // the TCP connection open: that is the end, not something to wait out.
    WinsockSocket socket;
    Recorder recorder(socket);
    recorder.onConnect = [&] { socket.StartTls({"localhost", testCaFile}); };
    recorder.onTls = [&] { AskHead(socket, "/files/1025.bin"); };
    ASSERT_TRUE(socket.Connect("127.0.0.1", closeNotifyPort));
    recorder.RunToEnd();
    EXPECT_EQ(recorder.Story(), (std::vector<std::string>{"connect", "tls", "data", "close"}));
    EXPECT_EQ(recorder.data, "HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n");
    EXPECT_TRUE(socket.IsClosed());
}

TEST_F(SocketTest, TlsAnswerArrivesWholeInBoundedReads) {
    if (tlsPort == 0) GTEST_SKIP() << "no https port from with_nginx.py";
    // A request longer than one record goes out whole; a megabyte comes back
    // in many records, some split between reads, and no read event hands
    // over more than the plain socket's bound.
    std::string request = "GET /files/1048576.bin HTTP/1.0\r\nHost: test\r\n";
    for (char c : {'a', 'b', 'c'}) request += "X-Padding: " + std::string(6000, c) + "\r\n";
    request += "\r\n";
    WinsockSocket socket;
    Recorder recorder(socket);
    recorder.onConnect = [&] { socket.StartTls({"127.0.0.1", testCaFile}); };
    recorder.onTls = [&] { socket.SendData(request); };
    ASSERT_TRUE(socket.Connect("127.0.0.1", tlsPort));
    recorder.RunToEnd();
    EXPECT_EQ(recorder.Story(), (std::vector<std::string>{"connect", "tls", "data", "close"}));
    const std::size_t headerEnd = recorder.data.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos) << recorder.data.substr(0, 300);
    EXPECT_EQ(recorder.data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << recorder.data.substr(0, 300);
    const std::string body = recorder.data.substr(headerEnd + 4);
    EXPECT_EQ(body.size(), 1048576u);
    EXPECT_EQ(body.find_first_not_of('\0'), std::string::npos) << "the file is all zeros";
    ASSERT_FALSE(recorder.arrivals.empty());
    EXPECT_LE(*std::max_element(recorder.arrivals.begin(), recorder.arrivals.end()),
              query::AnswerReader::kMaxHeaderBytes + 1)
        << "in " << recorder.arrivals.size() << " arrivals";
}

TEST_F(SocketTest, TlsCertificateProblemsFailTheQuery) {
    if (tlsPort == 0) GTEST_SKIP() << "no https port from with_nginx.py";
    const TempFile noCertificate("no certificate here\n-----BEGIN CERTIFICATE-----\n"
                                 "@@ not base64 @@\n-----END CERTIFICATE-----\n");
    const std::string missingFile = noCertificate.Path() + ".missing";
    struct Case {
        const char* what;
        std::uint16_t port;
        std::string serverName;
        std::string trustedFile;
        int number;
    };
    const std::vector<Case> cases = {
        // The system's store does not know the test CA.
        {"system store", tlsPort, "localhost", "", query::kErrorCertificateUntrusted},
        {"another CA's file", tlsPort, "127.0.0.1", unrelatedCaFile,
         query::kErrorCertificateUntrusted},
        {"missing file", tlsPort, "localhost", missingFile, query::kErrorCertificateUntrusted},
        {"file without a certificate", tlsPort, "localhost", noCertificate.Path(),
         query::kErrorCertificateUntrusted},
        {"certificate for another name", tlsOtherNamePort, "localhost", testCaFile,
         query::kErrorCertificateWrongName},
        {"another name asked of the good one", tlsPort, "example.invalid", testCaFile,
         query::kErrorCertificateWrongName},
        {"another address asked of the good one", tlsPort, "127.0.0.2", testCaFile,
         query::kErrorCertificateWrongName},
        {"expired", tlsExpiredPort, "localhost", testCaFile, query::kErrorCertificateDates},
        // Trust comes first, then dates, then the name.
        {"expired and untrusted", tlsExpiredPort, "localhost", "",
         query::kErrorCertificateUntrusted},
        {"another name and untrusted", tlsOtherNamePort, "localhost", unrelatedCaFile,
         query::kErrorCertificateUntrusted},
        {"expired and another name", tlsExpiredPort, "example.invalid", testCaFile,
         query::kErrorCertificateDates},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WinsockSocket socket;
        Recorder recorder(socket);
        recorder.onConnect = [&] { socket.StartTls({c.serverName, c.trustedFile}); };
        recorder.onTls = [&] { AskHead(socket, "/files/1025.bin"); };
        ASSERT_TRUE(socket.Connect("127.0.0.1", c.port));
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(),
                  (std::vector<std::string>{"connect", "error " + std::to_string(c.number)}));
        EXPECT_TRUE(recorder.data.empty()) << recorder.data;
        EXPECT_TRUE(socket.IsClosed());
    }
}

// The first certificate of a PEM file, in a store of its own.
class CertificateFile {
public:
    explicit CertificateFile(const std::string& path) {
        int count = 0;
        store_ = LoadPemCertificates(path, &count);
        if (store_) certificate_ = CertEnumCertificatesInStore(store_, nullptr);
    }
    ~CertificateFile() {
        if (certificate_) CertFreeCertificateContext(certificate_);
        if (store_) CertCloseStore(store_, 0);
    }
    PCCERT_CONTEXT Get() const { return certificate_; }

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT certificate_ = nullptr;
};

std::string Describe(const query::CertificateProblems& p) {
    return std::string(p.untrusted ? "untrusted " : "") + (p.badDates ? "badDates " : "") +
           (p.wrongName ? "wrongName " : "") + "|";
}

TEST_F(SocketTest, CertificateCheckFindsEveryProblem) {
    // Everything wrong is found, not only the first thing: the core decides
    // which one to tell.
    const CertificateFile good(TextFrom("TOLVANIX_GOOD_CERTIFICATE"));
    const CertificateFile otherName(TextFrom("TOLVANIX_OTHER_NAME_CERTIFICATE"));
    const CertificateFile expired(TextFrom("TOLVANIX_EXPIRED_CERTIFICATE"));
    if (!good.Get() || !otherName.Get() || !expired.Get())
        GTEST_SKIP() << "no certificates from with_nginx.py";
    struct Case {
        PCCERT_CONTEXT certificate;
        const char* serverName;
        std::string trustedFile;
        query::CertificateProblems problems;  // untrusted, badDates, wrongName
    };
    const std::vector<Case> cases = {
        {good.Get(), "localhost", testCaFile, {false, false, false}},
        {good.Get(), "LocalHost", testCaFile, {false, false, false}},
        {good.Get(), "127.0.0.1", testCaFile, {false, false, false}},
        {good.Get(), "::1", testCaFile, {false, false, false}},
        {good.Get(), "0:0:0:0:0:0:0:1", testCaFile, {false, false, false}},
        {good.Get(), "127.0.0.2", testCaFile, {false, false, true}},
        {good.Get(), "::2", testCaFile, {false, false, true}},
        {good.Get(), "sub.localhost", testCaFile, {false, false, true}},
        {otherName.Get(), "other.invalid", testCaFile, {false, false, false}},
        {otherName.Get(), "localhost", testCaFile, {false, false, true}},
        {expired.Get(), "localhost", testCaFile, {false, true, false}},
        {expired.Get(), "example.invalid", testCaFile, {false, true, true}},
        {good.Get(), "localhost", unrelatedCaFile, {true, false, false}},
        {good.Get(), "localhost", "", {true, false, false}},
        {expired.Get(), "example.invalid", unrelatedCaFile, {true, true, true}},
        {expired.Get(), "127.0.0.2", "", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serverName) + " trusting '" + c.trustedFile + "'");
        EXPECT_EQ(Describe(CheckServerCertificate(c.certificate, c.serverName, c.trustedFile)),
                  Describe(c.problems));
    }
}

TEST_F(SocketTest, TlsHandshakeWithNoTlsServerFails) {
    if (tlsPort == 0) GTEST_SKIP() << "no https port from with_nginx.py";
    // A plain http server answers the hello with an error page and closes,
    // or keeps the connection open: neither is waited out. A peer that
    // closes at once cuts the handshake off: no end of data either.
    const std::string nothing;  // the servers keep a reference to these
    const std::string plainAnswer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
    FloodServer closing(nothing);
    FloodServer plainKeepingOpen(plainAnswer, true);
    ASSERT_NE(closing.Port(), 0);
    ASSERT_NE(plainKeepingOpen.Port(), 0);
    struct Case {
        const char* what;
        std::uint16_t port;
    };
    for (const Case& c : {Case{"plain http", port}, Case{"closes at once", closing.Port()},
                          Case{"plain http, kept open", plainKeepingOpen.Port()}}) {
        SCOPED_TRACE(c.what);
        WinsockSocket socket;
        Recorder recorder(socket);
        recorder.onConnect = [&] { socket.StartTls({"localhost", testCaFile}); };
        ASSERT_TRUE(socket.Connect("127.0.0.1", c.port));
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(),
                  (std::vector<std::string>{
                      "connect", "error " + std::to_string(query::kErrorSecureChannelFailed)}));
        EXPECT_TRUE(recorder.data.empty()) << recorder.data;
        EXPECT_TRUE(socket.IsClosed());
    }
}

TEST_F(SocketTest, AConnectionClosedInItsHandshakeSaysNothingMore) {
    if (tlsPort == 0) GTEST_SKIP() << "no https port from with_nginx.py";
    // The first handshake is cut off by Close() right after its hello went
    // out (the server's answer still comes, to a closed socket); a second
    // connection then runs to its end, and only its events are heard.
    WinsockSocket socket;
    Recorder recorder(socket);
    int connects = 0;
    recorder.onConnect = [&] {
        socket.StartTls({"localhost", testCaFile});
        if (++connects == 1) {
            socket.Close();
            EXPECT_TRUE(socket.IsClosed());
            ASSERT_TRUE(socket.Connect("127.0.0.1", tlsPort));
        }
    };
    recorder.onTls = [&] { AskHead(socket, "/files/2560.bin"); };
    ASSERT_TRUE(socket.Connect("127.0.0.1", tlsPort));
    recorder.RunToEnd();
    EXPECT_EQ(recorder.Story(),
              (std::vector<std::string>{"connect", "connect", "tls", "data", "close"}));
    EXPECT_NE(recorder.data.find("Content-Length: 2560\r\n"), std::string::npos) << recorder.data;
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
