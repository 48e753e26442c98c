#include "notifications_bell.h"

#include <QLabel>
#include <QVBoxLayout>

#include "main_icons.h"
#include "main_theme.h"

namespace orvane {
NotificationBell::NotificationBell(Api& api, QWidget* parent) : QWidget(parent), api_(api) {
  setObjectName("notificationBell");
  setFixedSize(40, 40);
  setToolTip("Notifications");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(new IconLabel(icon(IconName::bell, ThemeColour::muted), 24));
}
}  // namespace orvane
