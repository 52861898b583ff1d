#include "window/layout.h"

namespace tolvanix::window {
namespace {

using K = ControlKind;
using C = ControlId;

const Font kBoldCyrillic{"MS Sans Serif", 8.25, true, false, 204};

ControlLayout Make(C id, const char* name, K kind, C container, int left, int top, int width,
                   int height, std::string caption = {}) {
    ControlLayout c{id, name, kind, container, left, top, width, height, std::move(caption)};
    return c;
}

FormLayout BuildLayout() {
    FormLayout form;
    form.caption = "Tolvanix";
    form.clientWidth = 8055;
    form.clientHeight = 6045;
    form.outerHeight = 6555;
    form.font = {"MS Sans Serif", 8.25, false, false, 0};
    form.firstFocus = C::Command1;

    auto& v = form.controls;
    auto add = [&v](ControlLayout c) -> ControlLayout& { return v.emplace_back(std::move(c)); };

    auto& check4 = add(Make(C::Check4, "Check4", K::CheckBox, C::Form1, 4170, 3390, 2445, 285,
                            "Авторизация на сайте"));
    check4.font = kBoldCyrillic;
    check4.tabIndex = 4;
    auto& useProxy = add(Make(C::chkUseProxy, "chkUseProxy", K::CheckBox, C::Form1, 240, 4260,
                              3135, 285, "Использовать прокси сервер"));
    useProxy.font = kBoldCyrillic;
    useProxy.tabIndex = 7;
    add(Make(C::Frame4, "Frame4", K::Frame, C::Form1, 60, 4260, 7905, 795)).enabled = false;
    auto& text7 = add(Make(C::Text7, "Text7", K::TextBox, C::Frame4, 4470, 150, 3255, 285));
    text7.alignment = Alignment::Center;
    text7.maxLength = 30;
    text7.tabIndex = 9;
    auto& text6 = add(Make(C::Text6, "Text6", K::TextBox, C::Frame4, 4470, 450, 3255, 285));
    text6.alignment = Alignment::Center;
    text6.maxLength = 30;
    text6.password = true;
    text6.tabIndex = 10;
    auto& proxy = add(Make(C::txtProxy, "txtProxy", K::TextBox, C::Frame4, 570, 330, 2865, 285,
                           "localhost:8080"));
    proxy.alignment = Alignment::Center;
    proxy.tabIndex = 8;
    add(Make(C::Label2, "Label2", K::Label, C::Frame4, 3660, 480, 675, 225, "Пароль:"));
    add(Make(C::Label1, "Label1", K::Label, C::Frame4, 3660, 180, 675, 225, "Логин:"));
    add(Make(C::Label4, "Label4", K::Label, C::Frame4, 90, 360, 495, 225, "Proxy:"));
    auto& frame1 = add(Make(C::Frame1, "Frame1", K::Frame, C::Form1, 3990, 3390, 3975, 795));
    frame1.enabled = false;
    frame1.font = kBoldCyrillic;
    auto& password =
        add(Make(C::txtPassword, "txtPassword", K::TextBox, C::Frame1, 1980, 330, 1845, 285));
    password.password = true;
    password.alignment = Alignment::Center;
    password.maxLength = 30;
    password.tabIndex = 6;
    auto& user =
        add(Make(C::txtUserName, "txtUserName", K::TextBox, C::Frame1, 90, 330, 1845, 285));
    user.alignment = Alignment::Center;
    user.maxLength = 30;
    user.tabIndex = 5;
    add(Make(C::Frame2, "Frame2", K::Frame, C::Form1, 60, 3390, 3855, 795, "Общее")).font =
        kBoldCyrillic;
    add(Make(C::Check3, "Check3", K::CheckBox, C::Frame2, 150, 330, 3585, 255,
             "Автозагрузка с Windows"))
        .tabIndex = 3;
    add(Make(C::Frame3, "Frame3", K::Frame, C::Form1, 60, 5130, 7905, 915, "Сообщения")).font =
        kBoldCyrillic;
    add(Make(C::Check2, "Check2", K::CheckBox, C::Frame3, 90, 540, 3705, 285,
             "Сообщение о посланом запросе"))
        .tabIndex = 12;
    add(Make(C::Check1, "Check1", K::CheckBox, C::Frame3, 3960, 540, 3675, 255,
             "Сообщение о \"пойманом\" URL'e"))
        .tabIndex = 14;
    auto& check6 = add(Make(C::Check6, "Check6", K::CheckBox, C::Frame3, 3960, 210, 3735, 285,
                            "Определять размер \"на лету\""));
    check6.font = {"MS Sans Serif", 8.25, false, true, 204};
    check6.toolTip =
        "при копировании url'a в буфер обмена - автоматически послать запрос";
    check6.tabIndex = 13;
    add(Make(C::Combo1, "Combo1", K::ComboList, C::Frame3, 2220, 180, 1125, 315)).tabIndex = 11;
    add(Make(C::Label7, "Label7", K::Label, C::Frame3, 90, 240, 2085, 225,
             "Время показа сообщения :"));
    add(Make(C::Label8, "Label8", K::Label, C::Frame3, 3450, 240, 285, 255, "мс"));
    add(Make(C::Line5, "Line5", K::Line, C::Frame3, 3855, 240, 3855, 750)).foreColor =
        Color::Rgb(192, 192, 192);
    add(Make(C::Line6, "Line6", K::Line, C::Frame3, 3840, 210, 3840, 720)).foreColor =
        Color::System(system_color::ButtonShadow);
    auto& command2 = add(Make(C::Command2, "Command2", K::Button, C::Form1, 7080, 2580, 885, 495, "6"));
    command2.font = {"Webdings", 11.25, true, false, 2};
    command2.tabIndex = 2;
    add(Make(C::Command1, "Command1", K::Button, C::Form1, 60, 2580, 6885, 495, "Get Size !"))
        .tabIndex = 0;
    add(Make(C::WinS, "WinS", K::Socket, C::Form1, 0, 0, 0, 0));
    add(Make(C::List1, "List1", K::ListBox, C::Form1, 30, 1500, 7965, 840)).tabIndex = 15;
    auto& text2 = add(Make(C::Text2, "Text2", K::TextBox, C::Form1, 30, 300, 7935, 1200));
    text2.multiLine = true;
    text2.scrollBars = true;
    text2.locked = true;
    text2.backColor = Color::System(system_color::ButtonFace);
    text2.tabIndex = 16;
    auto& text1 = add(Make(C::Text1, "Text1", K::TextBox, C::Form1, 30, 30, 7965, 255,
                           "http://www.example.com/file.zip"));
    text1.font = {"Courier New", 8.25, false, false, 204};
    text1.backColor = Color::System(system_color::CaptionText);
    text1.tabIndex = 1;
    add(Make(C::Image1, "Image1", K::Picture, C::Form1, 2460, 3105, 2460, 225)).pointer =
        Pointer::ArrowQuestion;
    auto& label6 = add(Make(C::Label6, "Label6", K::Label, C::Form1, 90, 3090, 45, 210));
    label6.autoSize = true;
    label6.foreColor = Color::System(system_color::ButtonShadow);
    label6.font = {"Arial", 8.25, false, false, 204};
    auto& label5 = add(Make(C::Label5, "Label5", K::Label, C::Form1, 6960, 3120, 1020, 180,
                            "mailto: DE-L-OR"));
    label5.foreColor = Color::Rgb(0, 0, 255);
    label5.font = {"Arial", 6.75, false, true, 204};
    label5.pointer = Pointer::ArrowQuestion;
    add(Make(C::Line1, "Line1", K::Line, C::Form1, 90, 3210, 7980, 3210)).foreColor =
        Color::System(system_color::ButtonShadow);
    add(Make(C::Line2, "Line2", K::Line, C::Form1, 120, 3225, 8010, 3225)).foreColor =
        Color::Rgb(224, 224, 224);
    auto& label3 = add(Make(C::Label3, "Label3", K::Label, C::Form1, 60, 2340, 7845, 255));
    label3.alignment = Alignment::Right;
    label3.font = {"Courier New", 9, true, false, 204};
    return form;
}

}  // namespace

const ControlLayout& FormLayout::Of(ControlId id) const {
    for (const auto& control : controls)
        if (control.id == id) return control;
    return controls.front();
}

const FormLayout& MainWindowLayout() {
    static const FormLayout layout = BuildLayout();
    return layout;
}

}  // namespace tolvanix::window
