#pragma once
// The download server's paths, served by the same process for local use, from what
// scripts/release publishes into the state folder's downloads/: the Windows release offer and
// archives (downloads/windows/) and the signed apt repository (downloads/linux/apt/).
#include "router.h"

namespace orvane::server {

void registerDownloadRoutes(Router& router);

}  // namespace orvane::server
