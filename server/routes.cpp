/*
 * Hands one Router to each area's register function; a new area needs its include and its call
 * here, or its routes do not exist.
 */
#include "routes.h"

#include "auth.h"
#include "downloads.h"
#include "notifications.h"
#include "organisations.h"
#include "projects.h"
#include "settings.h"
#include "sso.h"

namespace orvane::server {

void registerRoutes(Router& router) {
  registerAuthRoutes(router);
  registerSsoRoutes(router);
  registerOrganisationRoutes(router);
  registerProjectRoutes(router);
  registerSettingsRoutes(router);
  registerDownloadRoutes(router);
  registerNotificationRoutes(router);
}

}  // namespace orvane::server
