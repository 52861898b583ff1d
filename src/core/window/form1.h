// The main window as a model: its controls' state and its handlers.
#pragma once

#include <cstdint>
#include <string>

#include "ports.h"
#include "query/answer.h"
#include "query/url.h"
#include "query/ws.h"
#include "window/controls.h"

namespace tolvanix::window {

struct FormPorts {
    Socket& socket;
    Tray& tray;
    Clock& clock;
    Timer& queryTimer;
    Locale& locale;
    Codec& codec;
};

// How the latest query ended, for a caller that waits for it.
struct QueryOutcome {
    enum class Kind {
        None,     // no query yet
        Running,
        Result,   // a 200 answer: the size is shown
        Error,    // the error balloon was shown
        Ended,    // ended without a size or an error balloon; the log says why
    };
    Kind kind = Kind::None;
    int code = 0;
    std::string message;
};

class Form1 : public SocketListener {
    // First: the controls below report to it from their construction on.
    ChangeNotifier notifier_;

public:
    static constexpr int kQueryTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 20;
    static constexpr int kDefaultResultBalloonMs = 3000;

    explicit Form1(FormPorts ports);
    ~Form1() override;

    void SetObserver(FormObserver* observer) { notifier_.SetObserver(observer); }

    // Controls the query uses.
    Control Text1;
    Control Text2;
    ListBox List1;
    Control Label3;
    Control Command1;
    CheckBox Check2;
    CheckBox Check4;
    CheckBox chkUseProxy;
    Control txtProxy;
    Control txtUserName;
    Control txtPassword;
    Control Text7;
    Control Text6;
    ComboBox Combo1;

    // The window sends the proxy login whenever it uses the proxy; the size
    // command only when it was given a proxy user.
    bool SendProxyLogin = true;

    // The answer of the current query, as text.
    std::string LastResponse;
    // The query's start (clock milliseconds) until the answer comes; then
    // its response time in milliseconds.
    std::int64_t RequestStart = 0;

    query::WS WS;

    void Command1_Click();

    void WinS_Connect() override;
    void WinS_DataArrival(std::size_t bytesTotal) override;
    void WinS_Close() override;
    void WinS_Error(int number) override;

    const QueryOutcome& Outcome() const { return outcome_; }

private:
    void AddLog(const std::string& text);
    void ShowError(int code, const std::string& text);
    void EnableInput();

    void StartConnection();
    void ConnectionRefused();
    void JudgeAnswer();
    void ShowResult();
    void FollowRedirect(int status);
    void FailQuery(int code, const std::string& logLine, const std::string& balloonText);
    void EndQuietly(const std::string& logLine);
    void CloseConnection();
    void FinishQuery();
    void OnQueryTimeout();

    FormPorts ports_;

    // The query in flight.
    bool connectionActive_ = false;
    std::string currentUrl_;         // the address of the current hop
    query::HttpUrl currentTarget_;   // the same, read
    query::HttpUrl requestedTarget_; // what the user asked for: the site login goes only there
    bool useProxy_ = false;
    std::string proxy_;
    int redirects_ = 0;
    query::AnswerReader reader_;
    QueryOutcome outcome_;
};

}  // namespace tolvanix::window
