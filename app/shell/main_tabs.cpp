/*
 * Pairs each tab's label with a visibility test and a page factory in one constant table, and
 * filters that table by the user's record.
 */
#include "main_tabs.h"

#include "dashboard_recent_activity_page.h"
#include "home_dashboard_page.h"
#include "organisations_page.h"
#include "organisations_records.h"
#include "projects_list_page.h"

namespace orvane {
namespace {

bool everyone(const Json&) { return true; }

// The factories capture nothing, as the fields are plain function pointers; what a page needs must
// come through the context.
const Tab tabs[] = {
    {"Dashboard", everyone,
     [](const TabContext& c) -> QWidget* { return new DashboardPage(c.api, c.user, c.services); }},
    {"Recent Activity", everyone,
     [](const TabContext& c) -> QWidget* {
       ActivityHooks hooks;
       hooks.openUrl = c.openUrl;
       return new RecentActivityPage(c.api, c.user, hooks);
     }},
    {"Projects", everyone, [](const TabContext& c) -> QWidget* { return new ProjectsPage(c.api, c.user, c.services); }},
    {"Organisations", canManageOrganisations,
     [](const TabContext& c) -> QWidget* { return new OrganisationsPage(c.api, c.user, c.services); }},
};

}  // namespace

std::span<const Tab> signedInTabs() { return tabs; }

// The pointers lead into the static table, so they outlast the call; a user whom
// canManageOrganisations refuses gets the first three rows.
std::vector<const Tab*> tabsFor(const Json& user) {
  std::vector<const Tab*> shown;
  for (const Tab& tab : tabs)
    if (tab.shownTo(user)) shown.push_back(&tab);
  return shown;
}

}  // namespace orvane
