#include "organisations_page.h"

namespace orvane {

OrganisationsPage::OrganisationsPage(Api& api, QWidget* parent) : QWidget(parent), api_(api) {
  setObjectName("organisationsPage");
}

}  // namespace orvane
