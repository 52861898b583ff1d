// Start-up and close: the settings travel between pref.ini, the autostart
// entry and the controls.
#include <utility>

#include "desktop/clipboard_watcher.h"
#include "settings/autostart_entry.h"
#include "settings/passwords.h"
#include "settings/settings_storage.h"
#include "settings/stored_text.h"
#include "window/settings_keys.h"
#include "window/window_model.h"

namespace tolvanix::window {

std::string WindowModel::ReadSetting(const char* section, const char* key, const char* fallback) {
    if (!storage_) return fallback;
    return storage_->ReadIni(storage_->SettingsFile(), section, key, fallback);
}

void WindowModel::WriteSetting(const char* section, const char* key, const std::string& value) {
    if (storage_) storage_->WriteIni(storage_->SettingsFile(), section, key, value);
}

const std::string& WindowModel::SettingsFile() const {
    static const std::string none;
    return storage_ ? storage_->SettingsFile() : none;
}

void WindowModel::LoadCheckBox(CheckBox& box, const char* key, const char* fallback) {
    // A value the box does not take (not a number, or not 0, 1 or 2) is
    // refused and the box keeps its state; a new value runs its Click handler.
    if (const auto value = settings::ReadRoundedNumber(ReadSetting(keys::kForm, key, fallback)))
        if (*value >= 0 && *value <= 2) box.SetValue(int(*value));
}

void WindowModel::LoadPassword(Control& box, const char* key) {
    DesktopPorts& d = *desktop_;
    // The protected form is read whole; other values keep their usual limit.
    std::string stored = d.profiles.Read(SettingsFile(), keys::kAuzh, key, "");
    if (!settings::IsProtectedForm(stored)) stored = ReadSetting(keys::kAuzh, key, "");
    const auto password = settings::RestorePassword(d.secrets, ports_.codec, key, stored);
    if (password) {
        box.SetText(*password);
        // An older plain value is in the file only: the store has yet to get it.
        if (stored.empty() || settings::IsProtectedForm(stored)) storedPasswords_[key] = *password;
        return;
    }
    unreadablePasswords_.insert(key);
    AddLog(std::string("Сохранённый пароль (") + key +
           ") не удалось прочитать: он останется в файле настроек, пока не будет введён новый");
}

void WindowModel::LoadPasswords() {
    // A password typed while the store was awaited is the user's newer word:
    // it stands, and goes to the store when its box is left or at the close.
    if (ProxyPasswordBox.Text().empty()) LoadPassword(ProxyPasswordBox, keys::kAuzhPass);
    if (SitePasswordBox.Text().empty()) LoadPassword(SitePasswordBox, keys::kSiteAuzhPass);
    if (!desktop_->secrets.Available())
        AddLog("Хранилище паролей недоступно: пароли не будут сохранены");
}

void WindowModel::SecretsReady() {
    if (!loaded_ || awaitedPasswords_.empty()) return;
    awaitedPasswords_.clear();
    LoadPasswords();
    if (std::exchange(queryHeldForPasswords_, false)) GetSize();
}

void WindowModel::StorePassword(const Control& box, const char* key) {
    // A stored password that could not be read back, or not yet, is not lost
    // to an empty box: it stays until the user types another.
    if (box.Text().empty() && (unreadablePasswords_.count(key) || awaitedPasswords_.count(key)))
        return;
    SecretStore& secrets = desktop_->secrets;
    const auto kept = secrets.Store(key, box.Text());
    if (kept) {
        storedPasswords_[key] = box.Text();
        unreadablePasswords_.erase(key);
    } else if (secrets.Available()) {
        PasswordNotStored(key);
    }
    // Never the password in the clear: without the store it lasts the run.
    WriteSetting(keys::kAuzh, key, kept.value_or(""));
}

void WindowModel::StoreChangedPassword(const Control& box, const char* key) {
    // Without a store start-up said so already; the close writes what it can.
    if (!loaded_ || !desktop_->secrets.Available()) return;
    const auto known = storedPasswords_.find(key);
    if (known != storedPasswords_.end() && known->second == box.Text()) return;
    StorePassword(box, key);
}

void WindowModel::PasswordNotStored(const std::string& key) {
    // Asked again the next time the box is left, and at the close.
    storedPasswords_.erase(key);
    AddLog("Пароль (" + key + ") не удалось сохранить в хранилище паролей");
}

void WindowModel::PasswordStoreEnded(const std::string& key, bool kept) {
    if (!kept) PasswordNotStored(key);
}

void WindowModel::ControlLeft(ControlId id) {
    // A changed password goes to the store when the user is done with its
    // box: a keyring's question (unlock, or make a keyring) then comes while
    // the window is there to answer it, and not half-way through the typing,
    // where it would take the next keystrokes.
    if (id == ControlId::SitePasswordBox)
        StoreChangedPassword(SitePasswordBox, keys::kSiteAuzhPass);
    else if (id == ControlId::ProxyPasswordBox)
        StoreChangedPassword(ProxyPasswordBox, keys::kAuzhPass);
}

bool WindowModel::StartUp() {
    if (!desktop_) return false;
    DesktopPorts& d = *desktop_;

    // 1. One instance only: the second ends without touching anything.
    if (d.instance.AnotherInstanceRunning()) {
        d.dialogs.Error("Программа уже запущена", "Ошибка");
        return false;
    }
    loaded_ = true;
    const std::string lockProblem = d.instance.LockProblem();

    // 2. The version.
    VersionLabel.SetText("Ver. " + d.paths.version);

    // 3, 4. The window's state, and whether it shows during start-up.
    if (const auto state =
            settings::ReadRoundedNumber(ReadSetting(keys::kForm, keys::kMinOrNorm, "0")))
        if (*state >= 0 && *state <= 2) SetState(WindowState(*state));
    if (const auto visible =
            settings::ReadTruthValue(ReadSetting(keys::kForm, keys::kVisible, "True")))
        if (*visible) SetVisible(true);

    // 5 to 9. The check boxes, each running its Click handler on a change.
    LoadCheckBox(CaughtLinkMessageCheck, keys::kCachedLinkMessage, "1");
    LoadCheckBox(ConnectingMessageCheck, keys::kConnectingMessage, "1");
    LoadCheckBox(SizeOnTheFlyCheck, keys::kAutoSize, "0");
    LoadCheckBox(UseProxyCheck, keys::kUseProxy, "0");
    AutostartCheck.SetValue(autostart_->AutorunPresent());

    // 10. The balloon time: only one of the list's own items is taken.
    BalloonTimeList.Select(ReadSetting(keys::kForm, keys::kMessageTime, "3000"));

    // 11 to 15. The proxy and the logins.
    ProxyAddressBox.SetText(ReadSetting(keys::kProx, keys::kProxyName, "localhost:8080"));
    ProxyUserBox.SetText(ReadSetting(keys::kAuzh, keys::kAuzhName, ""));
    SiteUserBox.SetText(ReadSetting(keys::kAuzh, keys::kSiteAuzhName, ""));
    // A keyring answers when it can (it may first ask the user to unlock
    // it): the window does not wait for it.
    if (d.secrets.Ready())
        LoadPasswords();
    else
        awaitedPasswords_ = {keys::kAuzhPass, keys::kSiteAuzhPass};
    if (!lockProblem.empty())
        AddLog("Не удалось проверить, не запущена ли программа уже: " + lockProblem);

    // 16 to 18. The tray icon; without one the program runs on, without balloons.
    if (ports_.tray.Create()) {
        trayCreated_ = true;
        trayAvailable_ = true;
        ports_.tray.SetActive(true);
        ports_.tray.AddIcon(Caption);
    }

    // 19 to 21. A link already on the clipboard, and the clipboard watch.
    clipboardWatcher_->StartWatching();

    // Shown in the state of step 3; a minimised window goes to the tray
    // without being shown on the way.
    if (state_ != WindowState::Minimized || !trayCreated_) SetVisible(true);
    WindowResized();
    return true;
}

void WindowModel::RunCloseSteps() {
    if (!loaded_) return;
    loaded_ = false;  // once, whatever asks for the close
    query_.Abandon();
    WriteSetting(keys::kProx, keys::kProxyName, ProxyAddressBox.Text());
    WriteSetting(keys::kAuzh, keys::kSiteAuzhName, SiteUserBox.Text());
    StorePassword(SitePasswordBox, keys::kSiteAuzhPass);
    WriteSetting(keys::kAuzh, keys::kAuzhName, ProxyUserBox.Text());
    StorePassword(ProxyPasswordBox, keys::kAuzhPass);
    WriteSetting(keys::kForm, keys::kMinOrNorm, std::to_string(int(state_)));
    WriteSetting(keys::kForm, keys::kVisible, settings::TruthText(visible_));
    if (trayCreated_) ports_.tray.RemoveIcon();
}

void WindowModel::CloseProgram() {
    RunCloseSteps();
    if (WindowObserver* observer = notifier_.Observer()) observer->ProgramClosed();
}

}  // namespace tolvanix::window
