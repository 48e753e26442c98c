// The freedesktop Notifications service on the session bus.
#include <QCoro/QCoroDBus>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include "notification_platform_native.h"

namespace orvane {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// A service that does not answer this quickly counts as absent, so enabling never hangs.
constexpr int probeTimeoutMs = 5000;

QDBusMessage method(const QString& name) {
  return QDBusMessage::createMethodCall(service, objectPath, interfaceName, name);
}

void closeOnDesktop(uint serviceId) {
  QDBusMessage close = method(QStringLiteral("CloseNotification"));
  close << serviceId;
  QDBusConnection::sessionBus().send(close);
}

// What outlives the platform: a Notify answer that arrives after dispose still finds out that its
// notification must go.
struct Raised {
  bool disposed = false;
  // Our identifier of a record → the service's id of its notification, and the reverse.
  QHash<int, uint> byIdentifier;
  QHash<uint, int> byServiceId;
  void forget(uint serviceId) {
    auto it = byServiceId.find(serviceId);
    if (it == byServiceId.end()) return;
    byIdentifier.remove(it.value());
    byServiceId.erase(it);
  }
};

class LinuxNotificationPlatform : public QObject, public NotificationPlatform {
  Q_OBJECT

 public:
  ~LinuxNotificationPlatform() override { dispose(); }

  QCoro::Task<QString> enable(const std::function<void()>& onSelect) override {
    if (enabled_) co_return QString::fromUtf8(deliveryEnabledText);
    std::function<void()> action = onSelect;
    QPointer<LinuxNotificationPlatform> self(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || raised_->disposed) co_return QString::fromUtf8(deliveryFailedText);
    QDBusPendingCall probe = bus.asyncCall(method(QStringLiteral("GetCapabilities")), probeTimeoutMs);
    co_await probe;
    if (!self || raised_->disposed || probe.isError()) co_return QString::fromUtf8(deliveryFailedText);
    const QDBusPendingReply<QStringList> capabilities = probe;
    if (capabilities.isError()) co_return QString::fromUtf8(deliveryFailedText);
    // Two presses while the probe was out: the first one to come back enabled delivery.
    if (enabled_) co_return QString::fromUtf8(deliveryEnabledText);
    const bool invoked = bus.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                                     SLOT(actionInvoked(uint, QString)));
    const bool closed = bus.connect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                                    SLOT(notificationClosed(uint, uint)));
    listening_ = true;
    if (!invoked || !closed) {
      disconnectSignals();
      co_return QString::fromUtf8(deliveryFailedText);
    }
    onSelect_ = std::move(action);
    enabled_ = true;
    co_return QString::fromUtf8(deliveryEnabledText);
  }

  void show(const Json& record) override {
    if (!enabled_ || raised_->disposed || !record.is_object()) return;
    for (const char* key : {"id", "title", "message"})
      if (!record.contains(key) || !record[key].is_string()) return;
    const int identifier = notificationIdentifier(QString::fromStdString(record["id"].get<std::string>()));
    QDBusMessage notify = method(QStringLiteral("Notify"));
    // Only the title and the short message: the body never leaves the application. The message is
    // escaped whatever the service advertises: daemons that do not claim body-markup render tags in
    // the body all the same. The summary is plain text for every service, so it goes as written.
    notify << QStringLiteral("Orvane") << raised_->byIdentifier.value(identifier, 0u) << QString()
           << text(record, "title") << text(record, "message").toHtmlEscaped()
           << QStringList{QStringLiteral("default"), QStringLiteral("Open notifications")} << QVariantMap()
           << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify));
    std::shared_ptr<Raised> raised = raised_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [raised, identifier](QDBusPendingCallWatcher* call) {
                       call->deleteLater();
                       QDBusPendingReply<uint> reply = *call;
                       if (reply.isError()) return;
                       const uint serviceId = reply.value();
                       if (raised->disposed) {
                         closeOnDesktop(serviceId);
                         return;
                       }
                       // A replacement may come back under a new id; the old one is no longer ours.
                       if (auto old = raised->byIdentifier.find(identifier);
                           old != raised->byIdentifier.end() && old.value() != serviceId)
                         raised->byServiceId.remove(old.value());
                       raised->byIdentifier[identifier] = serviceId;
                       raised->byServiceId[serviceId] = identifier;
                     });
  }

  void dispose() override {
    if (raised_->disposed) return;
    raised_->disposed = true;
    enabled_ = false;
    onSelect_ = nullptr;
    disconnectSignals();
    for (uint serviceId : raised_->byServiceId.keys()) closeOnDesktop(serviceId);
    raised_->byIdentifier.clear();
    raised_->byServiceId.clear();
  }

 private slots:
  void actionInvoked(uint serviceId, const QString&) {
    // Other programs' notifications are announced on the same signal.
    if (!enabled_ || !raised_->byServiceId.contains(serviceId)) return;
    if (onSelect_) onSelect_();
  }
  void notificationClosed(uint serviceId, uint) { raised_->forget(serviceId); }

 private:
  void disconnectSignals() {
    // A platform that never enabled leaves the bus alone.
    if (!listening_) return;
    listening_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                   SLOT(actionInvoked(uint, QString)));
    bus.disconnect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                   SLOT(notificationClosed(uint, uint)));
  }

  std::shared_ptr<Raised> raised_ = std::make_shared<Raised>();
  std::function<void()> onSelect_;
  bool enabled_ = false;
  bool listening_ = false;
};

}  // namespace

std::unique_ptr<NotificationPlatform> nativeNotificationPlatform() {
  return std::make_unique<LinuxNotificationPlatform>();
}

}  // namespace orvane

#include "notification_platform_native_linux.moc"
