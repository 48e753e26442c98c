#pragma once
// Desktop delivery of notifications: one interface, the form of this operating system chosen in
// CMake (*_linux.cpp; a *_win.cpp sits beside it on Windows).
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "api_json.h"

namespace orvane {

inline constexpr const char* deliveryEnabledText = "Desktop notifications enabled while Orvane is running.";
inline constexpr const char* deliveryFailedText =
    "Platform delivery could not be enabled. Your in-app inbox is still available.";

// The desktop identifier of a record: a deterministic hash of its id masked to 31 bits, so the same
// record always names the same desktop notification.
int notificationIdentifier(const QString& id);

// Desktop notifications raised for one inbox. Nothing is raised before a successful enable; the
// choice lasts as long as the object.
class NotificationPlatform {
 public:
  virtual ~NotificationPlatform() = default;
  // Enables delivery and returns the status text to show. onSelect runs whenever the user activates
  // one of the notifications this object raised; it is read before the first wait and kept only by
  // the first successful enable.
  virtual QCoro::Task<QString> enable(const std::function<void()>& onSelect) = 0;
  // Raises (or replaces) the desktop notification of a record: its title and message only. Does not
  // wait; every failure is swallowed. Nothing happens before enable succeeded.
  virtual void show(const Json& record) = 0;
  // Removes every notification this object raised, without waiting; errors are ignored.
  virtual void dispose() = 0;
  // The user enabled delivery in an earlier run: the inbox enables it again as soon as it is made.
  virtual bool enableAtStart() const { return false; }
};

// The service of this desktop (on Linux the freedesktop Notifications service on the session bus).
std::unique_ptr<NotificationPlatform> nativeNotificationPlatform();

// Makes the desktop delivery of one inbox; each inbox owns its own.
using NotificationPlatformFactory = std::function<std::unique_ptr<NotificationPlatform>()>;

}  // namespace orvane
