// The main window as a model: its controls' state and its handlers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ports.h"
#include "query/answer.h"
#include "query/connection.h"
#include "query/url.h"
#include "window/controls.h"

namespace tolvanix::settings {
class AutostartEntry;
class SettingsStorage;
class SettingsLocation;
}  // namespace tolvanix::settings
namespace tolvanix::desktop {
class ClipboardWatcher;
}

namespace tolvanix::window {

// What a query needs of the platform.
struct QueryPorts {
    Socket& socket;
    Tray& tray;
    Clock& clock;
    Timer& queryTimer;
    Locale& locale;
    Codec& codec;
};

// What the desktop program needs beyond a query.
struct DesktopPorts {
    Clipboard& clipboard;
    Shell& shell;
    ProfileStore& profiles;
    AutorunStore& autorun;
    SecretStore& secrets;
    InstanceLock& instance;
    Dialogs& dialogs;
    settings::SettingsLocation& location;
    ProgramPaths paths;
};

// How the latest query ended, for a caller that waits for it.
struct QueryOutcome {
    enum class Kind {
        None,  // no query yet
        Running,
        Result,  // a 200 answer: the size is shown
        Error,   // the error balloon was shown
        Ended,   // ended without a size or an error balloon; the log says why
    };
    Kind kind = Kind::None;
    int code = 0;
    std::string message;
    // A Result's size in bytes (empty when the answer gave none), and the
    // result line's text for it.
    std::optional<std::int64_t> bytes{};
    std::string sizeText{};
    // The request whose answer was judged.
    std::string method = "HEAD";
};

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

inline constexpr const char* kContactAddress = "mailto:de-l-or@tolvanix.org";
inline constexpr const char* kHomePage = "http://tolvanix.org/";

class WindowModel : public SocketListener {
    // First: the controls below report to it from their construction on.
    ChangeNotifier notifier_;

public:
    static constexpr int kQueryTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 20;
    static constexpr int kDefaultResultBalloonMs = 3000;
    static constexpr int kExpandedHeight = 6555;
    static constexpr int kCollapsedHeight = 3735;

    // Without desktop ports the window runs queries only (the size command).
    explicit WindowModel(QueryPorts ports, const DesktopPorts* desktop = nullptr);
    ~WindowModel() override;

    void SetObserver(WindowObserver* observer) { notifier_.SetObserver(observer); }

    // The window itself.
    const std::string Caption = "Tolvanix";
    WindowState State() const { return state_; }
    void SetState(WindowState state);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Outer height in twips, title bar and borders included.
    int Height() const { return height_; }
    void SetHeight(int twips);
    // The client area's height for the outer height.
    int ClientHeight() const;

    // The controls whose state changes; the rest are fixed by the layout.
    Control AddressBox;
    Control AnswerBox;
    ListBox LogList;
    Control ResultLine;
    Control VersionLabel;
    Control GetSizeButton;
    Control ExpandButton;
    Control SiteLoginFrame;
    Control ProxyFrame;
    CheckBox CaughtLinkMessageCheck;
    CheckBox ConnectingMessageCheck;
    CheckBox AutostartCheck;
    CheckBox SiteLoginCheck;
    CheckBox SizeOnTheFlyCheck;
    CheckBox UseProxyCheck;
    Control ProxyAddressBox;
    Control SiteUserBox;
    Control SitePasswordBox;
    Control ProxyUserBox;
    Control ProxyPasswordBox;
    ComboBox BalloonTimeList;

    // The control with this id, or nullptr for one the layout alone describes.
    Control* Find(ControlId id);
    CheckBox* FindCheckBox(ControlId id);

    // The user clicked a button, a link, the picture or a check box.
    void ControlClicked(ControlId id);
    // The keyboard focus left a control (for another one, or another window).
    void ControlLeft(ControlId id);
    // Enter in the address box: what "Get Size !" does.
    void AddressEntered();

    // The window sends the proxy login whenever it uses the proxy; the size
    // command only when it was given a proxy user.
    bool SendProxyLogin = true;
    // How long a whole query may take, redirects included; the size
    // command lets its user choose.
    int QueryTimeoutMs = kQueryTimeoutMs;
    // A PEM file whose certificates alone are trusted for https servers;
    // empty: the system's trust store (the window never changes it).
    std::string TrustedCertificatesFile;

    // The answer of the current query, as text.
    std::string LastResponse;
    // The query's start (clock milliseconds) until the answer comes; then
    // its response time in milliseconds.
    std::int64_t RequestStart = 0;
    // A "Link cached" balloon waits for its click.
    bool LinkBalloonPending = false;

    query::QueryConnection Connection;

    // Start-up; false when another instance runs and this one must end.
    bool StartUp();
    // The close steps; a close is never refused.
    void RunCloseSteps();
    // Runs the close steps and tells the front end to end the program.
    void CloseProgram();
    // After any change of the window's size or state.
    void WindowResized();

    void GetSize();
    void ToggleExpanded();
    void OpenContactAddress();
    void OpenHomePage();

    void Connected() override;
    void DataArrived(std::size_t bytesTotal) override;
    void PeerClosed() override;
    void Failed(int number, const std::string& text) override;
    void TlsEstablished() override;

