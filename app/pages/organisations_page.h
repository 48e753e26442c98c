#pragma once
// The Organisations tab of host administrators.
#include <QWidget>

#include "api.h"
#include "main_page_services.h"

namespace orvane {

class OrganisationsPage : public QWidget {
  Q_OBJECT
 public:
  explicit OrganisationsPage(Api& api, PageServices services = {}, QWidget* parent = nullptr);

 private:
  Api& api_;
  PageServices services_;
};

}  // namespace orvane
