#pragma once
// Reading organisation records in place. No widgets.
#include "api_json.h"

namespace orvane {

// Administrators of the host organisation.
bool canManageOrganisations(const Json& user);

}  // namespace orvane
