// The Qt socket against real servers on loopback, started for this test by
// with_tls_servers.py (its docstring names the ports and files): plain http
// as it always was, TLS with nginx, inside squid's CONNECT tunnel, against
// certificates that fail each check, and peers that break the handshake.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSslError>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ports/qt_socket.h"
#include "ports/tls_checks.h"
#include "query/tls_errors.h"

namespace tolvanix::qt {
namespace {

using query::kErrorCertificateDates;
using query::kErrorCertificateUntrusted;
using query::kErrorCertificateWrongName;
using query::kErrorSecureChannelFailed;

// Only a guard against a hung test; nothing here is expected to take long.
constexpr int kLimitMs = 20000;

// An unset variable and an empty one both give "".
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// atoi gives 0 for an empty or non-numeric value, which SetUp takes to mean no servers. Values
// above 65535 wrap into 16 bits.
std::uint16_t PortFrom(const char* name) { return std::uint16_t(std::atoi(Env(name).c_str())); }

// Whether Qt's TLS backend or OpenSSL is in this process.
bool TlsLoaded() {
    // /proc/self/maps lists every file mapped into this process, one per line, so a loaded TLS
    // library shows up by name. This works on Linux only.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libqopensslbackend") != std::string::npos ||
            line.find("libssl.so") != std::string::npos)
            return true;
    }
    // This is also false when the maps file cannot be opened.
    return false;
}

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
public:
    // qEnvironmentVariableIsSet tells a variable set to "" apart from an unset one, so an empty
    // SSL_CERT_FILE is put back as empty and not removed.
    ScopedEnv(const char* name, const std::optional<std::string>& value)
        : name_(name), old_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        Set(value ? std::optional(QByteArray::fromStdString(*value)) : std::nullopt);
    }
    ~ScopedEnv() { Set(old_); }

private:
    void Set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

// Records the events; a handler may act on them as the core does.
class Recorder : public SocketListener {
public:
    // The Recorder becomes the socket's listener; its destructor detaches it again. Each test
    // declares the Recorder after its socket, so it is destroyed first, while the socket still
    // exists, and no event reaches a destroyed listener.
    explicit Recorder(Socket& socket) : socket_(socket) { socket_.SetListener(this); }
    ~Recorder() override { socket_.SetListener(nullptr); }

    void Connected() override {
        events.push_back("connect");
        if (onConnect) onConnect();
    }
    // GetData drains what has arrived, so each DataArrived must hand over exactly the `bytes` it
    // announced, and data accumulates across arrivals.
    void DataArrived(std::size_t bytes) override {
        events.push_back("data");
        const std::string taken = socket_.GetData();
        // Plaintext counted: what was told is what is handed over.
        EXPECT_GT(bytes, 0u);
        EXPECT_EQ(taken.size(), bytes);
        data += taken;
        if (onData) onData();
    }
    // Both a peer close and a failure end RunToEnd; handlers may also set `ended` themselves.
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

    // Runs the event loop until `done`.
    void RunUntil(const std::function<bool()>& done) {
        // The single-shot timer only sets `late`. WaitForMoreEvents blocks until some event
        // arrives, and the timeout is one, so the loop always wakes to see it.
        bool late = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&late] { late = true; });
        limit.start(kLimitMs);
        while (!done() && !late) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A failed ASSERT returns only from RunUntil; the calling test keeps running and its later
        // expectations report what was seen.
        ASSERT_FALSE(late) << "not done after " << kLimitMs << " ms";
    }
    void RunToEnd() {
        RunUntil([this] { return ended; });
    }

    // The events, with each run of arrivals told once.
    std::vector<std::string> Story() const {
        // Only consecutive "data" entries merge. For example
        // {"connect","data","data","tls","data","close"} becomes
        // {"connect","data","tls","data","close"}.
        std::vector<std::string> story;
        for (const auto& e : events)
            if (e != "data" || story.empty() || story.back() != e) story.push_back(e);
        return story;
    }

    // All events in arrival order, unmerged; Story is built from this.
    std::vector<std::string> events;
    // Every byte handed over by GetData, in order; tests clear it to drop a proxy's reply.
    std::string data;
    bool ended = false;
    std::function<void()> onConnect;
    std::function<void()> onData;
    std::function<void()> onTls;

private:
    // The socket must outlive this Recorder.
    Socket& socket_;
};

using Story = std::vector<std::string>;

