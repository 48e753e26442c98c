#pragma once
#include <QWidget>

#include "api.h"
#include "json.h"

namespace orvane {

// Staff of the host organisation, whatever their role.
bool isHostUser(const Json& user);

// The Projects tab.
class ProjectsPage : public QWidget {
  Q_OBJECT
 public:
  ProjectsPage(Api& api, SharedJson user, QWidget* parent = nullptr);

 private:
  Api& api_;
  SharedJson user_;
};

}  // namespace orvane
