#include "organisations_users_view.h"

namespace orvane {

OrganisationUsers::OrganisationUsers(Api& api, QString code, std::function<void()> onChange, bool locked,
                                     QWidget* parent)
    : QWidget(parent), api_(api), code_(std::move(code)), onChange_(std::move(onChange)), locked_(locked) {
  setObjectName("organisationUsers");
}

}  // namespace orvane
