#include "ports/message_boxes.h"

#include <QMessageBox>

namespace tolvanix::qt {

namespace {
int Ask(QMessageBox::Icon icon, const std::string& text, const std::string& title,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    // No parent: the main window may be hidden in the tray.
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), buttons);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // Asked from the tray: the question comes to the front.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    return box.exec();
}
}  // namespace

void MessageBoxes::Error(const std::string& text, const std::string& title) {
    Ask(QMessageBox::Critical, text, title, QMessageBox::Ok, QMessageBox::Ok);
}

bool MessageBoxes::AskYesNo(const std::string& text, const std::string& title) {
    return Ask(QMessageBox::Question, text, title, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) == QMessageBox::Yes;
}

}  // namespace tolvanix::qt
