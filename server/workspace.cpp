/*
 * Calls into each area in turn: one function hands them all the same router, the other joins their
 * schema steps into a single list. The functions share no state.
 */
#include "workspace.h"

#include "auth.h"
#include "downloads.h"
#include "notifications.h"
#include "organisations.h"
#include "projects.h"
#include "seed.h"
#include "settings.h"
#include "sso.h"
#include "users.h"

namespace orvane::server {

void registerRoutes(Router& router) {
  registerAuthRoutes(router);
  registerSsoRoutes(router);
  registerOrganisationRoutes(router);
  registerUserRoutes(router);
  registerProjectRoutes(router);
  registerSettingsRoutes(router);
  registerDownloadRoutes(router);
  registerNotificationRoutes(router);
}

// The areas do not match the route list one to one: downloads register routes but add no steps
// here, while the seed adds steps but no routes.
Schema workspaceSchema() {
  Schema schema;
  // Organisations first: the other tables refer to them.
  for (Schema part : {organisationsSchema(), usersSchema(), authSchema(), ssoSchema(), projectsSchema(),
                      settingsSchema(), seedSchema(), notificationsSchema()})
    schema.insert(schema.end(), part.begin(), part.end());
  return schema;
}

}  // namespace orvane::server
