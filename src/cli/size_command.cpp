/*
 * Runs one size query through the window's Form1 model without showing a window. RunSizeQuery
 * builds the form on Qt services with a tray that shows nothing, fills the controls from the
 * options, and clicks the query button. ConsoleView observes the form: it copies each new log line
 * to standard error and quits the event loop once the address box is enabled again with a finished
 * outcome. That outcome then decides what is printed and the exit status.
 */
#include "size_command.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>

#include "ports/qt_services.h"
#include "ports/qt_socket.h"
#include "window/form1.h"

namespace tolvanix::cli {
namespace {

using window::ControlId;
using window::Form1;
using window::QueryOutcome;

void PrintLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Balloons have no place without a desktop: the outcome says it all.
class SilentTray : public Tray {
public:
    void ShowBalloon(BalloonIcon, const std::string&, const std::string&, int) override {}
};

// Follows the window's model: new log lines go to standard error as they
// come, and the query is over when the address box is enabled again.
class ConsoleView : public window::FormObserver {
public:
    explicit ConsoleView(const Form1& form) : form_(form) {}

    void ControlChanged(ControlId id) override {
        if (id == ControlId::List1) {
            const auto& items = form_.List1.Items();
            // New log lines arrive at the front of List1; a line is printed only when the count
            // grew, so a change that shrinks or keeps the list prints nothing.
            if (items.size() > printedLines_) PrintLine(stderr, items.front());
            printedLines_ = items.size();
        } else if (id == ControlId::Text1 && form_.Text1.Enabled() && QueryOver()) {
            // Leave the loop once the handler that ended the query returns.
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        }
    }

private:
    // None and Running mean no finished query, so enabling the address box at any other time does
    // not end the loop.
    bool QueryOver() const {
        const auto kind = form_.Outcome().kind;
        return kind != QueryOutcome::Kind::None && kind != QueryOutcome::Kind::Running;
    }

    const Form1& form_;
    std::size_t printedLines_ = 0;
};

// Drops the CR of each CR LF pair and keeps lone CRs, then trims trailing LFs because PrintLine
// adds one: "a\r\nb\r\n" becomes "a\nb".
std::string WithUnixLineEnds(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

int RunSizeQuery(const SizeOptions& options) {
    qt::QtSocket socket;
    SilentTray tray;
    qt::QtClock clock;
    qt::QtTimer timer;
    qt::QtLocale locale;
    qt::QtCodec codec;
    Form1 form({socket, tray, clock, timer, locale, codec});
    ConsoleView view(form);
    form.SetObserver(&view);

    form.Text1.SetText(options.url);
    form.Check2.SetValue(0);
    if (options.proxy) {
        form.chkUseProxy.SetValue(1);
        form.txtProxy.SetText(*options.proxy);
    }
    form.SendProxyLogin = options.proxyUser.has_value();
    form.Text7.SetText(options.proxyUser.value_or(""));
    form.Text6.SetText(options.proxyPassword);
    if (options.siteUser) form.Check4.SetValue(1);
    form.txtUserName.SetText(options.siteUser.value_or(""));
    form.txtPassword.SetText(options.sitePassword);

    form.Command1_Click();
    // A query that Command1_Click already ended never enters the loop, whose quit would otherwise
    // never come.
    if (form.Outcome().kind == QueryOutcome::Kind::Running) QCoreApplication::exec();
    // Detached before the outcome is read, so the view gets no further changes once the loop is
    // over.
    form.SetObserver(nullptr);

    const QueryOutcome& outcome = form.Outcome();
    switch (outcome.kind) {
        case QueryOutcome::Kind::Result:
            PrintLine(stdout, form.Label3.Text());
            // RequestStart is printed as the response time in milliseconds.
            PrintLine(stdout, "Response time: " + std::to_string(form.RequestStart) + "ms");
            if (options.verbose) PrintLine(stdout, WithUnixLineEnds(form.Text2.Text()));
            return kExitSize;
        case QueryOutcome::Kind::Error:
            PrintLine(stderr, "Error " + std::to_string(outcome.code) + ": " + outcome.message);
            return kExitNoSize;
        // Any other kind prints nothing here and exits with status 1.
        default:
            return kExitNoSize;
    }
}

}  // namespace tolvanix::cli
