// tolvanix-size on Qt: the size of a file on the web, without a window.
#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>

#include "ports/qt_services.h"
#include "ports/qt_socket.h"
#include "size_options.h"
#include "size_session.h"

using namespace tolvanix;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) args.push_back(arg.toStdString());
    const cli::Arguments arguments = cli::ReadArguments(args, [](const char* name) {
        return qEnvironmentVariableIsSet(name)
                   ? std::optional<std::string>(qEnvironmentVariable(name).toStdString())
                   : std::nullopt;
    });
    if (const auto reply = cli::ReplyWithoutQuery(arguments)) {
        std::fputs(reply->text.c_str(), reply->toStandardError ? stderr : stdout);
        return reply->status;
    }

    qt::QtSocket socket;
    qt::QtClock clock;
    qt::QtTimer timer;
    qt::QtLocale locale;
    qt::QtCodec codec;
    cli::SizeSession session(arguments.options, socket, clock, timer, locale, codec, [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    });
    if (session.Start()) QCoreApplication::exec();
    return session.Finish();
}
