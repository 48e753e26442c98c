#pragma once
// The download server's paths, served by the same process for local use.
#include "router.h"

namespace orvane::server {

void registerDownloadRoutes(Router& router);

}  // namespace orvane::server
