#pragma once
// Organisations and their users, managed by host administrators.
#include "router.h"

namespace orvane::server {

void registerOrganisationRoutes(Router& router);

}  // namespace orvane::server
