#include "size_session.h"

namespace tolvanix::cli {
namespace {

using window::ControlId;
using window::QueryOutcome;

}  // namespace

SizeSession::SizeSession(const SizeQuery& query, SessionPorts ports,
                         std::function<void(const std::string&)> logLine,
                         std::function<void()> over)
    : query_(query),
      clock_(ports.clock),
      form_(window::QueryPorts{ports.socket, tray_, ports.clock, ports.timer, ports.locale,
                               ports.codec}),
      logLine_(std::move(logLine)),
      over_(std::move(over)) {
    form_.AddressBox.SetText(query.url);
    form_.ConnectingMessageCheck.SetValue(0);
    form_.QueryTimeoutMs = query.timeoutMs;
    form_.TrustedCertificatesFile = query.trustedCertificatesFile;
    if (query.proxy) {
        form_.UseProxyCheck.SetValue(1);
        form_.ProxyAddressBox.SetText(query.proxy->address);
    }
    form_.SendProxyLogin = query.proxy && query.proxy->user.has_value();
    if (form_.SendProxyLogin) {
        form_.ProxyUserBox.SetText(*query.proxy->user);
        form_.ProxyPasswordBox.SetText(query.proxy->password);
    }
    if (query.siteUser) form_.SiteLoginCheck.SetValue(1);
    form_.SiteUserBox.SetText(query.siteUser.value_or(""));
    form_.SitePasswordBox.SetText(query.sitePassword);
    form_.SetObserver(this);
}

SizeSession::~SizeSession() { form_.SetObserver(nullptr); }

void SizeSession::Start() {
    startMs_ = clock_.NowMs();
    form_.GetSize();
}

bool SizeSession::Over() const {
    const auto kind = form_.Outcome().kind;
    return kind != QueryOutcome::Kind::None && kind != QueryOutcome::Kind::Running;
}

void SizeSession::ControlChanged(ControlId id) {
    if (id == ControlId::LogList) {
        // New log lines go out as they come.
        const window::ListBoxUpdate update = logView_.CatchUp(form_.LogList);
        for (const std::string* line : update.onTop) logLine_(*line);
    } else if (id == ControlId::AddressBox && form_.AddressBox.Enabled() && Over() &&
               !reportedOver_) {
        reportedOver_ = true;
        endMs_ = clock_.NowMs();
        over_();
    }
}

SizeReport SizeSession::Report() const {
    const QueryOutcome& outcome = form_.Outcome();
    SizeReport report;
    report.url = query_.url;
    report.finalUrl = form_.QueryAddress();
    report.sized = outcome.kind == QueryOutcome::Kind::Result;
    // An answer whose status the window only notes is an error for a script.
    report.endedQuietly = outcome.kind == QueryOutcome::Kind::Ended && outcome.code == 0;
    report.status = form_.AnswerStatus();
    report.bytes = outcome.bytes;
    report.sizeText = outcome.sizeText;
    report.fileName = form_.QueryFileName();
    report.method = outcome.method;
    if (report.sized) {
        report.resultLine = form_.ResultLine.Text();
        report.responseMs = form_.RequestStart;  // the model's own measure, as the window shows
    } else {
        report.errorCode = outcome.code;
        report.errorMessage = outcome.message;
        report.responseMs = endMs_ - startMs_;
    }
    report.answer = form_.AnswerBox.Text();
    return report;
}

}  // namespace tolvanix::cli
