#include "ports/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace tolvanix::qt {

std::optional<std::string> QtClipboard::Text() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
}

void QtClipboard::Watch() {
    if (watch_) return;
    // The clipboard proper, not the X11 selection that follows every mouse drag.
    watch_ = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (onChange_) onChange_();
    });
}

void QtClipboard::Stop() { disconnect(watch_); }

}  // namespace tolvanix::qt
