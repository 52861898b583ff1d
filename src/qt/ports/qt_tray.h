// The notification-area icon (QSystemTrayIcon) and its balloons (desktop
// notifications; Qt's own balloon where no notification service runs).
#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "ports.h"
#include "ports/desktop_notifications.h"

namespace tolvanix::qt {

class QtTray : public QObject, public Tray {
    Q_OBJECT
public:
    QtTray(const QIcon& icon, const QString& iconName, QObject* parent = nullptr);

    bool Create() override;
    bool AddIcon(const std::string& tooltip) override;
    void RemoveIcon() override;
    void ShowBalloon(BalloonIcon icon, const std::string& message, const std::string& title,
                     int timeoutMs) override;

    // Balloon codes (1028, 1029) and mouse codes (513, 516), each delivered
    // from the event loop, never from inside a D-Bus call or a click.
    std::function<void(int)> onBalloonEvent;
    std::function<void(int)> onMouseEvent;
    // The notification area went away or came (back), from the event loop.
    std::function<void(bool)> onAvailabilityChanged;

private slots:
    void CheckAvailability();

private:
    void Post(const std::function<void(int)>& handler, int code);
    void WatchAvailability();
    void Report(bool available);

    // Both made at Create() at the earliest, which start-up reaches after
    // showing the window: each sets up its side of the session bus.
    QSystemTrayIcon& Icon();
    DesktopNotifications& Notifications();

    QIcon picture_;
    QString iconName_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<DesktopNotifications> notifications_;
    bool qtBalloonShown_ = false;
    bool available_ = false;          // as last told
    quint64 availabilityAsked_ = 0;   // the latest question; older answers are stale
};

}  // namespace tolvanix::qt
