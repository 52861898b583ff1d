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
      form_(window::QueryPorts{socket, tray_, clock, timer, locale, codec}),
      stopLoop_(std::move(stopLoop)) {
    form_.AddressBox.SetText(options.url);
    form_.ConnectingMessageCheck.SetValue(0);
    if (options.proxy) {
        form_.UseProxyCheck.SetValue(1);
        form_.ProxyAddressBox.SetText(*options.proxy);
    }
    form_.SendProxyLogin = options.proxyUser.has_value();
    form_.ProxyUserBox.SetText(options.proxyUser.value_or(""));
    form_.ProxyPasswordBox.SetText(options.proxyPassword);
    if (options.siteUser) form_.SiteLoginCheck.SetValue(1);
    form_.SiteUserBox.SetText(options.siteUser.value_or(""));
    form_.SitePasswordBox.SetText(options.sitePassword);
    form_.SetObserver(this);
}

SizeSession::~SizeSession() { form_.SetObserver(nullptr); }

bool SizeSession::Start() {
    form_.GetSize();
    return !QueryOver();
}

bool SizeSession::QueryOver() const {
    const auto kind = form_.Outcome().kind;
    return kind != QueryOutcome::Kind::None && kind != QueryOutcome::Kind::Running;
}

void SizeSession::ControlChanged(ControlId id) {
    if (id == ControlId::LogList) {
        // New log lines go out as they come.
        const window::ListBoxUpdate update = logView_.CatchUp(form_.LogList);
        for (const std::string* line : update.onTop) PrintLine(stderr, *line);
    } else if (id == ControlId::AddressBox && form_.AddressBox.Enabled() && QueryOver()) {
        stopLoop_();
    }
}

int SizeSession::Finish() {
    const QueryOutcome& outcome = form_.Outcome();
    switch (outcome.kind) {
        case QueryOutcome::Kind::Result:
            PrintLine(stdout, form_.ResultLine.Text());
            PrintLine(stdout, "Response time: " + std::to_string(form_.RequestStart) + "ms");
            if (options_.verbose) PrintLine(stdout, WithUnixLineEnds(form_.AnswerBox.Text()));
            return kExitSize;
        case QueryOutcome::Kind::Error:
            PrintLine(stderr, "Error " + std::to_string(outcome.code) + ": " + outcome.message);
            return kExitNoSize;
        default:
            return kExitNoSize;
    }
}

}  // namespace tolvanix::cli
