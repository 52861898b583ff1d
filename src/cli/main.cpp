// tolvanix-size: the size of a file on the web, without a window.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "size_command.h"

namespace {

// An unset variable gives an empty string, so a login without its variable sends an empty
// password.
std::string EnvText(const char* name) {
    return qEnvironmentVariable(name).toStdString();
}

// The problem, a blank line, then the full help text go to standard error, and the exit status is
// 2.
int Usage(const QCommandLineParser& parser, const QString& problem) {
    const QString text = problem + "\n\n" + parser.helpText();
    std::fputs(text.toLocal8Bit().constData(), stderr);
    return tolvanix::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tolvanix-size");
    QCoreApplication::setApplicationVersion("1.5.75");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Tells the size of a file on the web with an HTTP HEAD request.\n"
        "Passwords come from the environment: TOLVANIX_PASSWORD for the site,\n"
        "TOLVANIX_PROXY_PASSWORD for the proxy.");
    const QCommandLineOption proxy("proxy", "Connect through the HTTP proxy HOST:PORT.",
                                   "HOST:PORT");
    const QCommandLineOption proxyUser("proxy-user", "Log in to the proxy as NAME.", "NAME");
    const QCommandLineOption user("user", "Log in to the site as NAME.", "NAME");
    const QCommandLineOption verbose("verbose", "Also print the server's answer.");
    parser.addOptions({proxy, proxyUser, user, verbose});
    parser.addPositionalArgument("URL", "The http address of the file.");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    // Parsing fails on an unknown option or an option missing its value, and the parser's own
    // message is shown.
    if (!parser.parse(QCoreApplication::arguments())) return Usage(parser, parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::puts("tolvanix-size 1.5.75");
        return 0;
    }
    const QStringList urls = parser.positionalArguments();
    // Exactly one positional URL is taken; none and several get different messages.
    if (urls.size() != 1)
        return Usage(parser, urls.isEmpty() ? "Give the URL." : "Give one URL only.");

    tolvanix::cli::SizeOptions options;
    options.url = urls.front().toStdString();
    if (parser.isSet(proxy)) options.proxy = parser.value(proxy).toStdString();
    if (parser.isSet(proxyUser)) {
        // Checked after parsing, so the order of --proxy and --proxy-user on the command line does
        // not matter.
        if (!parser.isSet(proxy)) return Usage(parser, "--proxy-user needs --proxy.");
        options.proxyUser = parser.value(proxyUser).toStdString();
        // Each password is read only when its login option is given.
        options.proxyPassword = EnvText("TOLVANIX_PROXY_PASSWORD");
    }
    if (parser.isSet(user)) {
        options.siteUser = parser.value(user).toStdString();
        options.sitePassword = EnvText("TOLVANIX_PASSWORD");
    }
    options.verbose = parser.isSet(verbose);
    // The query's status is the program's: 0 with a size, 1 without one.
    return tolvanix::cli::RunSizeQuery(options);
}
