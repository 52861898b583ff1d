// Balloons as desktop notifications (org.freedesktop.Notifications), told
// apart by their ids, so that the program learns which of its own balloons
// timed out, was dismissed or was clicked.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <optional>

#include "ports.h"

class QDBusPendingCallWatcher;

namespace tolvanix::qt {

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    // `iconName`: the program's themed icon.
    explicit DesktopNotifications(QString iconName, QObject* parent = nullptr);

    // Shows a balloon in place of the previous one, as a tray icon's balloons
    // replace each other: one stands at a time, also while the service has
    // not yet told the previous one's id. `onUnavailable` runs when no
    // notification service answers, so the caller can show the balloon some
    // other way.
    void Show(BalloonIcon icon, const std::string& message, const std::string& title,
              int timeoutMs, std::function<void()> onUnavailable);

    // 1028 or 1029, for the program's own notifications only.
    std::function<void(int)> onBalloonEvent;

private slots:
    void OnClosed(uint id, uint reason);
    void OnActionInvoked(uint id, const QString& action);

private:
    struct Event {
        bool clicked;
        uint reason;
    };
    struct Balloon {
        BalloonIcon icon;
        std::string message;
        std::string title;
        int timeoutMs;
        std::function<void()> onUnavailable;
    };
    void Send(Balloon balloon);
    void OnNotifyReply(QDBusPendingCallWatcher* call, uint replaced,
                       std::function<void()> onUnavailable);
    void Handle(uint id, const Event& event);
    void Close(uint id);
    QString Body(const std::string& message) const;
    void LearnCapabilities();

    QString iconName_;
    // Whether the service renders markup in bodies; unknown (and escaped)
    // from the start and whenever the service changes hands, until it says.
    std::optional<bool> bodyMarkup_;
    quint64 capabilitiesAsked_ = 0;  // the latest question; older answers are stale
    uint current_ = 0;           // the latest balloon on screen, replaced by the next one
    QSet<uint> open_;            // ours, not yet closed
    QSet<uint> clicked_;         // ours, clicked: their close that follows is no time-out
    // A Notify whose id has not come back yet: the next balloon waits for
    // it, so that it can name the one it replaces. Only the newest waits.
    bool sending_ = false;
    std::optional<Balloon> next_;
    std::map<uint, std::vector<Event>> early_;  // events that came before their id
};

}  // namespace tolvanix::qt
