#pragma once
// The download server's paths, served by the same process for local use: the release offer and
// the archives that scripts/release publishes into the state folder's downloads/windows/.
#include "router.h"

namespace orvane::server {

void registerDownloadRoutes(Router& router);

}  // namespace orvane::server
