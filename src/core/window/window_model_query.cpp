// The size query: from "Get Size !" to the size, a redirect or an error.
#include "desktop/balloons.h"
#include "query/file_name.h"
#include "query/size_text.h"
#include "query/socket_errors.h"
#include "text/ascii.h"
#include "text/display_text.h"
#include "window/window_model.h"

namespace tolvanix::window {

using query::AnswerReader;

namespace {
// Balloon codes for failures that are no socket error and no HTTP status.
constexpr int kNoAnswerCode = 0;
}  // namespace

void WindowModel::GetSize() {
    // A query may start while another is in flight: that one is abandoned.
    FinishQuery();
    LogList.Clear();
    ResultLine.SetForeColor(Color::System(system_color::ButtonText));
    GetSizeButton.SetEnabled(false);
    AddressBox.SetEnabled(false);
    RequestStart = ports_.clock.NowMs();
    if (ConnectingMessageCheck.Value() == 1)
        desktop::Show(ports_.tray, desktop::ConnectingBalloon());

    outcome_ = {QueryOutcome::Kind::Running, 0, {}};
    LastResponse.clear();
    redirects_ = 0;
    // The whole query keeps one route, whatever is typed while it runs.
    useProxy_ = UseProxyCheck.IsOn();
    proxy_ = ProxyAddressBox.Text();
    // Read once: every hop works on the read address.
    currentUrl_ = AddressBox.Text();
    const auto target = query::ParseHttpUrl(currentUrl_, &addressError_);
    addressRead_ = target.has_value();
    requestedTarget_ = target.value_or(query::HttpUrl{});
    currentTarget_ = requestedTarget_;

    ports_.queryTimer.Start(QueryTimeoutMs, [this] { OnQueryTimeout(); });
    StartConnection();
}

void WindowModel::StartConnection() {
    reader_ = AnswerReader();
    answerStatus_ = 0;
    if (!addressRead_) {
        ports_.socket.Close();
        ConnectionRefused(query::OpenFailure::Address);
        return;
    }
    if (!Connection.OpenSocket(ports_.socket, currentTarget_, useProxy_, proxy_)) {
        ConnectionRefused(Connection.LastFailure());
        return;
    }
    connectionActive_ = true;
    AddLog("Соединение [" + Connection.ConnectHost + "]");
}

void WindowModel::ConnectionRefused(query::OpenFailure failure) {
    std::string reason;
    switch (failure) {
        case query::OpenFailure::Address:
            reason = std::string("Неверный адрес: ") + query::UrlErrorText(addressError_);
            break;
        case query::OpenFailure::Proxy:
            reason = "Неверный адрес прокси: \"" + proxy_ + "\" (нужно имя:порт)";
            break;
        default:
            reason = "Не удалось начать соединение";
            break;
    }
    EndQuietly(reason);
}

void WindowModel::Connected() {
    if (!connectionActive_) return;
    // The site login goes only to the site the user asked for, never to
    // another one that a redirect leads to.
    query::RequestLogins logins;
    if (SiteLoginCheck.IsOn() && query::SameOrigin(currentTarget_, requestedTarget_))
        logins.site = query::Login{SiteUserBox.Text(), SitePasswordBox.Text()};
    if (useProxy_ && SendProxyLogin)
        logins.proxy = query::Login{ProxyUserBox.Text(), ProxyPasswordBox.Text()};
    const std::string request = Connection.BuildRequest(query::kHeadRequest, currentTarget_, logins);
    ports_.socket.SendData(ports_.codec.ToSystem(request));
    AddLog("Посылаю запрос.... " + Connection.RequestTarget);
}

void WindowModel::DataArrived(std::size_t bytesTotal) {
    if (!connectionActive_) {
        ports_.socket.GetData();
        return;
    }
    AddLog("Получено: " + std::to_string(bytesTotal) + " байт");
    if (reader_.Add(ports_.socket.GetData()) != AnswerReader::Progress::Incomplete) JudgeAnswer();
}

void WindowModel::PeerClosed() {
    if (!connectionActive_) return;
    if (reader_.empty()) {
        FailQuery(kNoAnswerCode, "Сервер закрыл соединение, не ответив",
                  "Connection closed without an answer");
        return;
    }
    // Whatever has come is all there is: judge it as it stands.
    JudgeAnswer();
}

void WindowModel::Failed(int number) {
    if (!connectionActive_) return;
    AddLog("Error № " + std::to_string(number));
    ShowError(number, query::SocketErrorText(number));
}

void WindowModel::OnQueryTimeout() {
    if (!connectionActive_) return;
    AddLog("Error № " + std::to_string(query::kErrorTimedOut));
    ShowError(query::kErrorTimedOut, query::SocketErrorText(query::kErrorTimedOut));
}

void WindowModel::JudgeAnswer() {
    const AnswerReader::Progress progress = reader_.progress();
    LastResponse = ports_.codec.FromSystem(std::string(reader_.Header()));
    // The answer is judged once; the connection has served its purpose.
    CloseConnection();
    const std::string trimmed(text::Trim(LastResponse, " "));

    if (progress == AnswerReader::Progress::TooLarge) {
        AnswerBox.SetText(trimmed);
        FailQuery(kNoAnswerCode, "Заголовок ответа длиннее 64 КБ", "Answer header too large");
        return;
    }
    // Read once; the result and a redirect take their values from it.
    const query::Answer answer = query::ParseAnswer(LastResponse);
    const int status = answer.status;
    answerStatus_ = status;
    if (status == 200) {
        ShowResult(answer);
        return;
    }
    AnswerBox.SetText(trimmed);
    if (status == 0) {
        FailQuery(kNoAnswerCode, "Ответ сервера не похож на HTTP", "Not an HTTP answer");
    } else if (query::IsRedirect(status)) {
        FollowRedirect(answer);
    } else if (const char* reason = query::ReasonPhrase(status)) {
        ShowError(status, reason);
    } else {
        EndQuietly("Ответ " + std::to_string(status) + ": размер не сообщается");
    }
}

void WindowModel::ShowResult(const query::Answer& answer) {
    AnswerBox.SetText(LastResponse);
    const auto length = answer.ContentLength();
    const std::string size = length ? query::SizeText(*length, ports_.locale.Numbers())
                                    : std::string(query::kUnknownSizeText);
    const std::string fileName = query::ReadableFileName(currentUrl_);
    ResultLine.SetText(size + " - " + fileName);
    ResultLine.SetForeColor(Color::Rgb(255, 0, 0));
    RequestStart = ports_.clock.NowMs() - RequestStart;
    FinishQuery();
    outcome_ = {QueryOutcome::Kind::Result, 200, ResultLine.Text(), length, size};
    EnableInput();

    const auto chosen = text::ReadWholeNumber(BalloonTimeList.Text(), 2147483647);
    const int timeoutMs = chosen ? int(*chosen) : kDefaultResultBalloonMs;
    desktop::Show(ports_.tray,
                  desktop::ResultBalloon(ResultLine.Text(), RequestStart, fileName, timeoutMs));
}

std::string WindowModel::QueryAddress() const {
    return addressRead_ ? currentTarget_.ToString() : currentUrl_;
}

std::string WindowModel::QueryFileName() const { return query::ReadableFileName(currentUrl_); }

void WindowModel::FollowRedirect(const query::Answer& answer) {
    const int status = answer.status;
    if (redirects_ >= kMaxRedirects) {
        FailQuery(status, "Слишком много переадресаций",
                  "Too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
        return;
    }
    const auto location = answer.Location();
    if (!location || text::Trim(*location, " \t").empty()) {
        FailQuery(status, "Переадресация без адреса", "Redirect without a Location");
        return;
    }
    query::UrlError error = query::UrlError::None;
    const auto next = query::ResolveLocation(currentTarget_, *location, &error);
    if (!next) {
        const bool otherScheme = error == query::UrlError::UnsupportedScheme;
        FailQuery(status,
                  std::string(otherScheme ? "Переадресация не на http-адрес: "
                                          : "Неверный адрес переадресации: ") +
                      *location,
                  std::string(otherScheme ? "Redirect to an unsupported address: "
                                          : "Invalid redirect address: ") +
                      *location);
        return;
    }
    ++redirects_;
    currentTarget_ = *next;
    currentUrl_ = next->ToString();
    AddressBox.SetText(currentUrl_);
    AddLog("Переадресация...");
    StartConnection();
}

void WindowModel::FailQuery(int code, const std::string& logLine, const std::string& balloonText) {
    AddLog(logLine);
    ShowError(code, balloonText);
}

void WindowModel::EndQuietly(const std::string& logLine) {
    FinishQuery();
    AddLog(logLine);
    outcome_ = {QueryOutcome::Kind::Ended, 0, text::Displayable(logLine)};
    EnableInput();
}

void WindowModel::CloseConnection() {
    connectionActive_ = false;
    ports_.socket.Close();
}

void WindowModel::FinishQuery() {
    ports_.queryTimer.Stop();
    CloseConnection();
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
    // Log lines also reach a terminal (the size command): nothing a server
    // sent may steer it.
    LogList.InsertTop(std::to_string(number) + " - " + text::Displayable(text));
}

void WindowModel::ShowError(int code, const std::string& textIn) {
    const std::string text = text::Displayable(textIn);  // may quote a server
    FinishQuery();
    outcome_ = {QueryOutcome::Kind::Error, code, text};
    EnableInput();
    desktop::Show(ports_.tray, desktop::ErrorBalloon(code, text));
}

void WindowModel::EnableInput() {
    GetSizeButton.SetEnabled(true);
    AddressBox.SetEnabled(true);
}

}  // namespace tolvanix::window
