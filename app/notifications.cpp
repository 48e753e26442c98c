/*
 * Sets up a fixed 40 by 40 widget that keeps an Api reference.
 */
#include "notifications.h"

namespace orvane {
NotificationBell::NotificationBell(Api& api, QWidget* parent) : QWidget(parent), api_(api) {
  setObjectName("notificationBell");
  setFixedSize(40, 40);
}
}  // namespace orvane
