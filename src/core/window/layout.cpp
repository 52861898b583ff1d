/*
 * Describes the main window once as data: the form's caption, its sizes in twips and its font,
 * plus one ControlLayout per control, each placed in twips inside its container. BuildLayout fills
 * the list in the window's own order. MainWindowLayout builds it on first use and returns that
 * same object afterwards. Of finds a control by id, and CollapsedClientHeight, FocusOrder and
 * TextColorOf derive the collapsed height, the Tab order and a control's text colour from this one
 * description.
 */
#include "window/layout.h"

#include <algorithm>

namespace tolvanix::window {
namespace {

using K = ControlKind;
using C = ControlId;

// A bold 8.25-point face with charset 204, shared by the frames and check boxes that head a group.
const Font kBoldCyrillic{"MS Sans Serif", 8.25, true, false, 204};

// Fills only the fields every control has. The rest keep ControlLayout's defaults (enabled,
// left-aligned, no focus) until the caller sets them on the returned entry.
ControlLayout Make(C id, const char* name, K kind, C container, int left, int top, int width,
                   int height, std::string caption = {}) {
    ControlLayout c;
    c.id = id;
    c.name = name;
    c.kind = kind;
    c.container = container;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.caption = std::move(caption);
    return c;
}

WindowLayout BuildLayout() {
    WindowLayout form;
    form.caption = "Tolvanix";
    form.clientWidth = 8055;
    form.clientHeight = 6045;
    // The outer height exceeds the client height by 6555 − 6045 = 510 twips for the title bar and
    // borders; the window model's ClientHeight subtracts that difference from its own height.
    form.outerHeight = 6555;
    form.font = {"MS Sans Serif", 8.25, false, false, 0};
    // GetSizeButton also has tab index 0, so the first focus and the head of FocusOrder agree.
    form.firstFocus = C::GetSizeButton;

    auto& v = form.controls;
    // add returns a reference into v, and a later emplace_back may reallocate, so each reference
    // below is used only until the next add.
    auto add = [&v](ControlLayout c) -> ControlLayout& { return v.emplace_back(std::move(c)); };

    // The check box sits on SiteLoginFrame's top edge (both at 3990/4170, top 3390) but its
    // container is the window, so it is not one of the frame's children when the frame is
    // disabled; UseProxyCheck sits on ProxyFrame the same way.
    auto& siteLogin = add(Make(C::SiteLoginCheck, "SiteLoginCheck", K::CheckBox, C::Window, 4170,
                               3390, 2445, 285, "Авторизация на сайте"));
    siteLogin.font = kBoldCyrillic;
    siteLogin.tabIndex = 4;
    auto& useProxy = add(Make(C::UseProxyCheck, "UseProxyCheck", K::CheckBox, C::Window, 240, 4260,
                              3135, 285, "Использовать прокси сервер"));
    useProxy.font = kBoldCyrillic;
    useProxy.tabIndex = 7;
    // ProxyFrame and SiteLoginFrame start disabled; the window model enables each one only while
    // its check box is on.
    add(Make(C::ProxyFrame, "ProxyFrame", K::Frame, C::Window, 60, 4260, 7905, 795)).enabled =
        false;
    auto& proxyUser =
        add(Make(C::ProxyUserBox, "ProxyUserBox", K::TextBox, C::ProxyFrame, 4470, 150, 3255, 285));
    proxyUser.alignment = Alignment::Center;
    proxyUser.maxLength = 30;
    proxyUser.tabIndex = 9;
    auto& proxyPassword = add(Make(C::ProxyPasswordBox, "ProxyPasswordBox", K::TextBox,
                                   C::ProxyFrame, 4470, 450, 3255, 285));
    proxyPassword.alignment = Alignment::Center;
    proxyPassword.maxLength = 30;
    proxyPassword.password = true;
    proxyPassword.tabIndex = 10;
    // The same default as the ProxyName fallback read at start-up.
    auto& proxy = add(Make(C::ProxyAddressBox, "ProxyAddressBox", K::TextBox, C::ProxyFrame, 570,
                           330, 2865, 285, "localhost:8080"));
    proxy.alignment = Alignment::Center;
    proxy.tabIndex = 8;
    add(Make(C::ProxyPasswordLabel, "ProxyPasswordLabel", K::Label, C::ProxyFrame, 3660, 480, 675,
             225, "Пароль:"));
    add(Make(C::ProxyUserLabel, "ProxyUserLabel", K::Label, C::ProxyFrame, 3660, 180, 675, 225,
             "Логин:"));
    // Two pixels further left than first drawn: in the sans faces of other
    // systems its text otherwise touches the box.
    add(Make(C::ProxyAddressLabel, "ProxyAddressLabel", K::Label, C::ProxyFrame, 60, 360, 495, 225,
             "Proxy:"));
    auto& siteLoginFrame =
        add(Make(C::SiteLoginFrame, "SiteLoginFrame", K::Frame, C::Window, 3990, 3390, 3975, 795));
    siteLoginFrame.enabled = false;
    siteLoginFrame.font = kBoldCyrillic;
    auto& password = add(Make(C::SitePasswordBox, "SitePasswordBox", K::TextBox, C::SiteLoginFrame,
                              1980, 330, 1845, 285));
    password.password = true;
    password.alignment = Alignment::Center;
    password.maxLength = 30;
    password.tabIndex = 6;
    auto& user =
        add(Make(C::SiteUserBox, "SiteUserBox", K::TextBox, C::SiteLoginFrame, 90, 330, 1845, 285));
    user.alignment = Alignment::Center;
    user.maxLength = 30;
    user.tabIndex = 5;
    add(Make(C::GeneralFrame, "GeneralFrame", K::Frame, C::Window, 60, 3390, 3855, 795, "Общее"))
        .font = kBoldCyrillic;
    add(Make(C::AutostartCheck, "AutostartCheck", K::CheckBox, C::GeneralFrame, 150, 330, 3585, 255,
             "Автозагрузка с Windows"))
        .tabIndex = 3;
    add(Make(C::MessagesFrame, "MessagesFrame", K::Frame, C::Window, 60, 5130, 7905, 915,
             "Сообщения"))
        .font = kBoldCyrillic;
    add(Make(C::ConnectingMessageCheck, "ConnectingMessageCheck", K::CheckBox, C::MessagesFrame, 90,
             540, 3705, 285, "Сообщение о посланом запросе"))
        .tabIndex = 12;
    add(Make(C::CaughtLinkMessageCheck, "CaughtLinkMessageCheck", K::CheckBox, C::MessagesFrame,
             3960, 540, 3675, 255, "Сообщение о \"пойманом\" URL'e"))
        .tabIndex = 14;
    auto& sizeOnTheFly =
        add(Make(C::SizeOnTheFlyCheck, "SizeOnTheFlyCheck", K::CheckBox, C::MessagesFrame, 3960,
                 210, 3735, 285, "Определять размер \"на лету\""));
    sizeOnTheFly.font = {"MS Sans Serif", 8.25, false, true, 204};
    sizeOnTheFly.toolTip = "при копировании url'a в буфер обмена - автоматически послать запрос";
    sizeOnTheFly.tabIndex = 13;
    add(Make(C::BalloonTimeList, "BalloonTimeList", K::ComboList, C::MessagesFrame, 2220, 180, 1125,
             315))
        .tabIndex = 11;
    add(Make(C::BalloonTimeLabel, "BalloonTimeLabel", K::Label, C::MessagesFrame, 90, 240, 2085,
             225, "Время показа сообщения :"));
    add(Make(C::MillisecondsLabel, "MillisecondsLabel", K::Label, C::MessagesFrame, 3450, 240, 285,
             255, "мс"));
    // For a line, width and height give the second end, so this one runs vertically from (3855,
    // 240) to (3855, 750). That is 15 twips, one pixel at 96 dpi, right of the shadow line below
    // it, so the two draw side by side.
    add(Make(C::MessagesDividerLightLine, "MessagesDividerLightLine", K::Line, C::MessagesFrame,
             3855, 240, 3855, 750))
        .foreColor = Color::Rgb(192, 192, 192);
    add(Make(C::MessagesDividerShadowLine, "MessagesDividerShadowLine", K::Line, C::MessagesFrame,
             3840, 210, 3840, 720))
        .foreColor = Color::System(system_color::ButtonShadow);
    auto& expand =
        add(Make(C::ExpandButton, "ExpandButton", K::Button, C::Window, 7080, 2580, 885, 495, "6"));
    expand.font = {"Webdings", 11.25, true, false, 2};
    expand.tabIndex = 2;
    add(Make(C::GetSizeButton, "GetSizeButton", K::Button, C::Window, 60, 2580, 6885, 495,
             "Get Size !"))
        .tabIndex = 0;
    // Zero size and no tab index: the socket neither shows nor takes focus.
    add(Make(C::QuerySocket, "QuerySocket", K::Socket, C::Window, 0, 0, 0, 0));
    add(Make(C::LogList, "LogList", K::ListBox, C::Window, 30, 1500, 7965, 840)).tabIndex = 15;
    auto& answer = add(Make(C::AnswerBox, "AnswerBox", K::TextBox, C::Window, 30, 300, 7935, 1200));
    answer.multiLine = true;
    answer.scrollBars = true;
    answer.locked = true;
    answer.backColor = Color::System(system_color::ButtonFace);
    answer.tabIndex = 16;
    auto& address = add(Make(C::AddressBox, "AddressBox", K::TextBox, C::Window, 30, 30, 7965, 255,
                             "http://www.example.com/file.zip"));
    address.font = {"Courier New", 8.25, false, false, 204};
    address.backColor = Color::System(system_color::CaptionText);
    address.tabIndex = 1;
    add(Make(C::HomePagePicture, "HomePagePicture", K::Picture, C::Window, 2460, 3105, 2460, 225))
        .pointer = Pointer::ArrowQuestion;
    auto& version =
        add(Make(C::VersionLabel, "VersionLabel", K::Label, C::Window, 90, 3090, 45, 210));
    version.autoSize = true;
    version.foreColor = Color::System(system_color::ButtonShadow);
    version.font = {"Arial", 8.25, false, false, 204};
    auto& contact = add(Make(C::ContactLink, "ContactLink", K::Label, C::Window, 6960, 3120, 1020,
                             180, "mailto: DE-L-OR"));
    contact.foreColor = Color::Rgb(0, 0, 255);
    contact.font = {"Arial", 6.75, false, true, 204};
    contact.pointer = Pointer::ArrowQuestion;
    // Horizontal from x 90 to 7980 at y 3210; the light line below lies 15 twips lower and starts
    // 30 twips further right.
    add(Make(C::SeparatorShadowLine, "SeparatorShadowLine", K::Line, C::Window, 90, 3210, 7980,
             3210))
        .foreColor = Color::System(system_color::ButtonShadow);
    add(Make(C::SeparatorLightLine, "SeparatorLightLine", K::Line, C::Window, 120, 3225, 8010,
             3225))
        .foreColor = Color::Rgb(224, 224, 224);
    auto& result = add(Make(C::ResultLine, "ResultLine", K::Label, C::Window, 60, 2340, 7845, 255));
    result.alignment = Alignment::Right;
    result.font = {"Courier New", 9, true, false, 204};
    return form;
}

}  // namespace

// Linear search. An id with no entry, such as ControlId::Window, gets the first control
// (SiteLoginCheck), so Of never fails; controls is never empty once BuildLayout has run.
const ControlLayout& WindowLayout::Of(ControlId id) const {
    for (const auto& control : controls)
        if (control.id == id) return control;
    return controls.front();
}

const WindowLayout& MainWindowLayout() {
    // A function-local static: C++11 initialises it exactly once, on the first call, even under
    // concurrent calls, and nothing changes it afterwards.
    static const WindowLayout layout = BuildLayout();
    return layout;
}

int CollapsedClientHeight(const WindowLayout& layout) {
    constexpr int kMargin = 45;  // three pixels at 96 dpi
    int bottom = 0;
    // Example: the version label ends at 3090 + 210 = 3300, the picture at 3105 + 225 = 3330 and
    // the link at 3120 + 180 = 3300, so the result is 3330 + 45 = 3375, below all three and above
    // the frames, which start at 3390.
    for (ControlId id : {ControlId::VersionLabel, ControlId::HomePagePicture, ControlId::ContactLink}) {
        const ControlLayout& c = layout.Of(id);
        bottom = std::max(bottom, c.top + c.height);
    }
    return bottom + kMargin;
}

std::vector<const ControlLayout*> FocusOrder(const WindowLayout& layout) {
    std::vector<const ControlLayout*> order;
    // Entries with tabIndex −1 (labels, lines, frames, the picture and the socket) are left out.
    for (const ControlLayout& c : layout.controls)
        if (c.tabIndex >= 0) order.push_back(&c);
    // stable_sort keeps layout order among equal indices; the indices here run from 0 to 16, each
    // used once.
    std::stable_sort(order.begin(), order.end(), [](const ControlLayout* a, const ControlLayout* b) {
        return a->tabIndex < b->tabIndex;
    });
    return order;
}

// A null model, or one whose colour is the system button text, falls back to the layout's colour,
// which may be empty. For example, the contact link with such a model yields Rgb(0, 0, 255).
std::optional<Color> TextColorOf(const ControlLayout& layout, const Control* model) {
    if (model && model->ForeColor() != Color::System(system_color::ButtonText))
        return model->ForeColor();
    return layout.foreColor;
}

}  // namespace tolvanix::window