// HTTP/1.0: nginx closes the connection after its answer.
void Ask(Socket& socket, const std::string& method, const std::string& path) {
    // The whole request goes out in one SendData call, headers and the final empty line included.
    socket.SendData(method + " " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n");
}

// rfind with position 0 can only match at the start, so this checks a prefix. Failure messages
// show the first 400 bytes.
void ExpectAnswer(const std::string& data, const std::string& length) {
    EXPECT_EQ(data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << data.substr(0, 400);
    EXPECT_NE(data.find("Content-Length: " + length + "\r\n"), std::string::npos) << data.substr(0, 400);
}

class ServersTest : public ::testing::Test {
protected:
    // Without the nginx port every test in the fixture is skipped. The other ports and paths are
    // read as given, with 0 or "" when unset.
    void SetUp() override {
        plainPort = PortFrom("TOLVANIX_NGINX_PORT");
        if (plainPort == 0) GTEST_SKIP() << "run through with_tls_servers.py: no servers to talk to";
        ipv6 = Env("TOLVANIX_NGINX_IPV6") == "1";
        tlsPort = PortFrom("TOLVANIX_TLS_PORT");
        otherNamePort = PortFrom("TOLVANIX_TLS_OTHER_NAME_PORT");
        expiredPort = PortFrom("TOLVANIX_TLS_EXPIRED_PORT");
        namesPort = PortFrom("TOLVANIX_NAMES_PORT");
        closingPort = PortFrom("TOLVANIX_CLOSING_PORT");
        stalledPort = PortFrom("TOLVANIX_STALLED_PORT");
        testCa = Env("TOLVANIX_TEST_CA");
        unrelatedCa = Env("TOLVANIX_UNRELATED_CA");
        namesCa = Env("TOLVANIX_NAMES_CA");
        hashedDir = Env("TOLVANIX_TEST_CA_HASHED_DIR");
        plainDir = Env("TOLVANIX_TEST_CA_PLAIN_DIR");
        // The variables come from the tests only.
        ASSERT_FALSE(qEnvironmentVariableIsSet("SSL_CERT_FILE"));
        // If SSL_CERT_FILE or SSL_CERT_DIR came from the shell, the trust cases below would not
        // test what they name.
        ASSERT_FALSE(qEnvironmentVariableIsSet("SSL_CERT_DIR"));
    }

    // How a handshake with `port` ends: "tls" or "error N", after
    // "connect". Once established, the connection is closed at once.
    Story Handshake(std::uint16_t port, const std::string& serverName,
                    const std::string& trustedFile, const std::string& host = "127.0.0.1") {
        // TLS starts as soon as the TCP connection is up. On success the socket is closed at once
        // and the run ends; on failure the Failed event ends it.
        QtSocket socket;
        Recorder recorder(socket);
        recorder.onConnect = [&] { socket.StartTls(TlsSettings{serverName, trustedFile}); };
        recorder.onTls = [&] {
            socket.Close();
            recorder.ended = true;
        };
        EXPECT_TRUE(socket.Connect(host, port));
        recorder.RunToEnd();
        // The Recorder stays attached while the extra exchange runs, so any event that came late
        // would be added here and show up in the Story returned.
        if (recorder.events.back() != "tls") {
            // A failed handshake leaves nothing open and says nothing more,
            // however long the loop runs on.
            EXPECT_TRUE(socket.IsClosed());
            MoreTrafficElsewhere();
        }
        return recorder.Story();
    }

    // A whole plain exchange on another socket: time for the event loop
    // to deliver whatever else might still come.
    void MoreTrafficElsewhere() {
        // This uses a socket and Recorder of its own; the plain server answers HEAD and then
        // closes.
        QtSocket other;
        Recorder recorder(other);
        recorder.onConnect = [&] { Ask(other, "HEAD", "/files/1.bin"); };
        ASSERT_TRUE(other.Connect("127.0.0.1", plainPort));
        recorder.RunToEnd();
        // A failed ASSERT returns only from this helper; the test then fails with the Story shown.
        ASSERT_EQ(recorder.Story(), (Story{"connect", "data", "close"}));
    }

    std::uint16_t plainPort = 0, tlsPort = 0, otherNamePort = 0, expiredPort = 0, namesPort = 0,
                  closingPort = 0, stalledPort = 0;
    bool ipv6 = false;
    std::string testCa, unrelatedCa, namesCa, hashedDir, plainDir;
};

// For example, FailedWith(kErrorCertificateDates) gives {"connect", "error N"} with that number. A
// failed handshake therefore must not add a "close" event.
const Story kEstablished{"connect", "tls"};
Story FailedWith(int number) { return {"connect", "error " + std::to_string(number)}; }

// ---- Plain http ------------------------------------------------------------

using PlainSocket = ServersTest;

TEST_F(PlainSocket, AsksAndHearsTheAnswerWithoutLoadingTls) {
    // Run alone (TOLVANIX_PLAIN_ONLY), this process has not met TLS yet.
    const bool alone = Env("TOLVANIX_PLAIN_ONLY") == "1";
    // A check made before any socket exists shows that TLS was not already loaded at start-up.
    if (alone) {
        ASSERT_FALSE(TlsLoaded()) << "TLS is loaded before any connection";
    }

    // The name "localhost" goes through name lookup; IPv6 is tried only when the servers listen on
    // it.
    std::vector<std::string> hosts = {"127.0.0.1", "localhost"};
    if (ipv6) hosts.push_back("::1");
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        QtSocket socket;
        Recorder recorder(socket);
        recorder.onConnect = [&] { Ask(socket, "HEAD", "/files/1025.bin"); };
        // Connect returns before the connection completes; the "connect" event comes later from
        // the event loop.
        ASSERT_TRUE(socket.Connect(host, plainPort));
        EXPECT_FALSE(socket.IsClosed());
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(), (Story{"connect", "data", "close"}));
        ExpectAnswer(recorder.data, "1025");
        // After the peer's close, the socket reports itself closed without a Close call.
        EXPECT_TRUE(socket.IsClosed());
    }
    if (alone) {
        // Only a process that runs this test alone can tell whether plain http loaded TLS.
        EXPECT_FALSE(TlsLoaded()) << "plain http loaded TLS";
    }
}

