#include "window/form1.h"

namespace tolvanix::window {

Form1::Form1(FormPorts ports)
    : Text1(ControlId::Text1, notifier_, "http://localhost/file.zip"),
      Text2(ControlId::Text2, notifier_),
      List1(ControlId::List1, notifier_),
      Label3(ControlId::Label3, notifier_),
      Command1(ControlId::Command1, notifier_, "Get Size !"),
      Check2(ControlId::Check2, notifier_, "Сообщение о посланом запросе"),
      Check4(ControlId::Check4, notifier_, "Авторизация на сайте"),
      chkUseProxy(ControlId::chkUseProxy, notifier_, "Использовать прокси сервер"),
      txtProxy(ControlId::txtProxy, notifier_, "localhost:8080"),
      txtUserName(ControlId::txtUserName, notifier_),
      txtPassword(ControlId::txtPassword, notifier_),
      Text7(ControlId::Text7, notifier_),
      Text6(ControlId::Text6, notifier_),
      Combo1(ControlId::Combo1, notifier_,
             {"1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000", "9000", "10000",
              "20000"}),
      WS(ports.codec),
      ports_(ports) {
    ports_.socket.SetListener(this);
}

Form1::~Form1() {
    ports_.queryTimer.Stop();
    ports_.socket.SetListener(nullptr);
}

}  // namespace tolvanix::window
