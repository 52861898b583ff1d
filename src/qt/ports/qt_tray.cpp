#include "ports/qt_tray.h"

#include <QMetaObject>

namespace tolvanix::qt {

QtTray::QtTray(const QIcon& icon, const QString& iconName, QObject* parent)
    : QObject(parent), icon_(icon), notifications_(iconName) {
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) Post(onMouseEvent, tray_event::kLeftButtonDown);
                if (reason == QSystemTrayIcon::Context) Post(onMouseEvent, tray_event::kRightButtonDown);
            });
    connect(&icon_, &QSystemTrayIcon::messageClicked, this, [this] {
        // Qt reports clicks on other notifications too: only our own balloon.
        if (std::exchange(qtBalloonShown_, false))
            Post(onBalloonEvent, tray_event::kBalloonClicked);
    });
    notifications_.onBalloonEvent = [this](int code) { Post(onBalloonEvent, code); };
}

void QtTray::Post(const std::function<void(int)>& handler, int code) {
    // The handler may open a message box: let the caller return first.
    QMetaObject::invokeMethod(
        this, [this, &handler, code] {
            if (handler) handler(code);
        },
        Qt::QueuedConnection);
}

bool QtTray::Create() {
    // Without a notification area a minimised window would have no way back.
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtTray::AddIcon(const std::string& tooltip) {
    icon_.setToolTip(QString::fromStdString(tooltip));
    icon_.show();
    return true;
}

void QtTray::RemoveIcon() { icon_.hide(); }

void QtTray::ShowBalloon(BalloonIcon icon, const std::string& message, const std::string& title,
                         int timeoutMs) {
    notifications_.Show(icon, message, title, timeoutMs,
                        [this, icon, message, title, timeoutMs] {
                            if (!icon_.isVisible()) return;
                            QString text = QString::fromStdString(message);
                            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                            qtBalloonShown_ = true;
                            icon_.showMessage(QString::fromStdString(title), text,
                                              icon == BalloonIcon::Warning
                                                  ? QSystemTrayIcon::Warning
                                                  : QSystemTrayIcon::Information,
                                              timeoutMs);
                        });
}

}  // namespace tolvanix::qt
