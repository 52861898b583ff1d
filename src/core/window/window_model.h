// The main window as a model: its controls' state and its handlers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ports.h"
#include "query/size_query.h"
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

// What the window needs of the platform for its queries and their balloons.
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

// How the latest query ended, as the window showed it.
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

class WindowModel : private query::SizeQueryListener {
    // First: the controls below report to it from their construction on.
    ChangeNotifier notifier_;

public:
    static constexpr int kDefaultResultBalloonMs = 3000;
    static constexpr int kExpandedHeight = 6555;
    static constexpr int kCollapsedHeight = 3735;

    // Without desktop ports the window runs queries only: no settings,
    // passwords, autostart or clipboard.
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

    // A "Link cached" balloon waits for its click.
    bool LinkBalloonPending = false;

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
    const std::string& SettingsFile() const;

private:
    void AddLog(const std::string& text);
    void EnableInput();

    // What the query tells the window.
    void QueryLog(const std::string& line) override;
    void QueryAnswer(std::string_view answer) override;
    void QueryAddressChanged(const std::string& address) override;
    void QueryEnded(const query::SizeQueryOutcome& outcome) override;
    void ShowResult(const query::SizeQueryOutcome& outcome);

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

    query::SizeQuery query_;
    QueryOutcome outcome_;
};

}  // namespace tolvanix::window
