// One size query: from an address to its size, a redirect chain, an error.
// It connects (straight, through a proxy or its tunnel, with TLS), asks
// HEAD and, when HEAD will not tell, a ranged GET, follows redirects, keeps
// a connection for the next hop to the same server, and keeps to its time
// limit. What it finds goes to its listener; what the user sees of it is
// the listener's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports.h"
#include "query/answer.h"
#include "query/connection.h"
#include "query/url.h"

namespace tolvanix::query {

// What a query is asked with; it keeps all of it until it ends.
struct SizeQueryInput {
    static constexpr int kDefaultTimeoutMs = 30000;

    std::string address;               // as the user gave it
    std::optional<std::string> proxy;  // "host:port" as given; none: straight to the server
    std::optional<Login> siteLogin;    // only ever sent to the address's own site
    std::optional<Login> proxyLogin;   // only ever sent to the proxy
    // How long the whole query may take, redirects included.
    int timeoutMs = kDefaultTimeoutMs;
    // A PEM file whose certificates alone are trusted for https servers;
    // empty: the system's trust store.
    std::string trustedCertificatesFile;
};

// How a query ended.
struct SizeQueryOutcome {
    enum class Kind {
        Sized,   // a 200 answer: the size, or that it is unknown
        Failed,  // code and message say why: a socket error, an HTTP status, a bad answer
        // Ended without a size and without a failure of the network's own:
        // an address or proxy that could not be read, or a status the
        // program has no words for (code: the status, message: its phrase).
        EndedWithoutSize,
    };
    Kind kind = Kind::Failed;
    int code = 0;
    std::string message;  // safe to show: whatever a server sent is escaped
    // Sized: the size in bytes (none when the answer gave none) and its text.
    std::optional<std::int64_t> bytes{};
    std::string sizeText{};
    // The file's name: the server's own for a result, else the address's.
    std::string fileName;
    int status = 0;               // of the last answer judged; 0 for none
    std::string method = "HEAD";  // the request whose answer gave the size
    // The last hop's address: absolute when it could be read, as given if not.
    std::string finalAddress;
    std::int64_t responseMs = 0;  // from the start to the end
};

// "<size> - <file name>": how a result is shown and reported.
std::string ResultLineText(const SizeQueryOutcome& outcome);

// What a query tells as it goes, on the thread of the socket's events.
class SizeQueryListener {
public:
    virtual ~SizeQueryListener() = default;
    // A step of the query, for the user's log (raw: may quote a server).
    virtual void QueryLog(const std::string& line) = 0;
    // The server's answer that the outcome stands on, as it came.
    virtual void QueryAnswer(std::string_view answer) = 0;
    // The query now asks another address: a redirect's, or the HEAD's
    // again when a ranged GET told nothing.
    virtual void QueryAddressChanged(const std::string& address) = 0;
    // Called once, last: the query touches nothing of its own afterwards.
    virtual void QueryEnded(const SizeQueryOutcome& outcome) = 0;
};

// The platform's services a query uses; the socket and the timer are its
// own while it runs.
struct SizeQueryPorts {
    Socket& socket;
    Timer& timer;
    Clock& clock;
    Locale& locale;
    Codec& codec;
};

class SizeQuery : private SocketListener {
public:
    static constexpr int kMaxRedirects = 20;

    SizeQuery(SizeQueryPorts ports, SizeQueryListener& listener);
    ~SizeQuery() override;
    SizeQuery(const SizeQuery&) = delete;
    SizeQuery& operator=(const SizeQuery&) = delete;

    // Starts a query; one still running is abandoned first.
    void Start(SizeQueryInput input);
    // Ends a running query without a word to the listener.
    void Abandon();
    bool Running() const { return running_; }

private:
    // Where the current hop's connection stands: https adds a proxy's
    // tunnel and a TLS handshake before the request.
    enum class HopStage { Connecting, Tunnel, Handshake, Request };
    // The code of a failure that is no socket error and no HTTP status.
    static constexpr int kNoAnswerCode = 0;

    // SocketListener: the current hop's connection.
    void Connected() override;
    void DataArrived(std::size_t bytesTotal) override;
    void PeerClosed() override;
    void Failed(int number, const std::string& text) override;
    void TlsEstablished() override;

    // The hop's connection (size_query_hop.cpp).
    void StartConnection();
    bool AskOnKeptConnection();
    void AskAgainOnNewConnection();
    void ConnectionRefused(OpenFailure failure);
    void OpenTunnel();
    void StartTls();
    void SendRequest();
    void CloseConnection();

    // Judging an answer (size_query_answers.cpp).
    void JudgeAnswer();
    void JudgeTunnelAnswer();
    void JudgeHeadAnswer(AnswerReader::Progress progress);
    void EndSized(const Answer& answer, std::optional<std::int64_t> length, bool fromRangedGet);

    // The second question (size_query_ranged_get.cpp).
    void StartRangedGet();
    void JudgeRangedGetAnswer(AnswerReader::Progress progress);
    void FallBackToHead();

    // size_query_redirect.cpp
    void FollowRedirect(const Answer& answer);

    // The endings (size_query.cpp).
    void OnTimeout();
    void Log(const std::string& line) { listener_.QueryLog(line); }
    void ShowAnswer(std::string_view answer) { listener_.QueryAnswer(answer); }
    void EndFailed(int code, const std::string& message);
    void FailWithLog(int code, const std::string& logLine, const std::string& message);
    void EndWithoutSize(const std::string& logLine, int code = 0, const std::string& message = {});
    void Finish();
    // The outcome's common part, for the current hop.
    SizeQueryOutcome OutcomeOf(SizeQueryOutcome::Kind kind) const;
    void End(const SizeQueryOutcome& outcome);

    SizeQueryPorts ports_;
    SizeQueryListener& listener_;
    SizeQueryInput input_;
    QueryConnection connection_;
    bool running_ = false;
    std::int64_t startMs_ = 0;

    bool connectionActive_ = false;
    HopStage stage_ = HopStage::Connecting;
    // A HEAD's answer left its connection open (HTTP/1.1 keep-alive): the
    // next hop to the same scheme, host and port asks on it, without a new
    // connection or TLS handshake. Never kept past the query.
    bool connectionKept_ = false;
    HttpUrl keptFor_;
    // This hop asks on a kept connection: should the server have closed it
    // meanwhile, the hop is asked once more on a new one.
    bool onKeptConnection_ = false;

    std::string currentUrl_;          // the address of the current hop
    bool addressRead_ = false;        // the given address could be read
    UrlError addressError_ = UrlError::None;  // why not
    HttpUrl currentTarget_;           // the address of the current hop, read
    HttpUrl requestedTarget_;         // what was asked for: the site login goes only there
    int redirects_ = 0;
    int answerStatus_ = 0;
    std::string lastAnswer_;          // the current hop's answer header, as it came
    AnswerReader reader_;

    // The second question: a ranged GET, asked once, when HEAD did not tell
    // the size; when it tells nothing either, the HEAD's answer stands.
    bool rangedGet_ = false;
    bool rangedGetTried_ = false;
    std::string headAnswer_;
    std::string headUrl_;
    HttpUrl headTarget_;
    int headRedirects_ = 0;
};

}  // namespace tolvanix::query
