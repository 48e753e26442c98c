#include <dlfcn.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QFileInfo>
#include <cstdlib>

#include "platform_native.h"
#include "platform_services.h"

namespace orvane {

bool openExternalUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool openBrowser(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || !(trusted(url, true) || trusted(url, false))) return false;
  return openExternalUrl(url);
}

void exitApp() { std::exit(0); }

QCoro::Task<std::optional<Json>> windowsRelease() { co_return std::nullopt; }

void markUpdateReady() {}

std::optional<bool> desktopPrefersDark() {
  // The freedesktop settings portal: 1 prefers dark, 2 prefers light, 0 has no preference.
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  auto message = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                "org.freedesktop.portal.Settings", "Read");
  message << QString("org.freedesktop.appearance") << QString("color-scheme");
  QDBusMessage reply = bus.call(message, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  QVariant value = reply.arguments().first();
  // The answer is a variant, itself holding a variant on most portal versions.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
    value = value.value<QDBusVariant>().variant();
  bool ok = false;
  uint scheme = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  if (scheme == 1) return true;
  if (scheme == 2) return false;
  return std::nullopt;
}

QString moduleDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace orvane
