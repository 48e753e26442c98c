#pragma once
#include <QWidget>

#include "api.h"
#include "json.h"

namespace orvane {

// Administrators of the host organisation.
bool canManageOrganisations(const Json& user);

// The Organisations tab of host administrators.
class OrganisationsPage : public QWidget {
  Q_OBJECT
 public:
  explicit OrganisationsPage(Api& api, QWidget* parent = nullptr);

 private:
  Api& api_;
};

}  // namespace orvane
