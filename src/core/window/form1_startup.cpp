// Start-up and close: the settings travel between pref.ini, the autostart
// entry and the controls.
#include "desktop/buffer.h"
#include "settings/module1.h"
#include "settings/module2.h"
#include "settings/passwords.h"
#include "settings/stored_text.h"
#include "window/form1.h"
#include "window/settings_keys.h"

namespace tolvanix::window {

std::string Form1::ReadSetting(const char* section, const char* key, const char* fallback) {
    if (!module2_) return fallback;
    return module2_->ReadIni(module2_->SettingsFile(), section, key, fallback);
}

void Form1::WriteSetting(const char* section, const char* key, const std::string& value) {
    if (module2_) module2_->WriteIni(module2_->SettingsFile(), section, key, value);
}

const std::string& Form1::SettingsFile() const {
    static const std::string none;
    return module2_ ? module2_->SettingsFile() : none;
}

void Form1::LoadCheckBox(CheckBox& box, const char* key, const char* fallback) {
    // A value the box does not take (not a number, or not 0, 1 or 2) is
    // refused and the box keeps its state; a new value runs its Click handler.
    if (const auto value = settings::ReadRoundedNumber(ReadSetting(keys::kForm, key, fallback)))
        if (*value >= 0 && *value <= 2) box.SetValue(int(*value));
}

bool Form1::Form_Load() {
    if (!desktop_) return false;
    DesktopPorts& d = *desktop_;

    // 1. One instance only: the second ends without touching anything.
    if (d.instance.AnotherInstanceRunning()) {
        d.dialogs.Error("Программа уже запущена", "Ошибка");
        return false;
    }
    loaded_ = true;

    // 2. The version.
    Label6.SetText("Ver. " + d.paths.version);

    // 3, 4. The window's state, and whether it shows during start-up.
    if (const auto state = settings::ReadRoundedNumber(ReadSetting(keys::kForm, keys::kMinOrNorm, "0")))
        if (*state >= 0 && *state <= 2) SetState(WindowState(*state));
    if (const auto visible = settings::ReadTruthValue(ReadSetting(keys::kForm, keys::kVisible, "True")))
        if (*visible) SetVisible(true);

    // 5 to 9. The check boxes, each running its Click handler on a change.
    LoadCheckBox(Check1, keys::kCachedLinkMessage, "1");
    LoadCheckBox(Check2, keys::kConnectingMessage, "1");
    LoadCheckBox(Check6, keys::kAutoSize, "0");
    LoadCheckBox(chkUseProxy, keys::kUseProxy, "0");
    Check3.SetValue(module1_->AutorunPresent());

    // 10. The balloon time: only one of the list's own items is taken.
    Combo1.Select(ReadSetting(keys::kForm, keys::kMessageTime, "3000"));

    // 11 to 15. The proxy and the logins.
    txtProxy.SetText(ReadSetting(keys::kProx, keys::kProxyName, "localhost:8080"));
    Text7.SetText(ReadSetting(keys::kAuzh, keys::kAuzhName, ""));
    Text6.SetText(settings::RestorePassword(d.secrets, ports_.codec, keys::kAuzhPass,
                                            ReadSetting(keys::kAuzh, keys::kAuzhPass, "")));
    txtUserName.SetText(ReadSetting(keys::kAuzh, keys::kSiteAuzhName, ""));
    txtPassword.SetText(settings::RestorePassword(d.secrets, ports_.codec, keys::kSiteAuzhPass,
                                                  ReadSetting(keys::kAuzh, keys::kSiteAuzhPass, "")));
    if (!d.secrets.Available())
        AddLog("Хранилище паролей недоступно: пароли не будут сохранены");

    // 16 to 18. The tray icon; without one the program runs on, without balloons.
    if (ports_.tray.Create()) {
        trayCreated_ = true;
        ports_.tray.SetActive(true);
        ports_.tray.AddIcon(Caption);
    }

    // 19 to 21. A link already on the clipboard, and the clipboard watch.
    buffer_->HookUp();

    // Shown in the state of step 3; a minimised window goes to the tray.
    SetVisible(true);
    Form_Resize();
    return true;
}

void Form1::Form_QueryUnload() {
    if (!loaded_) return;
    loaded_ = false;  // once, whatever asks for the close
    FinishQuery();
    DesktopPorts& d = *desktop_;
    WriteSetting(keys::kProx, keys::kProxyName, txtProxy.Text());
    WriteSetting(keys::kAuzh, keys::kSiteAuzhName, txtUserName.Text());
    WriteSetting(keys::kAuzh, keys::kSiteAuzhPass,
                 settings::ProtectPassword(d.secrets, keys::kSiteAuzhPass, txtPassword.Text()));
    WriteSetting(keys::kAuzh, keys::kAuzhName, Text7.Text());
    WriteSetting(keys::kAuzh, keys::kAuzhPass,
                 settings::ProtectPassword(d.secrets, keys::kAuzhPass, Text6.Text()));
    WriteSetting(keys::kForm, keys::kMinOrNorm, std::to_string(int(state_)));
    WriteSetting(keys::kForm, keys::kVisible, settings::TruthText(visible_));
    if (trayCreated_) ports_.tray.RemoveIcon();
}

void Form1::Unload() {
    Form_QueryUnload();
    if (FormObserver* observer = notifier_.Observer()) observer->Unloaded();
}

}  // namespace tolvanix::window
