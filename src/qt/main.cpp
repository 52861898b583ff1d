// tolvanix: the size of a file on the web, in a window and the tray.
#include <QApplication>

#include "app/desktop_program.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvanix"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVANIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tolvanix"));
    // The window hides in the tray; only the close steps end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    tolvanix::qt::DesktopProgram program;
    program.Start();
    const int code = QApplication::exec();
    program.Finish();
    return code;
}
