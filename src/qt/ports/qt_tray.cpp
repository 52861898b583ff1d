#include "ports/qt_tray.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMetaObject>

namespace tolvanix::qt {

namespace {
// The StatusNotifierItem host's registry: where Qt puts its icon when the
// desktop has one. It may stay while the panel that shows the icons (the
// host) restarts, so the host's presence is asked of it too.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
}  // namespace

QtTray::QtTray(const QIcon& icon, const QString& iconName, QObject* parent)
    : QObject(parent), picture_(icon), iconName_(iconName) {}

QSystemTrayIcon& QtTray::Icon() {
    if (icon_) return *icon_;
    icon_ = std::make_unique<QSystemTrayIcon>(picture_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) Post(onMouseEvent, tray_event::kLeftButtonDown);
                if (reason == QSystemTrayIcon::Context) Post(onMouseEvent, tray_event::kRightButtonDown);
            });
    connect(icon_.get(), &QSystemTrayIcon::messageClicked, this, [this] {
        // Qt reports clicks on other notifications too: only our own balloon.
        if (std::exchange(qtBalloonShown_, false))
            Post(onBalloonEvent, tray_event::kBalloonClicked);
    });
    return *icon_;
}

DesktopNotifications& QtTray::Notifications() {
    if (notifications_) return *notifications_;
    notifications_ = std::make_unique<DesktopNotifications>(iconName_);
    notifications_->onBalloonEvent = [this](int code) { Post(onBalloonEvent, code); };
    return *notifications_;
}

void QtTray::WatchAvailability() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher =
            new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &QtTray::CheckAvailability);
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus.connect(kWatcher, kWatcherPath, kWatcher, QLatin1String(signal), this,
                        SLOT(CheckAvailability()));
    }
    // An XEMBED notification area (no StatusNotifierWatcher): the xcb
    // platform tells when the owner of the tray selection changes, as it
    // tells QSystemTrayIcon. Its native interface's class is Qt's private
    // API; its one base, QObject, is all this needs of it.
    auto* native = reinterpret_cast<QObject*>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0)
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(CheckAvailability()));
}

void QtTray::CheckAvailability() {
    const quint64 question = ++availabilityAsked_;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Report(false);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher)) {
        Report(true);  // an XEMBED area
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher* c) {
                c->deleteLater();
                if (question != availabilityAsked_) return;
                const QDBusPendingReply<QDBusVariant> reply = *c;
                // A watcher that does not say is taken at its word of being there.
                Report(reply.isError() || reply.value().variant().toBool());
            });
}

void QtTray::Report(bool available) {
    if (available == available_) return;
    available_ = available;
    QMetaObject::invokeMethod(
        this, [this, available] {
            if (onAvailabilityChanged) onAvailabilityChanged(available);
        },
        Qt::QueuedConnection);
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
    available_ = QSystemTrayIcon::isSystemTrayAvailable();
    WatchAvailability();
    // Balloons may come soon: the client learns the notification service's
    // ways now, and follows the service from here on.
    Notifications();
    return available_;
}

bool QtTray::AddIcon(const std::string& tooltip) {
    Icon().setToolTip(QString::fromStdString(tooltip));
    Icon().show();
    return true;
}

void QtTray::RemoveIcon() {
    if (icon_) icon_->hide();
}

void QtTray::ShowBalloon(BalloonIcon icon, const std::string& message, const std::string& title,
                         int timeoutMs) {
    Notifications().Show(icon, message, title, timeoutMs,
                        [this, icon, message, title, timeoutMs] {
                            if (!icon_ || !icon_->isVisible()) return;
                            QString text = QString::fromStdString(message);
                            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
                            qtBalloonShown_ = true;
                            icon_->showMessage(QString::fromStdString(title), text,
                                              icon == BalloonIcon::Warning
                                                  ? QSystemTrayIcon::Warning
                                                  : QSystemTrayIcon::Information,
                                              timeoutMs);
                        });
}

}  // namespace tolvanix::qt
