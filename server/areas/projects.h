#pragma once
// Projects: who sees which (a client its organisation's, host staff, administrators included,
// exactly those they were granted), their service status and staff access, and the
// issue-tracker views of them under jira/.
#include "router.h"

namespace orvane::server {

Schema projectsSchema();

void registerProjectRoutes(Router& router);

}  // namespace orvane::server
