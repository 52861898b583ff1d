// A size query's start, its time limit and its endings.
#include "query/size_query.h"

#include <utility>

#include "query/file_name.h"
#include "query/socket_errors.h"
#include "text/display_text.h"

namespace tolvanix::query {

std::string ResultLineText(const SizeQueryOutcome& outcome) {
    // A sizeText "12 KB" and a fileName "a.zip" give "12 KB - a.zip".
    return outcome.sizeText + " - " + outcome.fileName;
}

SizeQuery::SizeQuery(SizeQueryPorts ports, SizeQueryListener& listener)
    : ports_(ports), listener_(listener), connection_(ports.codec) {
    // The socket reports its events to this query; the destructor unregisters it and stops the
    // timer, so that neither calls into a destroyed object.
    ports_.socket.SetListener(this);
}

SizeQuery::~SizeQuery() {
    ports_.timer.Stop();
    ports_.socket.SetListener(nullptr);
}

void SizeQuery::Start(SizeQueryInput input) {
    // Abandon stops the previous query's timer and connection without telling the listener, before
    // any state is reset.
    Abandon();
    input_ = std::move(input);
    running_ = true;
    startMs_ = ports_.clock.NowMs();
    redirects_ = 0;
    lastAnswer_.clear();
    // Read once: every hop works on the read address.
    currentUrl_ = input_.address;
    const auto target = ParseHttpUrl(currentUrl_, &addressError_);
    addressRead_ = target.has_value();
    // An address that cannot be read leaves empty targets; addressError_ keeps the reason.
    requestedTarget_ = target.value_or(HttpUrl{});
    currentTarget_ = requestedTarget_;

    rangedGet_ = false;
    rangedGetTried_ = false;
    // The timer starts before the first connection, so a single limit covers connecting, the
    // redirects and a ranged GET.
    ports_.timer.Start(input_.timeoutMs, [this] { OnTimeout(); });
    StartConnection();
}

void SizeQuery::Abandon() {
    Finish();
    running_ = false;
}

void SizeQuery::OnTimeout() {
    if (!connectionActive_) return;
    Log("Error № " + std::to_string(kErrorTimedOut));
    // A ranged GET that runs out of time does not fail the query: the HEAD's answer is judged
    // instead.
    if (rangedGet_) {
        CloseConnection();
        FallBackToHead();
        return;
    }
    EndFailed(kErrorTimedOut, SocketErrorText(kErrorTimedOut));
}

void SizeQuery::FailWithLog(int code, const std::string& logLine, const std::string& message) {
    Log(logLine);
    EndFailed(code, message);
}

void SizeQuery::EndFailed(int code, const std::string& message) {
    Finish();
    SizeQueryOutcome outcome = OutcomeOf(SizeQueryOutcome::Kind::Failed);
    outcome.code = code;
    outcome.message = text::Displayable(message);  // may quote a server
    // End marks the query as stopped before the listener hears of it, so Running() is false inside
    // QueryEnded.
    End(outcome);
}

void SizeQuery::EndWithoutSize(const std::string& logLine, int code, const std::string& message) {
    Finish();
    Log(logLine);
    SizeQueryOutcome outcome = OutcomeOf(SizeQueryOutcome::Kind::EndedWithoutSize);
    outcome.code = code;
    // With no message given, the log line itself becomes the message, escaped like any server
    // text.
    outcome.message = text::Displayable(message.empty() ? logLine : message);
    End(outcome);
}

SizeQueryOutcome SizeQuery::OutcomeOf(SizeQueryOutcome::Kind kind) const {
    SizeQueryOutcome outcome;
    outcome.kind = kind;
    outcome.fileName = ReadableFileName(currentUrl_);
    outcome.status = answerStatus_;
    // An unread address is reported exactly as the user gave it.
    outcome.finalAddress = addressRead_ ? currentTarget_.ToString() : currentUrl_;
    outcome.responseMs = ports_.clock.NowMs() - startMs_;
    return outcome;
}

void SizeQuery::End(const SizeQueryOutcome& outcome) {
    running_ = false;
    listener_.QueryEnded(outcome);
}

void SizeQuery::Finish() {
    ports_.timer.Stop();
    CloseConnection();
}

}  // namespace tolvanix::query
