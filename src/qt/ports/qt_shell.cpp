#include "ports/qt_shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace tolvanix::qt {

void QtShell::Open(const std::string& address) {
    // The address comes encoded; a malformed one opens nothing, as a shell
    // call that fails does nothing visible.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace tolvanix::qt
