#pragma once
// Browser sign-in of the desktop client: start and poll with a proof key, and the sign-in
// pages the browser shows under /sso/.
#include "router.h"

namespace orvane::server {

inline constexpr const char* kAppCompletionLink = "orvane-lumetra://auth/complete";

// The redirect address that an identity provider is given for an organisation (its code), or
// for the platform's Google OAuth client ("_google").
std::string providerRedirectUri(const Config& config, const std::string& client);

// Expired browser sign-ins can do nothing more; anyone can start one, so none is kept.
void deleteExpiredSignIns(Db& db, int64_t now);

Schema ssoSchema();

void registerSsoRoutes(Router& router);

}  // namespace orvane::server
