#pragma once
// The whole workspace, put together from its areas: their routes and their schema steps, each
// in one fixed order. A new area adds its register function and its schema here.
#include "router.h"
#include "schema.h"

namespace orvane::server {

void registerRoutes(Router& router);

// Every area's steps; steps of one version run in this order.
Schema workspaceSchema();

}  // namespace orvane::server
