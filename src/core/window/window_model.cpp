/*
 * Holds the window's state and its controls, each built with its id and the shared notifier, and
 * several built with their initial text from the layout. Changes to the window's state, visibility
 * or height notify ControlId::Window, but only when the value actually changes. The front end
 * reports clicks by id to ControlClicked, which routes them to the query, the expand toggle, the
 * shell or a check box. Check box Click handlers write to pref.ini's Form section, enable the
 * frames or update the autostart entry. Without desktop ports, the storage, autostart and
 * clipboard parts are absent and shell opens do nothing.
 */
#include "window/window_model.h"

#include <algorithm>

#include "desktop/clipboard_watcher.h"
#include "settings/autostart_entry.h"
#include "settings/settings_storage.h"
#include "window/layout.h"
#include "window/settings_keys.h"

namespace tolvanix::window {

namespace {
std::string CaptionOf(ControlId id) {
    return MainWindowLayout().Of(id).caption;
}
}  // namespace

WindowModel::WindowModel(QueryPorts ports, const DesktopPorts* desktop)
    : AddressBox(ControlId::AddressBox, notifier_, CaptionOf(ControlId::AddressBox)),
      AnswerBox(ControlId::AnswerBox, notifier_),
      LogList(ControlId::LogList, notifier_),
      ResultLine(ControlId::ResultLine, notifier_),
      VersionLabel(ControlId::VersionLabel, notifier_),
      GetSizeButton(ControlId::GetSizeButton, notifier_, CaptionOf(ControlId::GetSizeButton)),
      ExpandButton(ControlId::ExpandButton, notifier_, CaptionOf(ControlId::ExpandButton)),
      SiteLoginFrame(ControlId::SiteLoginFrame, notifier_),
      ProxyFrame(ControlId::ProxyFrame, notifier_),
      CaughtLinkMessageCheck(ControlId::CaughtLinkMessageCheck, notifier_,
                             CaptionOf(ControlId::CaughtLinkMessageCheck)),
      ConnectingMessageCheck(ControlId::ConnectingMessageCheck, notifier_,
                             CaptionOf(ControlId::ConnectingMessageCheck)),
      AutostartCheck(ControlId::AutostartCheck, notifier_, CaptionOf(ControlId::AutostartCheck)),
      SiteLoginCheck(ControlId::SiteLoginCheck, notifier_, CaptionOf(ControlId::SiteLoginCheck)),
      SizeOnTheFlyCheck(ControlId::SizeOnTheFlyCheck, notifier_,
                        CaptionOf(ControlId::SizeOnTheFlyCheck)),
      UseProxyCheck(ControlId::UseProxyCheck, notifier_, CaptionOf(ControlId::UseProxyCheck)),
      ProxyAddressBox(ControlId::ProxyAddressBox, notifier_, CaptionOf(ControlId::ProxyAddressBox)),
      SiteUserBox(ControlId::SiteUserBox, notifier_),
      SitePasswordBox(ControlId::SitePasswordBox, notifier_),
      ProxyUserBox(ControlId::ProxyUserBox, notifier_),
      ProxyPasswordBox(ControlId::ProxyPasswordBox, notifier_),
      BalloonTimeList(ControlId::BalloonTimeList, notifier_,
                      {"1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000", "9000",
                       "10000", "20000"}),
      ports_(ports),
      query_({ports.socket, ports.queryTimer, ports.clock, ports.locale, ports.codec}, *this) {
    // Matches the layout, which starts both frames disabled; the check boxes' Click handlers
    // enable them.
    SiteLoginFrame.SetEnabled(false);
    ProxyFrame.SetEnabled(false);
    if (desktop) {
        desktop_ = std::make_unique<DesktopPorts>(*desktop);
        // storage_ must exist before autostart_, which takes its AppDir.
        storage_ = std::make_unique<settings::SettingsStorage>(desktop_->profiles, desktop_->paths,
                                                               desktop_->location);
        autostart_ = std::make_unique<settings::AutostartEntry>(
            desktop_->autorun, storage_->AppDir(), desktop_->paths.executableName);
        clipboardWatcher_ = std::make_unique<desktop::ClipboardWatcher>(*this, desktop_->clipboard);
    }
    // The handlers capture this and run whenever a check box's value changes, including the
    // changes made while settings load.
    ConnectCheckBoxes();
}

WindowModel::~WindowModel() = default;

// Four handlers store the box's value under the Form section. SiteLoginCheck only toggles its
// frame, and AutostartCheck goes to the autostart entry instead of pref.ini.
void WindowModel::ConnectCheckBoxes() {
    CaughtLinkMessageCheck.Click = [this] {
        StoreCheckBox(keys::kCachedLinkMessage, CaughtLinkMessageCheck);
    };
    ConnectingMessageCheck.Click = [this] {
        StoreCheckBox(keys::kConnectingMessage, ConnectingMessageCheck);
    };
    SizeOnTheFlyCheck.Click = [this] { StoreCheckBox(keys::kAutoSize, SizeOnTheFlyCheck); };
    UseProxyCheck.Click = [this] {
        ProxyFrame.SetEnabled(UseProxyCheck.IsOn());
        StoreCheckBox(keys::kUseProxy, UseProxyCheck);
    };
    SiteLoginCheck.Click = [this] { SiteLoginFrame.SetEnabled(SiteLoginCheck.IsOn()); };
    AutostartCheck.Click = [this] {
        if (autostart_) autostart_->ApplyCheckBoxValue(AutostartCheck.Value());
    };
}

// Writes the decimal value, so a grayed box stores "2"; loading accepts only 0 to 2.
void WindowModel::StoreCheckBox(const char* key, const CheckBox& box) {
    WriteSetting(keys::kForm, key, std::to_string(box.Value()));
}

// Ids with no model control, such as ContactLink, the labels or GeneralFrame, return nullptr.
Control* WindowModel::Find(ControlId id) {
    Control* const all[] = {&AddressBox,
                            &AnswerBox,
                            &LogList,
                            &ResultLine,
                            &VersionLabel,
                            &GetSizeButton,
                            &ExpandButton,
                            &SiteLoginFrame,
                            &ProxyFrame,
                            &CaughtLinkMessageCheck,
                            &ConnectingMessageCheck,
                            &AutostartCheck,
                            &SiteLoginCheck,
                            &SizeOnTheFlyCheck,
                            &UseProxyCheck,
                            &ProxyAddressBox,
                            &SiteUserBox,
                            &SitePasswordBox,
                            &ProxyUserBox,
                            &ProxyPasswordBox,
                            &BalloonTimeList};
    for (Control* control : all)
        if (control->Id() == id) return control;
    return nullptr;
}

CheckBox* WindowModel::FindCheckBox(ControlId id) {
    for (CheckBox* box : {&CaughtLinkMessageCheck, &ConnectingMessageCheck, &AutostartCheck,
                          &SiteLoginCheck, &SizeOnTheFlyCheck, &UseProxyCheck})
        if (box->Id() == id) return box;
    return nullptr;
}

// Enter in the address box acts like the button only while both controls are enabled.
void WindowModel::AddressEntered() {
    if (AddressBox.Enabled() && GetSizeButton.Enabled()) GetSize();
}

// Any other id goes to its check box if it is one, and is otherwise ignored.
void WindowModel::ControlClicked(ControlId id) {
    switch (id) {
        case ControlId::GetSizeButton: GetSize(); return;
        case ControlId::ExpandButton: ToggleExpanded(); return;
        case ControlId::ContactLink: OpenContactAddress(); return;
        case ControlId::HomePagePicture: OpenHomePage(); return;
        default:
            if (CheckBox* box = FindCheckBox(id)) box->UserClicked();
            return;
    }
}

// Notifying only on change means repeated calls with the same value cause no redraw.
void WindowModel::SetState(WindowState state) {
    if (state_ == state) return;
    state_ = state;
    notifier_.Notify(ControlId::Window);
}

void WindowModel::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    notifier_.Notify(ControlId::Window);
}

