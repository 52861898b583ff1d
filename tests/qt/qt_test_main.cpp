// GoogleTest with a QApplication, for tests of widgets and Qt services.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvanix-tests"));
    return RUN_ALL_TESTS();
}
