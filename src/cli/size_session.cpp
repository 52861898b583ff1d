/*
 * Wraps one SizeQuery as its listener. It forwards each log line numbered, keeps the server's
 * answer header as displayable lines, and records the outcome when the query ends before calling
 * over_. Report then turns that outcome into a SizeReport. It dereferences outcome_, so it may run
 * only after QueryEnded.
 */
#include "size_session.h"

#include "text/display_text.h"
#include "text/log_line.h"

namespace tolvanix::cli {

SizeSession::SizeSession(query::SizeQueryPorts ports,
                         std::function<void(const std::string&)> logLine,
                         std::function<void()> over)
    : logLine_(std::move(logLine)), over_(std::move(over)), query_(ports, *this) {}

void SizeSession::Start(query::SizeQueryInput input) {
    address_ = input.address;
    query_.Start(std::move(input));
}

void SizeSession::QueryLog(const std::string& line) {
    // Lines are numbered in arrival order, starting from 0.
    logLine_(text::NumberedLogLine(logLines_++, line));
}

void SizeSession::QueryAnswer(std::string_view answer) {
    answer_ = text::DisplayableLines(answer);
}

// Redirects are not tracked here, because the final address comes from the outcome.
void SizeSession::QueryAddressChanged(const std::string&) {}

void SizeSession::QueryEnded(const query::SizeQueryOutcome& outcome) {
    outcome_ = outcome;
    over_();
}

SizeReport SizeSession::Report() const {
    using Kind = query::SizeQueryOutcome::Kind;
    const query::SizeQueryOutcome& outcome = *outcome_;
    SizeReport report;
    report.url = address_;
    report.finalUrl = outcome.finalAddress;
    report.sized = outcome.kind == Kind::Sized;
    // A status the window only notes is an error for a script; an address
    // that could not be read has said why in the log.
    report.endedQuietly = outcome.kind == Kind::EndedWithoutSize && outcome.code == 0;
    report.status = outcome.status;
    report.bytes = outcome.bytes;
    report.sizeText = outcome.sizeText;
    report.fileName = outcome.fileName;
    report.method = outcome.method;
    report.responseMs = outcome.responseMs;
    // Only a sized outcome gets a result line. The others carry the query's error code and
    // message.
    if (report.sized) {
        report.resultLine = query::ResultLineText(outcome);
    } else {
        report.errorCode = outcome.code;
        report.errorMessage = outcome.message;
    }
    report.answer = answer_;
    return report;
}

}  // namespace tolvanix::cli
