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
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (onUnavailable) onUnavailable();
        return;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), iconName_);
    hints.insert(QStringLiteral("image-path"), icon == BalloonIcon::Warning
                                                   ? QStringLiteral("dialog-warning")
                                                   : QStringLiteral("dialog-information"));
    QDBusMessage notify = Call(QStringLiteral("Notify"));
    notify << iconName_ << current_ << iconName_ << QString::fromStdString(title) << Body(message)
           << QStringList{kDefaultAction, QString()} << hints << qint32(timeoutMs);
    ++awaitingIds_;
    auto* call = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, onUnavailable = std::move(onUnavailable)](QDBusPendingCallWatcher* c) {
                OnNotifyReply(c, onUnavailable);
            });
}

void DesktopNotifications::OnNotifyReply(QDBusPendingCallWatcher* call,
                                         std::function<void()> onUnavailable) {
    call->deleteLater();
    --awaitingIds_;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        if (onUnavailable) onUnavailable();
        return;
    }
    const uint id = reply.value();
    current_ = id;
    open_.insert(id);
    clicked_.remove(id);
    const auto early = early_.find(id);
    if (early != early_.end()) {
        const std::vector<Event> events = std::move(early->second);
        early_.erase(early);
        for (const Event& e : events) Handle(id, e);
    }
    if (awaitingIds_ == 0) early_.clear();
}

void DesktopNotifications::OnClosed(uint id, uint reason) { Handle(id, {false, reason}); }

void DesktopNotifications::OnActionInvoked(uint id, const QString& action) {
    if (action == kDefaultAction) Handle(id, {true, 0});
}

void DesktopNotifications::Handle(uint id, const Event& event) {
    if (!open_.contains(id)) {
        // A signal can overtake the answer that tells us the id.
        if (awaitingIds_ > 0 && early_.size() < kMaxEarlyEvents) early_[id].push_back(event);
        return;
    }
    if (event.clicked) {
        clicked_.insert(id);
        if (onBalloonEvent) onBalloonEvent(tray_event::kBalloonClicked);
        return;
    }
    open_.remove(id);
    if (current_ == id) current_ = 0;
    // A service closes a clicked notification too: that is no time-out.
    const bool wasClicked = clicked_.contains(id);
    clicked_.remove(id);
    if (!wasClicked && event.reason == kDismissed && onBalloonEvent)
        onBalloonEvent(tray_event::kBalloonTimedOut);
}

}  // namespace tolvanix::qt
