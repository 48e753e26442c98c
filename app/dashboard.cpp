/*
 * Constructs a tab widget that keeps an API reference and shared user.
 */
#include "dashboard.h"

namespace orvane {
RecentActivityPage::RecentActivityPage(Api& api, SharedJson user, QWidget* parent)
    : QWidget(parent), api_(api), user_(std::move(user)) {
  setObjectName("recentActivityPage");
}
}  // namespace orvane