// ---- In a network of its own (private_network.py): named hosts -------------

using PrivateNetwork = ServersTest;

TEST_F(PrivateNetwork, GoesExactlyWhereToldWhateverProxyTheEnvironmentNames) {
    ASSERT_EQ(Env("TOLVANIX_PRIVATE_NETWORK"), "1") << "run through private_network.py";
    // A proxy that takes no connection: whatever Qt sent there would fail.
    const std::string dead = "http://other.test:1";
    // Every usual proxy variable, in lower and upper case, points at a port that takes nothing. A
    // connection that went through any of them would fail, so a right answer proves it went
    // straight to files.test. The guards restore all of them at the end of the test.
    ScopedEnv http("http_proxy", dead), httpUpper("HTTP_PROXY", dead), https("https_proxy", dead),
        httpsUpper("HTTPS_PROXY", dead), all("all_proxy", dead), allUpper("ALL_PROXY", dead);
    QtSocket socket;
    Recorder recorder(socket);
    recorder.onConnect = [&] { Ask(socket, "HEAD", "/files/1025.bin"); };
    ASSERT_TRUE(socket.Connect("files.test", plainPort));
    recorder.RunToEnd();
    EXPECT_EQ(recorder.Story(), (Story{"connect", "data", "close"}));
    ExpectAnswer(recorder.data, "1025");
}

TEST_F(PrivateNetwork, AConnectThatFailsAtOnceIsToldOnceConnectHasReturned) {
    ASSERT_EQ(Env("TOLVANIX_PRIVATE_NETWORK"), "1") << "run through private_network.py";
    // No route leads to a documentation address here: the kernel refuses
    // the connect before anything could go out.
    for (const char* host : {"192.0.2.1", "unreachable.test"}) {
        SCOPED_TRACE(host);
        QtSocket socket;
        Recorder recorder(socket);
        // Connect still returns true when the connection fails at once; the failure must come
        // later.
        ASSERT_TRUE(socket.Connect(host, 8080));
        // Nothing may be delivered from inside Connect, so a listener never hears of a failure
        // before Connect has returned.
        EXPECT_TRUE(recorder.events.empty()) << "an event before Connect returned";
        recorder.RunToEnd();
        // Only the error appears; no "connect" comes first.
        EXPECT_EQ(recorder.Story(), (Story{"error 10051"}));
    }
}

// ---- TLS that works ----------------------------------------------------------

using TlsSocket = ServersTest;

