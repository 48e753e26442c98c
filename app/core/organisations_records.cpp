#include "organisations_records.h"

#include "projects_records.h"

namespace orvane {

bool canManageOrganisations(const Json& user) { return isHostUser(user) && text(user, "role") == "administrator"; }

}  // namespace orvane
