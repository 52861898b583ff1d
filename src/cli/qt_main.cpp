// tolvanix-size on Qt: the size of files on the web, without a window.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cstdio>

#include "address_input.h"
#include "ports/qt_services.h"
#include "ports/qt_socket.h"
#include "size_options.h"
#include "size_run.h"

using namespace tolvanix;

namespace {

// The reader thread of FileLines calls this to hand lines over. A queued call runs later on the
// application's thread, never inside the caller.
void Post(std::function<void()> task) {
    // Queued to the application's thread, whichever thread posts it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

// Gives SizeRun a new Qt socket or timer on each call, plus one clock, locale and codec shared for
// the platform's life.
class QtSizePlatform : public cli::SizePlatform {
public:
    std::unique_ptr<Socket> NewSocket() override { return std::make_unique<qt::QtSocket>(); }
    std::unique_ptr<Timer> NewTimer() override { return std::make_unique<qt::QtTimer>(); }
    Clock& SharedClock() override { return clock_; }
    Locale& SharedLocale() override { return locale_; }
    Codec& SharedCodec() override { return codec_; }
    void Post(std::function<void()> task) override { ::Post(std::move(task)); }
    void StopLoop() override {
        // Queued, so the loop ends only after the handler that asked for the stop has returned.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    }

private:
    qt::QtClock clock_;
    qt::QtLocale locale_;
    qt::QtCodec codec_;
};

void WriteLine(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    // Flushed after each line, so a reader on a pipe sees every result as soon as it is written.
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The arguments' bytes as given: an address may hold bytes that are
    // not UTF-8, and each is asked for as it is (percent-encoded).
    std::vector<std::string> args(argv + 1, argv + argc);
    // The lookup tells an unset variable from an empty one. The readable check refuses a directory
    // as well as a file that cannot be opened.
    const cli::Arguments arguments = cli::ReadArguments(args, [](const char* name) {
        return qEnvironmentVariableIsSet(name)
                   ? std::optional<std::string>(qEnvironmentVariable(name).toStdString())
                   : std::nullopt;
    }, [](const std::string& path) {
        QFile file(QString::fromStdString(path));
        return !QFileInfo(file).isDir() && file.open(QIODevice::ReadOnly);
    });
    // Help, version and bad arguments are answered here without creating any platform or query.
    if (const auto reply = cli::ReplyWithoutQuery(arguments)) {
        std::fputs(reply->text.c_str(), reply->toStandardError ? stderr : stdout);
        return reply->status;
    }

    QtSizePlatform platform;
    // Declared before the run, so it is destroyed after the run; stdin is read only when the run
    // requests a line.
    cli::FileLines standardInput(stdin, Post);
    cli::SizeRun run(arguments.options, platform, standardInput,
                     {[](const std::string& line) { WriteLine(stdout, line); },
                      [](const std::string& line) { WriteLine(stderr, line); }});
    run.Start();
    // The loop is entered only while the run still has work after Start; Finish gives the exit
    // status.
    if (!run.Done()) QCoreApplication::exec();
    return run.Finish();
}