TEST_F(TlsSocket, AsksThroughTlsAndHearsTheAnswer) {
    struct Case {
        std::string host;
        std::string serverName;
        std::string method;
        std::string path;
        std::string length;
    };
    // The cases cover a name or an address as the host, the server name told in the hello, and
    // bodies from one record to many.
    std::vector<Case> cases = {
        {"127.0.0.1", "localhost", "HEAD", "/files/1025.bin", "1025"},
        {"localhost", "localhost", "HEAD", "/files/1025.bin", "1025"},
        {"127.0.0.1", "127.0.0.1", "HEAD", "/files/1025.bin", "1025"},
        // A fully qualified name's final dot names the same host.
        {"127.0.0.1", "localhost.", "HEAD", "/files/1025.bin", "1025"},
        // Many records: every byte told is a decrypted one.
        {"127.0.0.1", "localhost", "GET", "/files/1048576.bin", "1048576"},
    };
    if (ipv6) cases.push_back({"::1", "::1", "HEAD", "/files/1025.bin", "1025"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " as " + c.serverName + ": " + c.method + " " + c.path);
        QtSocket socket;
        Recorder recorder(socket);
        // TLS can only start once the TCP connection is up, so it starts from the connect handler.
        recorder.onConnect = [&] { socket.StartTls(TlsSettings{c.serverName, testCa}); };
        recorder.onTls = [&] {
            // No byte may be handed over before the handshake ends.
            EXPECT_TRUE(recorder.data.empty());
            Ask(socket, c.method, c.path);
        };
        ASSERT_TRUE(socket.Connect(c.host, tlsPort));
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(), (Story{"connect", "tls", "data", "close"}));
        ExpectAnswer(recorder.data, c.length);
        if (c.method == "GET") {
            // The body starts after the empty line that ends the headers; its size must equal the
            // full 1048576 bytes that were told.
            const std::size_t body = recorder.data.find("\r\n\r\n");
            ASSERT_NE(body, std::string::npos);
            EXPECT_EQ(recorder.data.size() - body - 4, 1048576u);
        }
    }
}

