/*
 * Builds the main window model and its handlers for the window itself. Every control takes its
 * caption from the layout and reports through the single notifier_, which is declared first so
 * that it exists before the controls. Settings, autorun and clipboard helpers exist only when
 * desktop ports are given; without them, the handlers that need them do nothing. The form becomes
 * the socket's listener when constructed. On destruction it stops the query timer and detaches.
 */
#include "window/form1.h"

#include "desktop/buffer.h"
#include "settings/module1.h"
#include "settings/module2.h"
#include "window/layout.h"
#include "window/settings_keys.h"

namespace tolvanix::window {

namespace {
std::string CaptionOf(ControlId id) { return MainWindowLayout().Of(id).caption; }
}  // namespace

Form1::Form1(FormPorts ports, const DesktopPorts* desktop)
    : Text1(ControlId::Text1, notifier_, CaptionOf(ControlId::Text1)),
      Text2(ControlId::Text2, notifier_),
      List1(ControlId::List1, notifier_),
      Label3(ControlId::Label3, notifier_),
      Label6(ControlId::Label6, notifier_),
      Command1(ControlId::Command1, notifier_, CaptionOf(ControlId::Command1)),
      Command2(ControlId::Command2, notifier_, CaptionOf(ControlId::Command2)),
      Frame1(ControlId::Frame1, notifier_),
      Frame4(ControlId::Frame4, notifier_),
      Check1(ControlId::Check1, notifier_, CaptionOf(ControlId::Check1)),
      Check2(ControlId::Check2, notifier_, CaptionOf(ControlId::Check2)),
      Check3(ControlId::Check3, notifier_, CaptionOf(ControlId::Check3)),
      Check4(ControlId::Check4, notifier_, CaptionOf(ControlId::Check4)),
      Check6(ControlId::Check6, notifier_, CaptionOf(ControlId::Check6)),
      chkUseProxy(ControlId::chkUseProxy, notifier_, CaptionOf(ControlId::chkUseProxy)),
      txtProxy(ControlId::txtProxy, notifier_, CaptionOf(ControlId::txtProxy)),
      txtUserName(ControlId::txtUserName, notifier_),
      txtPassword(ControlId::txtPassword, notifier_),
      Text7(ControlId::Text7, notifier_),
      Text6(ControlId::Text6, notifier_),
      Combo1(ControlId::Combo1, notifier_,
             {"1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000", "9000", "10000",
              "20000"}),
      WS(ports.codec),
      ports_(ports) {
    // Both login frames start disabled; the Check4 and chkUseProxy click handlers enable them.
    Frame1.SetEnabled(false);
    Frame4.SetEnabled(false);
    if (desktop) {
        // The form owns a copy, so the caller's DesktopPorts need not outlive it.
        desktop_ = std::make_unique<DesktopPorts>(*desktop);
        module2_ = std::make_unique<settings::Module2>(desktop_->profiles, desktop_->paths,
                                                       desktop_->location);
        // Module2 has to exist first, because Module1 takes its AppDir().
        module1_ = std::make_unique<settings::Module1>(desktop_->autorun, module2_->AppDir(),
                                                       desktop_->paths.executableName);
        buffer_ = std::make_unique<desktop::Buffer>(*this, desktop_->clipboard);
    }
    // CheckBox::SetValue runs Click on every change. From here on, a new value on these boxes, set
    // by code or by a click, stores its setting.
    ConnectCheckBoxes();
    ports_.socket.SetListener(this);
}

Form1::~Form1() {
    // The timer is stopped so that its callback, which captures this, is not left waiting on a
    // destroyed form.
    ports_.queryTimer.Stop();
    ports_.socket.SetListener(nullptr);
}

void Form1::ConnectCheckBoxes() {
    Check1.Click = [this] { StoreCheckBox(keys::kCachedLinkMessage, Check1); };
    Check2.Click = [this] { StoreCheckBox(keys::kConnectingMessage, Check2); };
    Check6.Click = [this] { StoreCheckBox(keys::kAutoSize, Check6); };
    chkUseProxy.Click = [this] {
        Frame4.SetEnabled(chkUseProxy.IsOn());
        StoreCheckBox(keys::kUseProxy, chkUseProxy);
    };
    Check4.Click = [this] { Frame1.SetEnabled(Check4.IsOn()); };
    Check3.Click = [this] {
        if (module1_) module1_->Check3_Click(Check3.Value());
    };
}

void Form1::StoreCheckBox(const char* key, const CheckBox& box) {
    // Stores 0, 1 or 2 as decimal text under the form's section.
    WriteSetting(keys::kForm, key, std::to_string(box.Value()));
}

Control* Form1::Find(ControlId id) {
    // A linear scan; an id that the layout alone describes matches nothing and gives nullptr.
    Control* const all[] = {&Text1,  &Text2,  &List1,  &Label3,      &Label6,   &Command1,
                            &Command2, &Frame1, &Frame4, &Check1,    &Check2,   &Check3,
                            &Check4, &Check6, &chkUseProxy, &txtProxy, &txtUserName,
                            &txtPassword, &Text7, &Text6, &Combo1};
    for (Control* control : all)
        if (control->Id() == id) return control;
    return nullptr;
}

void Form1::SetState(WindowState state) {
    if (state_ == state) return;
    state_ = state;
    notifier_.Notify(ControlId::Form1);
}

void Form1::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    notifier_.Notify(ControlId::Form1);
}

void Form1::SetHeight(int twips) {
    if (height_ == twips) return;
    height_ = twips;
    notifier_.Notify(ControlId::Form1);
}

int Form1::ClientHeight() const {
    const FormLayout& layout = MainWindowLayout();
    // Subtracts the layout's frame from the outer height. If the layout's outer and client heights
    // differ by 500, an outer height of 3735 gives 3235.
    return height_ - (layout.outerHeight - layout.clientHeight);
}

void Form1::Form_Resize() {
    // A minimised window lives in the tray only; without a tray icon (a
    // desktop with no notification area) it stays on the taskbar, or
    // nothing could bring it back.
    if (state_ == WindowState::Minimized && trayCreated_) SetVisible(false);
}

void Form1::Command2_Click() {
    // The model's own height, in twips: no rounding of the system's can
    // make the comparison fail.
    if (height_ == kExpandedHeight) {
        SetHeight(kCollapsedHeight);
        Command2.SetText("6");
    } else {
        // Any height other than kExpandedHeight expands, so a height set elsewhere leads back to
        // the expanded layout.
        SetHeight(kExpandedHeight);
        Command2.SetText("5");
    }
}

void Form1::Label5_Click() {
    // Without desktop ports there is no shell, so the click does nothing.
    if (desktop_) desktop_->shell.Open(kContactAddress);
}

void Form1::Image1_Click() {
    if (desktop_) desktop_->shell.Open(kHomePage);
}

}  // namespace tolvanix::window
