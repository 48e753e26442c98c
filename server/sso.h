#pragma once
// Browser sign-in of the desktop client: start and poll with a proof key, and the sign-in
// pages the browser shows under /sso/.
#include "router.h"

namespace orvane::server {

inline constexpr const char* kAppCompletionLink = "orvane-lumetra://auth/complete";

void registerSsoRoutes(Router& router);

}  // namespace orvane::server
