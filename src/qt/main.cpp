// tolvanix: the size of a file on the web, in a window and the tray.
#include <QApplication>
#include <QPixmapCache>
#include <QThreadPool>

#include "app/desktop_program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvanix"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVANIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tolvanix"));
    // The window hides in the tray; only the close steps end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt paints large areas with the threads of the global pool. Left to
    // retire, they would wake the idle program 30 s after each painting;
    // asleep, they cost nothing.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    // The pixmap cache trims itself on a timer that starts 30 s after
    // anything goes in (the window's icon does, at once): the idle program
    // would wake for it. Its pictures are few and small; drawn each time.
    QPixmapCache::setCacheLimit(0);

    tolvanix::qt::DesktopProgram program;
    program.Start();
    const int code = QApplication::exec();
    program.Finish();
    return code;
}