TEST_F(TlsSocket, RunsInsideAProxysTunnel) {
    const std::string proxy = Env("TOLVANIX_PROXY");
    // The proxy login from the environment is base64-encoded, as Basic authorization needs.
    const std::string login = QByteArray::fromStdString(Env("TOLVANIX_PROXY_LOGIN")).toBase64().toStdString();
    const std::string authority = "127.0.0.1:" + std::to_string(tlsPort);
    QtSocket socket;
    Recorder recorder(socket);
    bool tunnelOpen = false;
    // The tunnel request goes out as soon as the proxy connection is up.
    recorder.onConnect = [&] {
        socket.SendData("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                        "\r\nProxy-Authorization: Basic " + login + "\r\n\r\n");
    };
    recorder.onData = [&] {
        // This waits until the proxy's whole reply has arrived. tunnelOpen keeps later data (the
        // TLS answer) from being taken for the proxy's reply again.
        if (tunnelOpen || recorder.data.find("\r\n\r\n") == std::string::npos) return;
        tunnelOpen = true;
        EXPECT_EQ(recorder.data.rfind("HTTP/1.1 200", 0), 0u) << recorder.data;
        // Clearing the buffer keeps the proxy's reply out of the answer checked below.
        recorder.data.clear();
        // TLS then starts on the same socket, so the handshake runs inside the tunnel.
        socket.StartTls(TlsSettings{"localhost", testCa});
    };
    recorder.onTls = [&] { Ask(socket, "HEAD", "/files/2560.bin"); };
    // The proxy is given as host:port, split at its last colon. std::stoi throws if the port part
    // is not a number.
    const std::size_t colon = proxy.rfind(':');
    ASSERT_TRUE(socket.Connect(proxy.substr(0, colon), std::uint16_t(std::stoi(proxy.substr(colon + 1)))));
    recorder.RunToEnd();
    // The first "data" is the proxy's reply; the second is the server's answer from inside TLS.
    EXPECT_EQ(recorder.Story(), (Story{"connect", "data", "tls", "data", "close"}));
    ExpectAnswer(recorder.data, "2560");
}

TEST_F(TlsSocket, SendsTheServerNameAndMatchesWildcardsOfOneLabel) {
    // The names server shows nginx's certificate only to a client that says
    // "localhost" in its hello; to others, one for *.files.tolvanix.test.
    EXPECT_EQ(Handshake(namesPort, "localhost", testCa), kEstablished);
    EXPECT_EQ(Handshake(namesPort, "some.files.tolvanix.test", namesCa), kEstablished);
    // Name matching ignores case.
    EXPECT_EQ(Handshake(namesPort, "Some.FILES.tolvanix.test", namesCa), kEstablished);
}

// ---- Certificates that fail ----------------------------------------------------

TEST_F(TlsSocket, ReportsWhatTheCertificateCheckFound) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string empty = folder.filePath("empty.pem").toStdString();
    // This creates a file of zero bytes.
    std::ofstream(empty).close();
    // The file has the PEM frame but no certificate a reader can use.
    const std::string notCertificates = folder.filePath("not-certificates.pem").toStdString();
    std::ofstream(notCertificates) << "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n"
                                      "-----END CERTIFICATE-----\n";
    struct Case {
        const char* what;
        std::uint16_t port;
        std::string serverName;
        std::string trustedFile;
        int number;
    };
    // Each case gives the server's port, the name asked for, the trust file, and the one error
    // number expected.
    const Case cases[] = {
        {"a certificate for another name", otherNamePort, "localhost", testCa, kErrorCertificateWrongName},
        {"an address the certificate does not name", tlsPort, "127.0.0.2", testCa, kErrorCertificateWrongName},
        {"a name the certificate does not hold", tlsPort, "other.invalid", testCa, kErrorCertificateWrongName},
        {"an expired certificate", expiredPort, "localhost", testCa, kErrorCertificateDates},
        {"a CA that is not the file's", tlsPort, "localhost", unrelatedCa, kErrorCertificateUntrusted},
        {"a file that is missing", tlsPort, "localhost", folder.filePath("none.pem").toStdString(),
         kErrorCertificateUntrusted},
        {"an empty file", tlsPort, "localhost", empty, kErrorCertificateUntrusted},
        {"a file without a readable certificate", tlsPort, "localhost", notCertificates,
         kErrorCertificateUntrusted},
        {"the system's roots, which lack the test CA", tlsPort, "localhost", "", kErrorCertificateUntrusted},
        // Several at once: trust comes first, then dates, then the name.
        {"expired, from an untrusted CA", expiredPort, "localhost", unrelatedCa, kErrorCertificateUntrusted},
        {"expired and for another name", expiredPort, "other.invalid", testCa, kErrorCertificateDates},
        {"another name, from an untrusted CA", otherNamePort, "localhost", unrelatedCa,
         kErrorCertificateUntrusted},
        // The names server's certificate: subject cn-only.tolvanix.test,
        // subjectAltName *.files.tolvanix.test.
        {"the subject's name, which browsers ignore", namesPort, "cn-only.tolvanix.test", namesCa,
         kErrorCertificateWrongName},
        {"the domain a wildcard stands below", namesPort, "files.tolvanix.test", namesCa,
         kErrorCertificateWrongName},
        {"two labels for a wildcard's one", namesPort, "a.b.files.tolvanix.test", namesCa,
         kErrorCertificateWrongName},
    };
    // Each case gets its own connection through Handshake.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Handshake(c.port, c.serverName, c.trustedFile), FailedWith(c.number));
    }
}

TEST_F(TlsSocket, HonoursSslCertFileAndDirAsOpenSslDoes) {
    using Value = std::optional<std::string>;
    struct Case {
        const char* what;
        Value certFile;
        Value certDir;
        std::string trustedFile;
        bool trusted;
    };
    // An unset variable is nullopt, and an empty string means set but empty; the cases use both.
    const Value unset;
    const Case cases[] = {
        {"neither: the system's roots", unset, unset, "", false},
        {"SSL_CERT_FILE with the CA", testCa, unset, "", true},
        {"SSL_CERT_FILE with another CA", unrelatedCa, unset, "", false},
        {"SSL_CERT_FILE set empty", std::string(), unset, "", false},
        {"SSL_CERT_DIR with the CA hashed", unset, hashedDir, "", true},
        {"SSL_CERT_DIR, a list", unset, "/nonexistent:" + hashedDir + ":", "", true},
        {"SSL_CERT_DIR with the CA under a plain name", unset, plainDir, "", false},
        {"both: the file's CA", testCa, plainDir, "", true},
        {"both: the folder's CA", unrelatedCa, hashedDir, "", true},
        {"SSL_CERT_FILE, and SSL_CERT_DIR set empty", testCa, std::string(), "", true},
        {"a trusted file over SSL_CERT_FILE", testCa, unset, unrelatedCa, false},
        {"a trusted file over SSL_CERT_DIR", unset, hashedDir, unrelatedCa, false},
        {"a trusted file and the variables", unrelatedCa, plainDir, testCa, true},
    };
    // Each case twice: what was read for a value is kept, not mixed up.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (round ? " (again)" : ""));
            // Both guards end with each pass, so no variable carries over into the next case.
            ScopedEnv file("SSL_CERT_FILE", c.certFile);
            ScopedEnv dir("SSL_CERT_DIR", c.certDir);
            // With no trust file given, trust comes from the environment variables or the system.
            // These cases expect a trust file, when given, to replace both.
            EXPECT_EQ(Handshake(tlsPort, "localhost", c.trustedFile),
                      c.trusted ? kEstablished : FailedWith(kErrorCertificateUntrusted));
        }
    }
}

