#include "size_session.h"

#include <cstdio>

namespace tolvanix::cli {
namespace {

using window::ControlId;
using window::QueryOutcome;

void PrintLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::string WithUnixLineEnds(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

SizeSession::SizeSession(const SizeOptions& options, Socket& socket, Clock& clock, Timer& timer,
                         Locale& locale, Codec& codec, std::function<void()> stopLoop)
    : options_(options),
      form_(window::FormPorts{socket, tray_, clock, timer, locale, codec}),
      stopLoop_(std::move(stopLoop)) {
    form_.Text1.SetText(options.url);
    form_.Check2.SetValue(0);
    if (options.proxy) {
        form_.chkUseProxy.SetValue(1);
        form_.txtProxy.SetText(*options.proxy);
    }
    form_.SendProxyLogin = options.proxyUser.has_value();
    form_.Text7.SetText(options.proxyUser.value_or(""));
    form_.Text6.SetText(options.proxyPassword);
    if (options.siteUser) form_.Check4.SetValue(1);
    form_.txtUserName.SetText(options.siteUser.value_or(""));
    form_.txtPassword.SetText(options.sitePassword);
    form_.SetObserver(this);
}

SizeSession::~SizeSession() { form_.SetObserver(nullptr); }

bool SizeSession::Start() {
    form_.Command1_Click();
    return !QueryOver();
}

bool SizeSession::QueryOver() const {
    const auto kind = form_.Outcome().kind;
    return kind != QueryOutcome::Kind::None && kind != QueryOutcome::Kind::Running;
}

void SizeSession::ControlChanged(ControlId id) {
    if (id == ControlId::List1) {
        // New log lines go out as they come.
        const auto& items = form_.List1.Items();
        if (items.size() > printedLines_) PrintLine(stderr, items.front());
        printedLines_ = items.size();
    } else if (id == ControlId::Text1 && form_.Text1.Enabled() && QueryOver()) {
        stopLoop_();
    }
}

int SizeSession::Finish() {
    const QueryOutcome& outcome = form_.Outcome();
    switch (outcome.kind) {
        case QueryOutcome::Kind::Result:
            PrintLine(stdout, form_.Label3.Text());
            PrintLine(stdout, "Response time: " + std::to_string(form_.RequestStart) + "ms");
            if (options_.verbose) PrintLine(stdout, WithUnixLineEnds(form_.Text2.Text()));
            return kExitSize;
        case QueryOutcome::Kind::Error:
            PrintLine(stderr, "Error " + std::to_string(outcome.code) + ": " + outcome.message);
            return kExitNoSize;
        default:
            return kExitNoSize;
    }
}

}  // namespace tolvanix::cli
