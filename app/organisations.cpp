/*
 * Limits organisation management to host users with the administrator role, and sets up the page
 * as a named widget.
 */
#include "organisations.h"

#include "projects.h"

namespace orvane {

bool canManageOrganisations(const Json& user) { return isHostUser(user) && text(user, "role") == "administrator"; }

OrganisationsPage::OrganisationsPage(Api& api, QWidget* parent) : QWidget(parent), api_(api) {
  setObjectName("organisationsPage");
}

}  // namespace orvane
