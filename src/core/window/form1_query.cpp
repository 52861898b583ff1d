// The size query: from "Get Size !" to the size, a redirect or an error.
#include "desktop/balloons.h"
#include "query/file_name.h"
#include "query/size_text.h"
#include "query/socket_errors.h"
#include "text/ascii.h"
#include "window/form1.h"

namespace tolvanix::window {

using query::AnswerReader;

namespace {
// Balloon codes for failures that are no socket error and no HTTP status.
constexpr int kNoAnswerCode = 0;
}  // namespace

// FinishQuery clears connectionActive_ and stops the timer. Late socket events and the timeout of
// an abandoned query are then dropped by the handlers' checks.
void Form1::Command1_Click() {
    // A query may start while another is in flight: that one is abandoned.
    FinishQuery();
    // Clearing the log restarts AddLog's numbering at 0.
    List1.Clear();
    Label3.SetForeColor(Color::System(system_color::ButtonText));
    Command1.SetEnabled(false);
    Text1.SetEnabled(false);
    // Holds the start time until ShowResult turns it into the elapsed time.
    RequestStart = ports_.clock.NowMs();
    // Only a fully checked box shows this balloon; a greyed one (2) does not.
    if (Check2.Value() == 1) desktop::Show(ports_.tray, desktop::ConnectingBalloon());

    outcome_ = {QueryOutcome::Kind::Running, 0, {}};
    LastResponse.clear();
    redirects_ = 0;
    // The whole query keeps one route, whatever is typed while it runs.
    useProxy_ = chkUseProxy.IsOn();
    proxy_ = txtProxy.Text();
    currentUrl_ = Text1.Text();
    const auto target = query::ParseHttpUrl(currentUrl_);
    // An address that does not parse leaves an empty HttpUrl. Redirects move only currentTarget_,
    // so requestedTarget_ keeps the user's site for the site-login check.
    requestedTarget_ = target.value_or(query::HttpUrl{});
    currentTarget_ = requestedTarget_;

    // One timer covers the whole query: a redirect opens a new connection but starts no new timer,
    // so all hops share the 30 seconds.
    ports_.queryTimer.Start(kQueryTimeoutMs, [this] { OnQueryTimeout(); });
    StartConnection();
}

void Form1::StartConnection() {
    // A fresh reader for each hop keeps a previous answer's bytes out of the next one.
    reader_ = AnswerReader();
    if (!WS.OpenSocket(ports_.socket, currentUrl_, useProxy_, proxy_)) {
        ConnectionRefused();
        return;
    }
    // Set only once the socket has opened; every socket handler and the timeout check this flag.
    connectionActive_ = true;
    AddLog("Соединение [" + WS.ConnectHost + "]");
}

void Form1::ConnectionRefused() {
    std::string reason;
    switch (WS.LastFailure()) {
        case query::OpenFailure::Address:
            reason = std::string("Неверный адрес: ") + query::UrlErrorText(WS.LastUrlError());
            break;
        case query::OpenFailure::Proxy:
            reason = "Неверный адрес прокси: \"" + proxy_ + "\" (нужно имя:порт)";
            break;
        default:
            reason = "Не удалось начать соединение";
            break;
    }
    // A refused start shows no error balloon: the outcome is Ended and the log gives the reason.
    EndQuietly(reason);
}

void Form1::WinS_Connect() {
    if (!connectionActive_) return;
    // The site login goes only to the site the user asked for, never to
    // another one that a redirect leads to.
    const bool siteLogin = Check4.IsOn() && query::SameOrigin(currentTarget_, requestedTarget_);
    // The proxy login goes out only when the query uses the proxy and SendProxyLogin allows it.
    const std::string request =
        WS.BuildRequest(1, currentUrl_, siteLogin, txtUserName.Text(), txtPassword.Text(),
                        useProxy_ && SendProxyLogin, Text7.Text(), Text6.Text());
    ports_.socket.SendData(ports_.codec.ToSystem(request));
    AddLog("Посылаю запрос.... " + WS.RequestTarget);
}

void Form1::WinS_DataArrival(std::size_t bytesTotal) {
    if (!connectionActive_) {
        // Data that arrives after the query ended is read and dropped.
        ports_.socket.GetData();
        return;
    }
    AddLog("Получено: " + std::to_string(bytesTotal) + " байт");
    // The answer is judged as soon as the reader is no longer Incomplete, whether the header is
    // complete or past its size limit.
    if (reader_.Add(ports_.socket.GetData()) != AnswerReader::Progress::Incomplete)
        JudgeAnswer();
}

void Form1::WinS_Close() {
    if (!connectionActive_) return;
    if (reader_.empty()) {
        FailQuery(kNoAnswerCode, "Сервер закрыл соединение, не ответив",
                  "Connection closed without an answer");
        return;
    }
    // Whatever has come is all there is: judge it as it stands.
    JudgeAnswer();
}

void Form1::WinS_Error(int number) {
    if (!connectionActive_) return;
    AddLog("Error № " + std::to_string(number));
    ShowError(number, query::SocketErrorText(number));
}

void Form1::OnQueryTimeout() {
    if (!connectionActive_) return;
    // A timeout is reported like the socket's timed-out error, under that error's number.
    AddLog("Error № " + std::to_string(query::kErrorTimedOut));
    ShowError(query::kErrorTimedOut, query::SocketErrorText(query::kErrorTimedOut));
}

void Form1::JudgeAnswer() {
    // Read before CloseConnection. LastResponse keeps only the header, decoded from the system
    // encoding.
    const AnswerReader::Progress progress = reader_.progress();
    LastResponse = ports_.codec.FromSystem(std::string(reader_.Header()));
    // The answer is judged once; the connection has served its purpose.
    CloseConnection();
    // Only spaces are trimmed for Text2; the 200 case shows the header untrimmed.
    const std::string trimmed(text::Trim(LastResponse, " "));

    if (progress == AnswerReader::Progress::TooLarge) {
        Text2.SetText(trimmed);
        FailQuery(kNoAnswerCode, "Заголовок ответа длиннее 64 КБ", "Answer header too large");
        return;
    }
    const int status = query::GetStatus(LastResponse);
    if (status == 200) {
        ShowResult();
        return;
    }
    Text2.SetText(trimmed);
    if (status == 0) {
        FailQuery(kNoAnswerCode, "Ответ сервера не похож на HTTP", "Not an HTTP answer");
    } else if (query::IsRedirect(status)) {
        FollowRedirect(status);
    } else if (const char* reason = query::ReasonPhrase(status)) {
        ShowError(status, reason);
    } else {
        EndQuietly("Ответ " + std::to_string(status) + ": размер не сообщается");
    }
}

void Form1::ShowResult() {
    Text2.SetText(LastResponse);
    const auto length = query::GetContentLength(LastResponse);
    const std::string size = length ? query::SizeText(*length, ports_.locale.Numbers())
                                    : std::string(query::kUnknownSizeText);
    const std::string fileName = query::ReadableFileName(currentUrl_);
    Label3.SetText(size + " - " + fileName);
    Label3.SetForeColor(Color::Rgb(255, 0, 0));
    // The start time becomes the response time: a start at 1000 and a clock reading of 1450 give
    // 450 ms.
    RequestStart = ports_.clock.NowMs() - RequestStart;
    // Stops the timer; JudgeAnswer has already closed the connection.
    FinishQuery();
    outcome_ = {QueryOutcome::Kind::Result, 200, Label3.Text()};
    EnableInput();

    // With nothing selected, Combo1's text is empty, which gives the 3000 ms default. The bound
    // keeps the value within int.
    const auto chosen = text::ReadWholeNumber(Combo1.Text(), 2147483647);
    const int timeoutMs = chosen ? int(*chosen) : kDefaultResultBalloonMs;
    desktop::Show(ports_.tray,
                  desktop::ResultBalloon(Label3.Text(), RequestStart, fileName, timeoutMs));
}

void Form1::FollowRedirect(int status) {
    // redirects_ counts the hops followed: 20 are followed, and a 21st redirect answer fails with
    // its own status as the code.
    if (redirects_ >= kMaxRedirects) {
        FailQuery(status, "Слишком много переадресаций",
                  "Too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
        return;
    }
    const auto location = query::GetLocation(LastResponse);
    if (!location || text::Trim(*location, " \t").empty()) {
        FailQuery(status, "Переадресация без адреса", "Redirect without a Location");
        return;
    }
    query::UrlError error = query::UrlError::None;
    // The Location is resolved against the current hop's address, not the one first asked for.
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
    // Text1 shows each hop's address; the timer keeps running across the hop.
    Text1.SetText(currentUrl_);
    AddLog("Переадресация...");
    StartConnection();
}

void Form1::FailQuery(int code, const std::string& logLine, const std::string& balloonText) {
    AddLog(logLine);
    ShowError(code, balloonText);
}

void Form1::EndQuietly(const std::string& logLine) {
    // Ends the query as ShowError does but shows no balloon; the outcome carries the log line.
    FinishQuery();
    AddLog(logLine);
    outcome_ = {QueryOutcome::Kind::Ended, 0, logLine};
    EnableInput();
}

void Form1::CloseConnection() {
    // Cleared before Close; from here on, the handlers ignore any event that reaches them.
    connectionActive_ = false;
    ports_.socket.Close();
}

void Form1::FinishQuery() {
    ports_.queryTimer.Stop();
    CloseConnection();
}

void Form1::AddLog(const std::string& text) {
    // Numbered from 0 after each clear, the newest on top.
    int number = 0;
    if (!List1.Items().empty()) {
        const std::string& top = List1.Items().front();
        if (top.find(" - ") != std::string::npos) {
            const auto digits = top.substr(0, top.find(' '));
            number = int(text::ReadWholeNumber(digits, 2147483646).value_or(0)) + 1;
        }
    }
    List1.InsertTop(std::to_string(number) + " - " + text);
}

void Form1::ShowError(int code, const std::string& text) {
    // The query ends first, so the outcome and the balloon describe a finished query and input is
    // usable again.
    FinishQuery();
    outcome_ = {QueryOutcome::Kind::Error, code, text};
    EnableInput();
    desktop::Show(ports_.tray, desktop::ErrorBalloon(code, text));
}

void Form1::EnableInput() {
    // Undoes the disabling done in Command1_Click.
    Command1.SetEnabled(true);
    Text1.SetEnabled(true);
}

}  // namespace tolvanix::window
