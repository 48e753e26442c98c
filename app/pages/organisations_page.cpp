#include "organisations_page.h"

namespace orvane {

OrganisationsPage::OrganisationsPage(Api& api, PageServices services, QWidget* parent)
    : QWidget(parent), api_(api), services_(std::move(services)) {
  setObjectName("organisationsPage");
}

}  // namespace orvane