    // The clipboard changed.
    void ClipboardChanged();
    void AnnounceCaughtLink();
    void BalloonEvent(int ClickType);
    void TrayMouseEvent(int MouseEvent);
    // The desktop's notification area went away (a panel that restarts or
    // is removed) or came (back).
    void TrayAvailabilityChanged(bool available);
    // A secret store that keeps passwords later than Store returns (a
    // desktop keyring) tells how it ended.
    void PasswordStoreEnded(const std::string& key, bool kept);
    // A secret store that was not ready at start-up can answer now: the
    // password boxes get what it holds, and a query waiting for them starts.
    void SecretsReady();

    const QueryOutcome& Outcome() const { return outcome_; }
    // The latest query's last hop: its address (absolute when it could be
    // read, as typed otherwise), the file name the result line shows for it,
    // and the HTTP status of its answer (0 when it has none).
    std::string QueryAddress() const;
    std::string QueryFileName() const;
    int AnswerStatus() const { return answerStatus_; }
    const std::string& SettingsFile() const;

private:
    void AddLog(const std::string& text);
    void ShowError(int code, const std::string& text);
    // The server's answer, as the answer box shows it.
    void ShowAnswer(std::string_view answer);
    void EnableInput();

    void ConnectCheckBoxes();
    void StoreCheckBox(const char* key, const CheckBox& box);
    void LoadCheckBox(CheckBox& box, const char* key, const char* fallback);
    void LoadPassword(Control& box, const char* key);
    void LoadPasswords();
    bool QueryAwaitsPassword();
    void StorePassword(const Control& box, const char* key);
    void StoreChangedPassword(const Control& box, const char* key);
    void PasswordNotStored(const std::string& key);
    std::string ReadSetting(const char* section, const char* key, const char* fallback);
    void WriteSetting(const char* section, const char* key, const std::string& value);

    void StartConnection();
    bool AskOnKeptConnection();
    void AskAgainOnNewConnection();
    void OpenTunnel();
    void StartTls();
    void SendRequest();
    void JudgeTunnelAnswer();
    void ConnectionRefused(query::OpenFailure failure);
    void JudgeAnswer();
    void JudgeHeadAnswer(query::AnswerReader::Progress progress);
    void StartRangedGet();
    void JudgeRangedGetAnswer(query::AnswerReader::Progress progress);
    void FallBackToHead();
    void ShowResult(const query::Answer& answer, std::optional<std::int64_t> length,
                    bool fromRangedGet);
    void FollowRedirect(const query::Answer& answer);
    void FailQuery(int code, const std::string& logLine, const std::string& balloonText);
    // Ends without a size and without the error balloon; `code` and
    // `message` are what the size command reports (an HTTP status).
    void EndQuietly(const std::string& logLine, int code = 0, const std::string& message = {});
    void CloseConnection();
    void FinishQuery();
    void OnQueryTimeout();

    QueryPorts ports_;
    std::unique_ptr<DesktopPorts> desktop_;
    std::unique_ptr<settings::SettingsStorage> storage_;
    std::unique_ptr<settings::AutostartEntry> autostart_;
    std::unique_ptr<desktop::ClipboardWatcher> clipboardWatcher_;

    WindowState state_ = WindowState::Normal;
    bool visible_ = false;
    int height_ = kExpandedHeight;
    bool loaded_ = false;  // start-up went past the instance check
    bool trayCreated_ = false;
    bool trayAvailable_ = false;  // the notification area is there now
    std::set<std::string> unreadablePasswords_;  // their keys: kept in the file as they are
    // By key, the password the secret store holds, as far as is known.
    std::map<std::string, std::string> storedPasswords_;
    // Keys whose stored password the secret store has yet to give: an empty
    // box is then no reason to forget it.
    std::set<std::string> awaitedPasswords_;
    bool queryHeldForPasswords_ = false;  // "Get Size !" came before them

    // The query in flight.
    bool connectionActive_ = false;
    // Where the current hop's connection stands: https adds a proxy's
    // tunnel and a TLS handshake before the request.
    enum class HopStage { Connecting, Tunnel, Handshake, Request };
    HopStage stage_ = HopStage::Connecting;
    // A HEAD's answer left its connection open (HTTP/1.1 keep-alive): the
    // next hop to the same scheme, host and port asks on it, without a new
    // connection or TLS handshake. Never kept past the query.
    bool connectionKept_ = false;
    query::HttpUrl keptFor_;
    // This hop asks on a kept connection: should the server have closed it
    // meanwhile, the hop is asked once more on a new one.
    bool onKeptConnection_ = false;
    std::string currentUrl_;          // the address of the current hop
    bool addressRead_ = false;        // the typed address could be read
    query::UrlError addressError_ = query::UrlError::None;  // why not
    query::HttpUrl currentTarget_;    // the address of the current hop, read
    query::HttpUrl requestedTarget_;  // what the user asked for: the site login goes only there
    bool useProxy_ = false;
    std::string proxy_;
    int redirects_ = 0;
    int answerStatus_ = 0;
    // The second question: a ranged GET, asked once, when HEAD did not tell
    // the size; when it tells nothing either, the HEAD's answer stands.
    bool rangedGet_ = false;
    bool rangedGetTried_ = false;
    std::string headResponse_;
    std::string headUrl_;
    query::HttpUrl headTarget_;
    std::string headAddressText_;
    int headRedirects_ = 0;
    std::string resultFileName_;            // of the current hop's answer
    query::AnswerReader reader_;
    QueryOutcome outcome_;
};

}  // namespace tolvanix::window
