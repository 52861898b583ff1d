// "Get Size !": the window starts a size query with what its boxes hold and
// shows what the query tells, in the log, the answer box, the result line
// and the balloons.
#include <utility>

#include "desktop/balloons.h"
#include "text/ascii.h"
#include "text/display_text.h"
#include "text/log_line.h"
#include "window/settings_keys.h"
#include "window/window_model.h"

namespace tolvanix::window {

bool WindowModel::QueryAwaitsPassword() {
    // Only a password the query would send, whose box is still empty: one
    // the user typed is sent as typed.
    const auto awaited = [this](const Control& box, const char* key) {
        return box.Text().empty() && awaitedPasswords_.count(key) > 0;
    };
    return (SiteLoginCheck.IsOn() && awaited(SitePasswordBox, keys::kSiteAuzhPass)) ||
           (UseProxyCheck.IsOn() && awaited(ProxyPasswordBox, keys::kAuzhPass));
}

void WindowModel::GetSize() {
    if (QueryAwaitsPassword()) {
        // It starts, with the latest address, once the store has answered.
        if (!std::exchange(queryHeldForPasswords_, true))
            AddLog("Жду хранилище паролей: запрос начнётся, как только оно ответит");
        return;
    }
    queryHeldForPasswords_ = false;  // this one is the query asked for
    LogList.Clear();
    ResultLine.SetForeColor(Color::System(system_color::ButtonText));
    GetSizeButton.SetEnabled(false);
    AddressBox.SetEnabled(false);
    if (ConnectingMessageCheck.Value() == 1)
        desktop::Show(ports_.tray, desktop::ConnectingBalloon());
    outcome_ = {QueryOutcome::Kind::Running, 0, {}};

    // The whole query keeps what the boxes hold now, whatever is typed
    // while it runs.
    query::SizeQueryInput input;
    input.address = AddressBox.Text();
    if (UseProxyCheck.IsOn()) {
        input.proxy = ProxyAddressBox.Text();
        input.proxyLogin = query::Login{ProxyUserBox.Text(), ProxyPasswordBox.Text()};
    }
    if (SiteLoginCheck.IsOn()) input.siteLogin = query::Login{SiteUserBox.Text(), SitePasswordBox.Text()};
    // A query still in flight is abandoned, without a word to the window.
    query_.Start(std::move(input));
}

void WindowModel::QueryLog(const std::string& line) { AddLog(line); }

void WindowModel::QueryAnswer(std::string_view answer) {
    // Decoded as UTF-8 for the eye; what is not shows as escapes.
    AnswerBox.SetText(text::DisplayableLines(answer));
}

void WindowModel::QueryAddressChanged(const std::string& address) { AddressBox.SetText(address); }

void WindowModel::QueryEnded(const query::SizeQueryOutcome& outcome) {
    using Kind = query::SizeQueryOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Sized:
            ShowResult(outcome);
            return;
        case Kind::Failed:
            outcome_ = {QueryOutcome::Kind::Error, outcome.code, outcome.message};
            EnableInput();
            desktop::Show(ports_.tray, desktop::ErrorBalloon(outcome.code, outcome.message));
            return;
        case Kind::EndedWithoutSize:
            // The log says why; no balloon.
            outcome_ = {QueryOutcome::Kind::Ended, outcome.code, outcome.message};
            EnableInput();
            return;
    }
}

void WindowModel::ShowResult(const query::SizeQueryOutcome& outcome) {
    ResultLine.SetText(query::ResultLineText(outcome));
    ResultLine.SetForeColor(Color::Rgb(255, 0, 0));
    outcome_ = {QueryOutcome::Kind::Result, 200,     ResultLine.Text(), outcome.bytes,
                outcome.sizeText,           outcome.method};
    EnableInput();

    const auto chosen = text::ReadWholeNumber(BalloonTimeList.Text(), 2147483647);
    const int timeoutMs = chosen ? int(*chosen) : kDefaultResultBalloonMs;
    desktop::Show(ports_.tray, desktop::ResultBalloon(ResultLine.Text(), outcome.responseMs,
                                                      outcome.fileName, timeoutMs));
}

void WindowModel::AddLog(const std::string& text) {
    // Numbered from 0 after each clear, the newest on top.
    int number = 0;
    if (!LogList.Items().empty()) {
        const std::string& top = LogList.Items().front();
        if (top.find(" - ") != std::string::npos) {
            const auto digits = top.substr(0, top.find(' '));
            number = int(text::ReadWholeNumber(digits, 2147483646).value_or(0)) + 1;
        }
    }
    LogList.InsertTop(text::NumberedLogLine(number, text));
}

void WindowModel::EnableInput() {
    GetSizeButton.SetEnabled(true);
    AddressBox.SetEnabled(true);
}

}  // namespace tolvanix::window
