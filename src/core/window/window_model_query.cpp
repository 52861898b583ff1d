// The size query: from "Get Size !" to the size, a redirect or an error.
#include <utility>

#include "desktop/balloons.h"
#include "query/download_name.h"
#include "query/file_name.h"
#include "query/size_text.h"
#include "query/socket_errors.h"
#include "query/tls_errors.h"
#include "text/ascii.h"
#include "text/display_text.h"
#include "window/settings_keys.h"
#include "window/window_model.h"

namespace tolvanix::window {

using query::AnswerReader;

namespace {
// Balloon codes for failures that are no socket error and no HTTP status.
constexpr int kNoAnswerCode = 0;
}  // namespace

bool WindowModel::QueryAwaitsPassword() {
    // Only a password the query would send, whose box is still empty: one
    // the user typed is sent as typed.
    const auto awaited = [this](const Control& box, const char* key) {
        return box.Text().empty() && awaitedPasswords_.count(key) > 0;
    };
    return (SiteLoginCheck.IsOn() && awaited(SitePasswordBox, keys::kSiteAuzhPass)) ||
           (UseProxyCheck.IsOn() && SendProxyLogin && awaited(ProxyPasswordBox, keys::kAuzhPass));
}

void WindowModel::GetSize() {
    if (QueryAwaitsPassword()) {
        // It starts, with the latest address, once the store has answered.
        if (!std::exchange(queryHeldForPasswords_, true))
            AddLog("Жду хранилище паролей: запрос начнётся, как только оно ответит");
        return;
    }
    queryHeldForPasswords_ = false;  // this one is the query asked for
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

    rangedGet_ = false;
    rangedGetTried_ = false;
    ports_.queryTimer.Start(QueryTimeoutMs, [this] { OnQueryTimeout(); });
    StartConnection();
}

void WindowModel::StartConnection() {
    reader_ = AnswerReader();
    answerStatus_ = 0;
    if (AskOnKeptConnection()) return;
    onKeptConnection_ = false;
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
    stage_ = HopStage::Connecting;
    AddLog("Соединение [" + Connection.ConnectHost + "]");
}

bool WindowModel::AskOnKeptConnection() {
    // The ranged GET asks on a new connection, as a browser's download
    // would: a server that refused the HEAD may treat its connection so.
    const bool kept = std::exchange(connectionKept_, false);
    if (!kept || rangedGet_ || !addressRead_ || !query::SameOrigin(keptFor_, currentTarget_) ||
        ports_.socket.IsClosed())
        return false;
    Connection.ReuseFor(currentTarget_);
    connectionActive_ = true;
    onKeptConnection_ = true;
    AddLog("Соединение [" + Connection.ConnectHost + "] уже открыто");
    SendRequest();
    return true;
}

void WindowModel::AskAgainOnNewConnection() {
    // The server closed the connection it had kept open before this hop's
    // request reached it, as servers may: one new connection, as for any hop.
    AddLog("Сервер закрыл открытое соединение: соединяюсь заново");
    ports_.socket.Close();
    StartConnection();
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
    if (!connectionActive_ || stage_ != HopStage::Connecting) return;
    if (Connection.ThroughTunnel())
        OpenTunnel();
    else if (Connection.Secure())
        StartTls();
    else
        SendRequest();
}

void WindowModel::OpenTunnel() {
    stage_ = HopStage::Tunnel;
    std::optional<query::Login> proxyLogin;
    if (SendProxyLogin) proxyLogin = query::Login{ProxyUserBox.Text(), ProxyPasswordBox.Text()};
    const std::string request = Connection.BuildTunnelRequest(currentTarget_, proxyLogin);
    ports_.socket.SendData(request);
    const std::string line = request.substr(0, request.find(' ', request.find(' ') + 1));
    AddLog("Открываю туннель через прокси: " + line);
}

void WindowModel::StartTls() {
    stage_ = HopStage::Handshake;
    AddLog("Устанавливаю защищённое соединение с " + currentTarget_.host);
    // Looked up as written; the certificate and SNI name the host without
    // an absolute name's final dot.
    ports_.socket.StartTls(
        TlsSettings{query::CertificateHostName(currentTarget_.host), TrustedCertificatesFile});
}

void WindowModel::TlsEstablished() {
    if (!connectionActive_ || stage_ != HopStage::Handshake) return;
    AddLog("Защищённое соединение установлено");
    SendRequest();
}

void WindowModel::SendRequest() {
    stage_ = HopStage::Request;
    // The site login goes only to the site the user asked for, never to
    // another one that a redirect leads to.
    query::RequestLogins logins;
    if (SiteLoginCheck.IsOn() && query::SameOrigin(currentTarget_, requestedTarget_))
        logins.site = query::Login{SiteUserBox.Text(), SitePasswordBox.Text()};
    if (useProxy_ && SendProxyLogin)
        logins.proxy = query::Login{ProxyUserBox.Text(), ProxyPasswordBox.Text()};
    const std::string request = Connection.BuildRequest(
        rangedGet_ ? query::kRangedGetRequest : query::kHeadRequest, currentTarget_, logins);
    ports_.socket.SendData(request);
    AddLog("Посылаю запрос.... " + Connection.RequestTarget);
}

void WindowModel::DataArrived(std::size_t bytesTotal) {
    if (!connectionActive_) {
        ports_.socket.GetData();
        return;
    }
    AddLog("Получено: " + std::to_string(bytesTotal) + " байт");
    if (reader_.Add(ports_.socket.GetData()) == AnswerReader::Progress::Incomplete) return;
    if (stage_ == HopStage::Tunnel)
        JudgeTunnelAnswer();
    else
        JudgeAnswer();
}

void WindowModel::PeerClosed() {
    if (!connectionActive_) return;
    if (onKeptConnection_ && reader_.empty()) {
        AskAgainOnNewConnection();
        return;
    }
    if (stage_ == HopStage::Handshake) {
        // A socket reports this as a failed handshake; should one not, the
        // query still ends as one.
        Failed(query::kErrorSecureChannelFailed, {});
        return;
    }
    if (stage_ == HopStage::Tunnel && !reader_.empty()) {
        JudgeTunnelAnswer();
        return;
    }
    if (reader_.empty() && rangedGet_) {
        CloseConnection();
        FallBackToHead();
        return;
    }
    if (reader_.empty()) {
        FailQuery(kNoAnswerCode, "Сервер закрыл соединение, не ответив",
                  "Connection closed without an answer");
        return;
    }
    // Whatever has come is all there is: judge it as it stands (a header
    // block without its end is an answer cut short).
    JudgeAnswer();
}

void WindowModel::Failed(int number, const std::string& text) {
    if (!connectionActive_) return;
    if (onKeptConnection_ && reader_.empty()) {
        AskAgainOnNewConnection();
        return;
    }
    if (rangedGet_) {
        // The second question failed: the first one's answer stands.
        AddLog("Error № " + std::to_string(number));
        CloseConnection();
        FallBackToHead();
        return;
    }
    AddLog("Error № " + std::to_string(number));
    ShowError(number, text.empty() ? query::SocketErrorText(number) : text);
}

void WindowModel::OnQueryTimeout() {
    if (!connectionActive_) return;
    if (rangedGet_) {
        AddLog("Error № " + std::to_string(query::kErrorTimedOut));
        CloseConnection();
        FallBackToHead();
        return;
    }
    AddLog("Error № " + std::to_string(query::kErrorTimedOut));
    ShowError(query::kErrorTimedOut, query::SocketErrorText(query::kErrorTimedOut));
}

void WindowModel::JudgeAnswer() {
    const AnswerReader::Progress progress = reader_.progress();
    // The server's bytes as they came: a Location or a file name in UTF-8
    // or in any other encoding is read from them, never from a decoding.
    LastResponse = std::string(reader_.Header());
    // The answer is judged once; the connection has served this hop. A
    // HEAD's answer has no body, so the connection is free for the next
    // hop's request when the server keeps it open.
    if (!rangedGet_ && progress == AnswerReader::Progress::Complete &&
        !reader_.HasBytesAfterHeader() && query::KeepsConnectionOpen(reader_.Header()) &&
        !ports_.socket.IsClosed()) {
        connectionActive_ = false;
        connectionKept_ = true;
        keptFor_ = currentTarget_;
    } else {
        CloseConnection();
    }
    if (rangedGet_)
        JudgeRangedGetAnswer(progress);
    else
        JudgeHeadAnswer(progress);
}

void WindowModel::JudgeTunnelAnswer() {
    const AnswerReader::Progress progress = reader_.progress();
    const std::string header(reader_.Header());
    const query::Answer answer = query::ParseAnswer(header);
    if (progress == AnswerReader::Progress::Complete && answer.status / 100 == 2) {
        reader_ = AnswerReader();
        AddLog("Прокси открыл туннель");
        StartTls();
        return;
    }
    // The proxy's refusal is the query's answer: shown, and ended with its
    // status like any other.
    CloseConnection();
    if (rangedGet_) {
        AddLog("Прокси не открыл туннель");
        FallBackToHead();
        return;
    }
    LastResponse = header;
    answerStatus_ = answer.status;
    ShowAnswer(text::Trim(LastResponse, " "));
    if (progress == AnswerReader::Progress::TooLarge) {
        FailQuery(kNoAnswerCode, "Заголовок ответа длиннее 64 КБ", "Answer header too large");
    } else if (answer.status == 0) {
        FailQuery(kNoAnswerCode, "Ответ прокси не похож на HTTP", "Not an HTTP answer");
    } else if (progress != AnswerReader::Progress::Complete) {
        FailQuery(kNoAnswerCode, "Прокси оборвал ответ, не закончив заголовок",
                  "Connection closed in the middle of the answer");
    } else {
        AddLog("Прокси не открыл туннель: ответ " + std::to_string(answer.status));
        const char* known = query::ReasonPhrase(answer.status);
        ShowError(answer.status, known                  ? std::string(known)
                                 : !answer.reason.empty() ? answer.reason
                                                          : query::StandardReasonPhrase(answer.status));
    }
}

void WindowModel::JudgeHeadAnswer(AnswerReader::Progress progress) {
    const std::string trimmed(text::Trim(LastResponse, " "));
    if (progress == AnswerReader::Progress::TooLarge) {
        ShowAnswer(trimmed);
        FailQuery(kNoAnswerCode, "Заголовок ответа длиннее 64 КБ", "Answer header too large");
        return;
    }
    // Read once; the result and a redirect take their values from it.
    const query::Answer answer = query::ParseAnswer(LastResponse);
    const int status = answer.status;
    answerStatus_ = status;
    if (progress == AnswerReader::Progress::Incomplete && status != 0) {
        // The server broke off inside its header: whatever it said is not
        // to be trusted, a Content-Length cut short least of all.
        ShowAnswer(trimmed);
        FailQuery(kNoAnswerCode, "Сервер оборвал ответ, не закончив заголовок",
                  "Connection closed in the middle of the answer");
        return;
    }
    // HEAD did not tell the size: a ranged GET may (signed download links
    // refuse HEAD; dynamic downloads send no length).
    const bool noSize = status == 200 && !answer.ContentLength();
    if ((noSize || status == 403 || status == 405 || status == 501) && !rangedGetTried_) {
        StartRangedGet();
        return;
    }
    if (status == 200) {
        ShowResult(answer, answer.ContentLength(), false);
        return;
    }
    ShowAnswer(trimmed);
    if (status == 0) {
        FailQuery(kNoAnswerCode, "Ответ сервера не похож на HTTP", "Not an HTTP answer");
    } else if (query::IsRedirect(status)) {
        FollowRedirect(answer);
    } else if (const char* reason = query::ReasonPhrase(status)) {
        ShowError(status, reason);
    } else {
        // The window only notes it; the size command reports it as an error
        // with the server's own phrase.
        EndQuietly("Ответ " + std::to_string(status) + ": размер не сообщается", status,
                   answer.reason.empty() ? query::StandardReasonPhrase(status) : answer.reason);
    }
}

void WindowModel::StartRangedGet() {
    headResponse_ = LastResponse;
    headUrl_ = currentUrl_;
    headTarget_ = currentTarget_;
    headAddressText_ = AddressBox.Text();
    headRedirects_ = redirects_;
    rangedGet_ = true;
    rangedGetTried_ = true;
    AddLog("Ответ " + std::to_string(answerStatus_) +
           " без размера: спрашиваю первый байт запросом GET");
    StartConnection();
}

void WindowModel::JudgeRangedGetAnswer(AnswerReader::Progress progress) {
    if (progress != AnswerReader::Progress::Complete) {
        FallBackToHead();
        return;
    }
    const query::Answer answer = query::ParseAnswer(LastResponse);
    if (query::IsRedirect(answer.status)) {
        answerStatus_ = answer.status;
        FollowRedirect(answer);
        return;
    }
    std::optional<std::int64_t> length;
    if (answer.status == 206 || answer.status == 416) {
        const auto ranges = answer.Values("Content-Range");
        if (ranges.size() == 1) length = query::CompleteLength(ranges.front());
    } else if (answer.status == 200) {
        length = answer.ContentLength();  // a server that ignored the range
    }
    if (!length) {
        FallBackToHead();
        return;
    }
    answerStatus_ = answer.status;
    AddLog("Размер получен из ответа на GET с диапазоном");
    ShowResult(answer, length, true);
}

void WindowModel::FallBackToHead() {
    // The GET told nothing: the HEAD's answer is the result, as it was.
    rangedGet_ = false;
    AddLog("GET не сообщил размер");
    LastResponse = headResponse_;
    currentUrl_ = headUrl_;
    currentTarget_ = headTarget_;
    redirects_ = headRedirects_;
    AddressBox.SetText(headAddressText_);
    JudgeHeadAnswer(AnswerReader::Progress::Complete);
}

void WindowModel::ShowResult(const query::Answer& answer, std::optional<std::int64_t> length,
                             bool fromRangedGet) {
    ShowAnswer(LastResponse);
    const std::string size = length ? query::SizeText(*length, ports_.locale.Numbers())
                                    : std::string(query::kUnknownSizeText);
    // The server's own name for a download (download.php?id=5) comes first.
    std::optional<std::string> serverName;
    for (std::string_view value : answer.Values("Content-Disposition"))
        if ((serverName = query::DispositionFileName(value))) break;
    if (!serverName && fromRangedGet) {
        // The HEAD may have named the file though it would not size it.
        const query::Answer head = query::ParseAnswer(headResponse_);
        for (std::string_view value : head.Values("Content-Disposition"))
            if ((serverName = query::DispositionFileName(value))) break;
    }
    const std::string fileName = serverName ? *serverName : query::ReadableFileName(currentUrl_);
    resultFileName_ = fileName;
    ResultLine.SetText(size + " - " + fileName);
    ResultLine.SetForeColor(Color::Rgb(255, 0, 0));
    RequestStart = ports_.clock.NowMs() - RequestStart;
    FinishQuery();
    outcome_ = {QueryOutcome::Kind::Result, 200, ResultLine.Text(), length, size,
                fromRangedGet ? "GET" : "HEAD"};
    EnableInput();

    const auto chosen = text::ReadWholeNumber(BalloonTimeList.Text(), 2147483647);
    const int timeoutMs = chosen ? int(*chosen) : kDefaultResultBalloonMs;
    desktop::Show(ports_.tray,
                  desktop::ResultBalloon(ResultLine.Text(), RequestStart, fileName, timeoutMs));
}

std::string WindowModel::QueryAddress() const {
    return addressRead_ ? currentTarget_.ToString() : currentUrl_;
}

std::string WindowModel::QueryFileName() const {
    if (outcome_.kind == QueryOutcome::Kind::Result) return resultFileName_;
    return query::ReadableFileName(currentUrl_);
}

void WindowModel::FollowRedirect(const query::Answer& answer) {
    const int status = answer.status;
    // A redirect the GET cannot follow leaves the HEAD's answer standing.
    const auto fail = [this, status](const std::string& logLine, const std::string& balloon) {
        if (rangedGet_) {
            AddLog(logLine);
            FallBackToHead();
        } else {
            FailQuery(status, logLine, balloon);
        }
    };
    if (redirects_ >= kMaxRedirects) {
        fail("Слишком много переадресаций",
             "Too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
        return;
    }
    const auto location = answer.Location();
    if (!location || text::Trim(*location, " \t").empty()) {
        fail("Переадресация без адреса", "Redirect without a Location");
        return;
    }
    query::UrlError error = query::UrlError::None;
    const auto next = query::ResolveLocation(currentTarget_, *location, &error);
    if (!next) {
        const bool otherScheme = error == query::UrlError::UnsupportedScheme;
        fail(std::string(otherScheme ? "Переадресация не на адрес http:// или https://: "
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

void WindowModel::EndQuietly(const std::string& logLine, int code, const std::string& message) {
    FinishQuery();
    AddLog(logLine);
    outcome_ = {QueryOutcome::Kind::Ended, code, text::Displayable(message.empty() ? logLine : message)};
    EnableInput();
}

void WindowModel::CloseConnection() {
    connectionActive_ = false;
    connectionKept_ = false;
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

void WindowModel::ShowAnswer(std::string_view answer) {
    // Decoded as UTF-8 for the eye; what is not shows as escapes.
    AnswerBox.SetText(text::DisplayableLines(answer));
}

void WindowModel::EnableInput() {
    GetSizeButton.SetEnabled(true);
    AddressBox.SetEnabled(true);
}

}  // namespace tolvanix::window