// ---- Handshakes that fail --------------------------------------------------------

TEST_F(TlsSocket, AHandshakeThatBreaksIsASecureChannelFailure) {
    // Never PeerClosed, and told once.
    EXPECT_EQ(Handshake(plainPort, "localhost", testCa), FailedWith(kErrorSecureChannelFailed))
        << "a server that speaks plain http";
    // The closing peer accepts the connection and closes before any handshake.
    EXPECT_EQ(Handshake(closingPort, "localhost", testCa), FailedWith(kErrorSecureChannelFailed))
        << "a peer that closes at once";
}

// Close is called inside the connect handler, right after StartTls, so the handshake is stopped
// before any answer comes.
TEST_F(TlsSocket, CloseInTheHandshakeEndsItSilently) {
    // The stalled peer never answers; nginx answers at once, to a socket
    // that has gone.
    for (const std::uint16_t port : {stalledPort, tlsPort}) {
        SCOPED_TRACE(port == stalledPort ? "stalled peer" : "nginx");
        QtSocket socket;
        Recorder recorder(socket);
        recorder.onConnect = [&] {
            socket.StartTls(TlsSettings{"localhost", testCa});
            socket.Close();
            EXPECT_TRUE(socket.IsClosed());
            recorder.ended = true;
        };
        ASSERT_TRUE(socket.Connect("127.0.0.1", port));
        recorder.RunToEnd();

        // The same socket, once more, plain: only this connection is heard.
        recorder.ended = false;
        recorder.onConnect = [&] { Ask(socket, "HEAD", "/files/1025.bin"); };
        ASSERT_TRUE(socket.Connect("127.0.0.1", plainPort));
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(), (Story{"connect", "connect", "data", "close"}));
        ExpectAnswer(recorder.data, "1025");
    }
}

TEST_F(TlsSocket, FailsAfterStartTlsReturnedWhenTheConnectionIsGone) {
    for (const bool closeAtOnce : {false, true}) {
        SCOPED_TRACE(closeAtOnce ? "closed right after StartTls" : "left to fail");
        QtSocket socket;
        Recorder recorder(socket);
        // The closing peer accepts and hangs up, so the socket is already closed before TLS is
        // asked for.
        ASSERT_TRUE(socket.Connect("127.0.0.1", closingPort));
        recorder.RunToEnd();
        ASSERT_EQ(recorder.Story(), (Story{"connect", "close"}));

        // RunToEnd set `ended`; it is reset so the next run waits for a new ending.
        recorder.ended = false;
        socket.StartTls(TlsSettings{"localhost", testCa});
        // StartTls on a closed connection must not report anything before it returns; two events
        // means only connect and close.
        EXPECT_EQ(recorder.events.size(), 2u) << "an event inside StartTls";
        if (!closeAtOnce) {
            recorder.RunToEnd();
            // The failure comes afterwards from the event loop, as a single error after the close.
            EXPECT_EQ(recorder.Story(), (Story{"connect", "close", "error 12157"}));
            continue;
        }
        // Closing straight after StartTls must swallow that pending failure. Only the new plain
        // exchange's events may follow.
        socket.Close();
        recorder.onConnect = [&] { Ask(socket, "HEAD", "/files/1025.bin"); };
        ASSERT_TRUE(socket.Connect("127.0.0.1", plainPort));
        recorder.RunToEnd();
        EXPECT_EQ(recorder.Story(), (Story{"connect", "close", "connect", "data", "close"}));
    }
}