void WindowModel::SetHeight(int twips) {
    if (height_ == twips) return;
    height_ = twips;
    notifier_.Notify(ControlId::Window);
}

int WindowModel::ClientHeight() const {
    const WindowLayout& layout = MainWindowLayout();
    // The outer heights count the title bar and borders of the system the
    // layout was drawn on; the client area never gets less than the
    // collapsed window's whole bottom row.
    return std::max(height_ - (layout.outerHeight - layout.clientHeight),
                    CollapsedClientHeight(layout));
}

void WindowModel::WindowResized() {
    // A minimised window lives in the tray only; without a tray icon (a
    // desktop with no notification area, or none any more) it stays on the
    // taskbar, or nothing could bring it back.
    if (state_ == WindowState::Minimized && trayCreated_ && trayAvailable_) SetVisible(false);
}

void WindowModel::ToggleExpanded() {
    // The model's own height, in twips: no rounding of the system's can
    // make the comparison fail.
    if (height_ == kExpandedHeight) {
        SetHeight(kCollapsedHeight);
        ExpandButton.SetText("6");
    } else {
        SetHeight(kExpandedHeight);
        ExpandButton.SetText("5");
    }
}

// Without desktop ports this does nothing.
void WindowModel::OpenContactAddress() {
    if (desktop_) desktop_->shell.Open(kContactAddress);
}

void WindowModel::OpenHomePage() {
    if (desktop_) desktop_->shell.Open(kHomePage);
}

}  // namespace tolvanix::window
