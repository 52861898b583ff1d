// The main window as a model: its controls' state and its handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ports.h"
#include "query/answer.h"
#include "query/url.h"
#include "query/ws.h"
#include "window/controls.h"

namespace tolvanix::settings {
class Module1;
class Module2;
class SettingsLocation;
}  // namespace tolvanix::settings
namespace tolvanix::desktop {
class Buffer;
}

namespace tolvanix::window {

// What a query needs of the platform.
struct FormPorts {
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

enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };

inline constexpr const char* kContactAddress = "mailto:de-l-or@tolvanix.org";
inline constexpr const char* kHomePage = "http://tolvanix.org/";

class Form1 : public SocketListener {
    // First: the controls below report to it from their construction on.
    ChangeNotifier notifier_;

public:
    static constexpr int kQueryTimeoutMs = 30000;
    static constexpr int kMaxRedirects = 20;
    static constexpr int kDefaultResultBalloonMs = 3000;
    static constexpr int kExpandedHeight = 6555;
    static constexpr int kCollapsedHeight = 3735;

    // Without desktop ports the window runs queries only (the size command).
    explicit Form1(FormPorts ports, const DesktopPorts* desktop = nullptr);
    ~Form1() override;

    void SetObserver(FormObserver* observer) { notifier_.SetObserver(observer); }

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
    Control Text1;
    Control Text2;
    ListBox List1;
    Control Label3;
    Control Label6;
    Control Command1;
    Control Command2;
    Control Frame1;
    Control Frame4;
    CheckBox Check1;
    CheckBox Check2;
    CheckBox Check3;
    CheckBox Check4;
    CheckBox Check6;
    CheckBox chkUseProxy;
    Control txtProxy;
    Control txtUserName;
    Control txtPassword;
    Control Text7;
    Control Text6;
    ComboBox Combo1;

    // The control with this id, or nullptr for one the layout alone describes.
    Control* Find(ControlId id);

    // The window sends the proxy login whenever it uses the proxy; the size
    // command only when it was given a proxy user.
    bool SendProxyLogin = true;

    // The answer of the current query, as text.
    std::string LastResponse;
    // The query's start (clock milliseconds) until the answer comes; then
    // its response time in milliseconds.
    std::int64_t RequestStart = 0;
    // A "Link cached" balloon waits for its click.
    bool LinkBalloonPending = false;

    query::WS WS;

    // Start-up; false when another instance runs and this one must end.
    bool Form_Load();
    // The close steps; a close is never refused.
    void Form_QueryUnload();
    // Runs the close steps and tells the front end to end the program.
    void Unload();
    // After any change of the window's size or state.
    void Form_Resize();

    void Command1_Click();
    void Command2_Click();
    void Label5_Click();
    void Image1_Click();

    void WinS_Connect() override;
    void WinS_DataArrival(std::size_t bytesTotal) override;
    void WinS_Close() override;
    void WinS_Error(int number) override;

    // The clipboard changed.
    void ClipboardChanged();
    void ExternalTool();
    void oTrayIcon_BalloonClick(int ClickType);
    void oTrayIcon_TrayMouseEvent(int MouseEvent);

    const QueryOutcome& Outcome() const { return outcome_; }
    const std::string& SettingsFile() const;

private:
    void AddLog(const std::string& text);
    void ShowError(int code, const std::string& text);
    void EnableInput();

    void ConnectCheckBoxes();
    void StoreCheckBox(const char* key, const CheckBox& box);
    void LoadCheckBox(CheckBox& box, const char* key, const char* fallback);
    std::string ReadSetting(const char* section, const char* key, const char* fallback);
    void WriteSetting(const char* section, const char* key, const std::string& value);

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
    std::unique_ptr<DesktopPorts> desktop_;
    std::unique_ptr<settings::Module2> module2_;
    std::unique_ptr<settings::Module1> module1_;
    std::unique_ptr<desktop::Buffer> buffer_;

    WindowState state_ = WindowState::Normal;
    bool visible_ = false;
    int height_ = kExpandedHeight;
    bool loaded_ = false;       // start-up went past the instance check
    bool trayCreated_ = false;

    // The query in flight.
    bool connectionActive_ = false;
    std::string currentUrl_;          // the address of the current hop
    query::HttpUrl currentTarget_;    // the same, read
    query::HttpUrl requestedTarget_;  // what the user asked for: the site login goes only there
    bool useProxy_ = false;
    std::string proxy_;
    int redirects_ = 0;
    query::AnswerReader reader_;
    QueryOutcome outcome_;
};

}  // namespace tolvanix::window
