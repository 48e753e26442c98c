#pragma once
// Whether the user turned desktop delivery on, kept in the preferences store: once turned on, it
// is on again after a restart without asking.
#include <QSettings>
#include <memory>

#include "notification_platform_native.h"

namespace orvane {

class DeliveryPreference {
 public:
  static constexpr const char* key = "orvane.notifications.desktop.v1";

  // Default: the application's QSettings; tests pass a QSettings over a temporary file.
  explicit DeliveryPreference(std::shared_ptr<QSettings> settings = nullptr);

  // False as well when the store is failing or holds anything but true.
  bool enabled() const;
  void remember();

 private:
  std::shared_ptr<QSettings> settings_;
};

// The delivery each inbox gets from make, remembering a successful enable in settings and asking
// to be enabled at once when it was enabled before.
NotificationPlatformFactory rememberedDelivery(NotificationPlatformFactory make, std::shared_ptr<QSettings> settings);

}  // namespace orvane
