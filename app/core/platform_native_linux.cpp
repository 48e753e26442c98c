#include "platform_native_linux.h"

#include <dlfcn.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

#include "platform_native.h"
#include "windows_update_updater.h"

namespace orvane {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colourScheme = QStringLiteral("color-scheme");

// The portal's value: 1 prefers dark, 2 prefers light, 0 has no preference. It comes as a variant,
// itself in a variant on older portals; deeper nesting, other types and other numbers are no scheme.
std::optional<bool> schemeValue(QVariant value) {
  for (int depth = 0; depth < 2 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
    value = value.value<QDBusVariant>().variant();
  qlonglong scheme = -1;
  switch (value.userType()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
      scheme = value.toLongLong();
      break;
    case QMetaType::ULongLong:
      scheme = value.toULongLong() <= 2 ? value.toLongLong() : -1;
      break;
    default:
      return std::nullopt;
  }
  if (scheme == 1) return true;
  if (scheme == 0 || scheme == 2) return false;
  return std::nullopt;
}

// Receives the portal's SettingChanged signal; a child of the subscriber's context, so the
// subscription ends with it.
class ColourSchemeWatch : public QObject {
  Q_OBJECT
 public:
  ColourSchemeWatch(std::function<void(bool)> receiver, QObject* context)
      : QObject(context), receiver_(std::move(receiver)) {}

 public slots:
  void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (std::optional<bool> dark = colourSchemeChange(group, key, value.variant())) receiver_(*dark);
  }

 private:
  std::function<void(bool)> receiver_;
};
}  // namespace

std::optional<bool> colourSchemeChange(const QString& group, const QString& key, const QVariant& value) {
  if (group != appearance || key != colourScheme) return std::nullopt;
  return schemeValue(value);
}

bool watchColourSchemeOn(const QDBusConnection& bus, QObject* context, std::function<void(bool dark)> receiver) {
  if (!context || !receiver || !bus.isConnected()) return false;
  // The slot is found by the names of its types, which only a registered type has.
  qRegisterMetaType<QDBusVariant>();
  auto* watch = new ColourSchemeWatch(std::move(receiver), context);
  // Naming the service matches only signals whose sender owns the portal's name.
  QDBusConnection connection(bus);
  if (connection.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                         QStringLiteral("ssv"), watch, SLOT(settingChanged(QString, QString, QDBusVariant))))
    return true;
  delete watch;
  return false;
}

namespace {
// Whether the session names a bus. A bus launched for this program alone has no desktop behind it:
// its portal, if one is started at all, has no colour scheme to tell.
bool sessionBusNamed() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

class LinuxDesktop final : public Desktop {
 public:
  bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }

  bool copyText(const QString& text) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return clipboard->text() == text;
  }

  std::optional<bool> prefersDark() override {
    if (!sessionBusNamed()) return std::nullopt;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    auto message = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, "Read");
    message << appearance << colourScheme;
    QDBusMessage reply = bus.call(message, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return schemeValue(reply.arguments().first());
  }

  void watchColourScheme(QObject* context, std::function<void(bool dark)> receiver) override {
    if (sessionBusNamed()) watchColourSchemeOn(QDBusConnection::sessionBus(), context, std::move(receiver));
  }
};
}  // namespace

std::shared_ptr<Desktop> systemDesktop() { return std::make_shared<LinuxDesktop>(); }

void markUpdateReady() { writeUpdateReadyMarker(); }

QString moduleDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace orvane

#include "platform_native_linux.moc"
