/*
 * Constructs a named page widget holding an API reference and shared user.
 */
#include "home_dashboard.h"

namespace orvane {
DashboardPage::DashboardPage(Api& api, SharedJson user, QWidget* parent)
    : QWidget(parent), api_(api), user_(std::move(user)) {
  setObjectName("dashboardPage");
}
}  // namespace orvane