// ---- The system's trust store (a private one: with_tls_servers.py --system-roots)

using SystemRoots = ServersTest;

TEST_F(SystemRoots, TrustsTheSystemsStoreAndWhatTheVariablesLeaveOfIt) {
    // Only a run with a private system store holding the test CA can show which system parts the
    // variables replace.
    if (Env("TOLVANIX_SYSTEM_ROOTS") != "1")
        GTEST_SKIP() << "run through with_tls_servers.py --system-roots";
    using Value = std::optional<std::string>;
    struct Case {
        const char* what;
        Value certFile;
        Value certDir;
        std::string trustedFile;
        bool trusted;
    };
    const Value unset;
    // The store holds the test CA in its folder (hashed) and in its bundle.
    const Case cases[] = {
        {"the system's store", unset, unset, "", true},
        {"SSL_CERT_FILE replaces the bundle, the folder stays", unrelatedCa, unset, "", true},
        {"SSL_CERT_DIR replaces the folder, the bundle stays", unset, plainDir, "", true},
        {"both replaced", unrelatedCa, plainDir, "", false},
        {"a trusted file alone", unset, unset, unrelatedCa, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv file("SSL_CERT_FILE", c.certFile);
        ScopedEnv dir("SSL_CERT_DIR", c.certDir);
        EXPECT_EQ(Handshake(tlsPort, "localhost", c.trustedFile),
                  c.trusted ? kEstablished : FailedWith(kErrorCertificateUntrusted));
    }
}

// ---- What the checks found, in the core's terms ---------------------------------

TEST(TlsChecks, SortsQtsVerdictsIntoTheCoresProblems) {
    using E = QSslError;
    struct Case {
        std::vector<E::SslError> errors;
        bool untrusted, badDates, wrongName;
        int number;
    };
    // When several verdicts come together, untrusted outweighs bad dates, which outweigh a wrong
    // name. For example, expired plus hostname mismatch gives the dates error. A list holding only
    // NoError still counts as untrusted, as an empty one does.
    const Case cases[] = {
        {{E::CertificateExpired}, false, true, false, kErrorCertificateDates},
        {{E::CertificateNotYetValid}, false, true, false, kErrorCertificateDates},
        {{E::HostNameMismatch}, false, false, true, kErrorCertificateWrongName},
        {{E::CertificateExpired, E::HostNameMismatch}, false, true, true, kErrorCertificateDates},
        {{E::UnableToGetLocalIssuerCertificate, E::UnableToVerifyFirstCertificate}, true, false, false,
         kErrorCertificateUntrusted},
        {{E::SelfSignedCertificate, E::CertificateExpired, E::HostNameMismatch}, true, true, true,
         kErrorCertificateUntrusted},
        {{E::SelfSignedCertificateInChain}, true, false, false, kErrorCertificateUntrusted},
        {{E::UnableToGetIssuerCertificate}, true, false, false, kErrorCertificateUntrusted},
        {{E::CertificateSignatureFailed}, true, false, false, kErrorCertificateUntrusted},
        {{E::CertificateRevoked}, true, false, false, kErrorCertificateUntrusted},
        {{E::InvalidCaCertificate}, true, false, false, kErrorCertificateUntrusted},
        {{E::PathLengthExceeded}, true, false, false, kErrorCertificateUntrusted},
        {{E::InvalidPurpose}, true, false, false, kErrorCertificateUntrusted},
        {{E::CertificateUntrusted}, true, false, false, kErrorCertificateUntrusted},
        {{E::CertificateRejected}, true, false, false, kErrorCertificateUntrusted},
        {{E::CertificateBlacklisted}, true, false, false, kErrorCertificateUntrusted},
        {{E::InvalidNotAfterField}, true, false, false, kErrorCertificateUntrusted},
        {{E::NoPeerCertificate}, true, false, false, kErrorCertificateUntrusted},
        {{E::UnspecifiedError}, true, false, false, kErrorCertificateUntrusted},
        // A failed check that names nothing is still a failed check.
        {{}, true, false, false, kErrorCertificateUntrusted},
        {{E::NoError}, true, false, false, kErrorCertificateUntrusted},
    };
    // The enum values become QSslError objects; their numbers go into the trace to name a failing
    // case.
    for (const Case& c : cases) {
        QList<QSslError> errors;
        std::string what;
        for (const E::SslError error : c.errors) {
            errors.append(QSslError(error));
            what += std::to_string(int(error)) + " ";
        }
        SCOPED_TRACE("QSslError " + what);
        // The three flags are checked on their own, then together through the number the core
        // gives them.
        const query::CertificateProblems problems = CertificateProblemsOf(errors);
        EXPECT_EQ(problems.untrusted, c.untrusted);
        EXPECT_EQ(problems.badDates, c.badDates);
        EXPECT_EQ(problems.wrongName, c.wrongName);
        EXPECT_EQ(query::CertificateErrorNumber(problems), c.number);
    }
}

TEST(TlsChecks, NamesTheHostBySubjectAltNameAsBrowsersDo) {
    struct Case {
        std::vector<const char*> dns;
        std::vector<const char*> ips;
        const char* host;
        bool named;
    };
    // The cases cover exact and case-insensitive DNS names, single-label leftmost wildcards, IDN
    // names against their ASCII form, and IP addresses matched only by IP entries.
    const Case cases[] = {
        {{"localhost"}, {}, "localhost", true},
        {{"other.invalid", "localhost"}, {}, "localhost", true},
        {{"localhost"}, {}, "LocalHost", true},
        {{"LOCALHOST"}, {}, "localhost", true},
        {{"localhost"}, {}, "localhost.", true},
        {{"localhost"}, {}, "localhost2", false},
        {{"www.example.com"}, {}, "example.com", false},
        {{}, {}, "localhost", false},
        // Wildcards: the whole leftmost label, one label, below two or more.
        {{"*.example.com"}, {}, "files.example.com", true},
        {{"*.example.com"}, {}, "example.com", false},
        {{"*.example.com"}, {}, "a.files.example.com", false},
        {{"*.example.com"}, {}, ".example.com", false},
        {{"*.com"}, {}, "example.com", false},
        {{"f*.example.com"}, {}, "files.example.com", false},
        {{"*s.example.com"}, {}, "files.example.com", false},
        {{"files.*.com"}, {}, "files.example.com", false},
        {{"*.*.example.com"}, {}, "a.b.example.com", false},
        // International names, in their ASCII form.
        {{"xn--e1afmkfd.xn--p1ai"}, {}, "пример.рф", true},
        {{"*.xn--p1ai"}, {}, "пример.рф", false},
        // Addresses: by an IP entry only, never a DNS one or a wildcard.
        {{}, {"127.0.0.1"}, "127.0.0.1", true},
        {{}, {"127.0.0.1"}, "127.0.0.2", false},
        {{"127.0.0.1"}, {}, "127.0.0.1", false},
        {{"*.0.0.1"}, {}, "127.0.0.1", false},
        {{}, {"::1"}, "::1", true},
        {{}, {"0:0:0:0:0:0:0:1"}, "::1", true},
        {{}, {"::1"}, "::2", false},
        {{}, {"127.0.0.1"}, "::ffff:127.0.0.1", false},
        {{}, {"127.0.0.1"}, "localhost", false},
        {{"localhost"}, {"127.0.0.1", "::1"}, "::1", true},
    };
    for (const Case& c : cases) {
        // A multimap holds any number of DNS and IP entries, as a certificate's subjectAltName
        // does.
        QMultiMap<QSsl::AlternativeNameEntryType, QString> names;
        std::string what;
        for (const char* name : c.dns) {
            names.insert(QSsl::DnsEntry, QString::fromUtf8(name));
            what += std::string(" DNS:") + name;
        }
        for (const char* address : c.ips) {
            names.insert(QSsl::IpAddressEntry, QString::fromUtf8(address));
            what += std::string(" IP:") + address;
        }
        SCOPED_TRACE(std::string(c.host) + " against" + what);
        const query::CertificateNameMatch match = MatchSubjectAltNames(names, QString::fromUtf8(c.host));
        EXPECT_EQ(match == query::CertificateNameMatch::Named, c.named);
        // A certificate with no DNS or IP entry names no host at all.
        EXPECT_EQ(match == query::CertificateNameMatch::NoHost, c.dns.empty() && c.ips.empty());
    }
}

}  // namespace
}  // namespace tolvanix::qt

// Google Test reads its flags first and removes them from argc/argv. QCoreApplication must exist
// before any test so that QtSocket has an event loop to run.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
