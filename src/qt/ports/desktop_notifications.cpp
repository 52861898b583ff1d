#include "ports/desktop_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace tolvanix::qt {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// The reason of NotificationClosed that counts as the balloon's close: the
// user dismissed it. One that expired (1) or that a call closed (3) is no
// act of the user's, and must not open the address in the browser.
constexpr uint kDismissed = 2;
// Events kept for ids not known yet; more would mean a confused service.
constexpr std::size_t kMaxEarlyEvents = 16;

QDBusMessage Call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}
}  // namespace

DesktopNotifications::DesktopNotifications(QString iconName, QObject* parent)
    : QObject(parent), iconName_(std::move(iconName)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // Naming the service makes Qt take these signals from its owner only.
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnClosed(uint, uint)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    // A service that starts after us, or a daemon that restarts, may read
    // markup where the last one did not: ask each new owner again.
    auto* watcher = new QDBusServiceWatcher(kService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this] { LearnCapabilities(); });
    LearnCapabilities();
}

void DesktopNotifications::LearnCapabilities() {
    bodyMarkup_.reset();
    const quint64 question = ++capabilitiesAsked_;
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* capabilities =
        new QDBusPendingCallWatcher(bus.asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    connect(capabilities, &QDBusPendingCallWatcher::finished, this,
            [this, question](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (question != capabilitiesAsked_) return;
                const QDBusPendingReply<QStringList> reply = *call;
                if (!reply.isError())
                    bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
            });
}

QString DesktopNotifications::Body(const std::string& message) const {
    QString body = QString::fromStdString(message);
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A service that reads markup must see the file name as text; so must
    // one that has not said yet whether it does.
    return bodyMarkup_.value_or(true) ? body.toHtmlEscaped() : body;
}

void DesktopNotifications::Show(BalloonIcon icon, const std::string& message,
                                const std::string& title, int timeoutMs,
                                std::function<void()> onUnavailable) {
    Balloon balloon{icon, message, title, timeoutMs, std::move(onUnavailable)};
    // Sent now it would stand beside the one whose id is on its way; the
    // newest waits for that id instead, and an older waiting one is never
    // shown.
    if (sending_)
        next_ = std::move(balloon);
    else
        Send(std::move(balloon));
}

void DesktopNotifications::Send(Balloon balloon) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (balloon.onUnavailable) balloon.onUnavailable();
        return;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), iconName_);
    hints.insert(QStringLiteral("image-path"), balloon.icon == BalloonIcon::Warning
                                                   ? QStringLiteral("dialog-warning")
                                                   : QStringLiteral("dialog-information"));
    const uint replaced = open_.contains(current_) ? current_ : 0;
    QDBusMessage notify = Call(QStringLiteral("Notify"));
    notify << iconName_ << replaced << iconName_ << QString::fromStdString(balloon.title)
           << Body(balloon.message) << QStringList{kDefaultAction, QString()} << hints
           << qint32(balloon.timeoutMs);
    sending_ = true;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, replaced, onUnavailable = std::move(balloon.onUnavailable)](
                QDBusPendingCallWatcher* c) { OnNotifyReply(c, replaced, onUnavailable); });
}

void DesktopNotifications::OnNotifyReply(QDBusPendingCallWatcher* call, uint replaced,
                                         std::function<void()> onUnavailable) {
    call->deleteLater();
    sending_ = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        if (onUnavailable) onUnavailable();
    } else {
        const uint id = reply.value();
        // A service may show a new notification rather than replace the
        // old one (which it no longer knew, or would not replace): the
        // old one goes, so that one stands at a time.
        if (replaced != 0 && replaced != id && open_.contains(replaced)) Close(replaced);
        current_ = id;
        open_.insert(id);
        clicked_.remove(id);
        const auto early = early_.find(id);
        if (early != early_.end()) {
            const std::vector<Event> events = std::move(early->second);
            early_.erase(early);
            for (const Event& e : events) Handle(id, e);
        }
    }
    if (next_) {
        Balloon waiting = std::move(*next_);
        next_.reset();
        Send(std::move(waiting));
    }
    if (!sending_) early_.clear();
}

void DesktopNotifications::Close(uint id) {
    open_.remove(id);
    clicked_.remove(id);
    if (current_ == id) current_ = 0;
    QDBusMessage close = Call(QStringLiteral("CloseNotification"));
    close << id;
    QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
}

void DesktopNotifications::OnClosed(uint id, uint reason) { Handle(id, {false, reason}); }

void DesktopNotifications::OnActionInvoked(uint id, const QString& action) {
    if (action == kDefaultAction) Handle(id, {true, 0});
}

void DesktopNotifications::Handle(uint id, const Event& event) {
    if (!open_.contains(id)) {
        // A signal can overtake the answer that tells us the id.
        if (sending_ && early_.size() < kMaxEarlyEvents) early_[id].push_back(event);
        return;
    }
    // Only the latest balloon speaks for the user: one that a newer balloon
    // is replacing (its Notify on the way, or waiting) is already gone.
    const bool latest = id == current_ && !sending_ && !next_;
    if (event.clicked) {
        if (!latest) return;
        clicked_.insert(id);
        if (onBalloonEvent) onBalloonEvent(tray_event::kBalloonClicked);
        return;
    }
    open_.remove(id);
    if (current_ == id) current_ = 0;
    // A service closes a clicked notification too: that is no time-out.
    const bool wasClicked = clicked_.contains(id);
    clicked_.remove(id);
    if (latest && !wasClicked && event.reason == kDismissed && onBalloonEvent)
        onBalloonEvent(tray_event::kBalloonTimedOut);
}

}  // namespace tolvanix::qt
