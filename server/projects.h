#pragma once
// Projects: who sees which (a client its organisation's, host staff those they were granted,
// host administrators all), their service status and staff access, and the issue-tracker views
// of them under jira/.
#include "router.h"

namespace orvane::server {

void registerProjectRoutes(Router& router);

}  // namespace orvane::server
