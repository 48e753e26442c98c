#pragma once
// The Organisations tab of host administrators.
#include <QWidget>

#include "api.h"

namespace orvane {

class OrganisationsPage : public QWidget {
  Q_OBJECT
 public:
  explicit OrganisationsPage(Api& api, QWidget* parent = nullptr);

 private:
  Api& api_;
};

}  // namespace orvane
