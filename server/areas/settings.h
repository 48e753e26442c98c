#pragma once
// The platform's integration credentials (orvane-settings), kept sealed and never given out:
// the API reports only which keys hold a value.
#include <ostream>
#include <string>
#include <string_view>

#include "router.h"

namespace orvane::server {

// The purposes that bind sealed values to their place (secrets.h).
std::string settingPurpose(std::string_view key);
std::string clientSecretPurpose(std::string_view organisationCode);

// True when the platform holds a value for the key.
bool settingConfigured(Db& db, std::string_view key);

// Names (never values) of the sealed values that do not open with this key, one warning line
// for all of them; nothing when every value opens.
void warnAboutUnreadableSecrets(Db& db, const SecretBox& secrets, std::ostream& out);

Schema settingsSchema();

void registerSettingsRoutes(Router& router);

}  // namespace orvane::server
