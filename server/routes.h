#pragma once
#include "router.h"

namespace orvane::server {

// Every area of the API registers its routes here.
void registerRoutes(Router& router);

}  // namespace orvane::server
