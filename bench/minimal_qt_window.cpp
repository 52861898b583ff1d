// The smallest Qt window: the start-up floor for the Linux program.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Tolvanix floor");
    window.resize(537, 403);
    window.show();
    return app.exec();
}
