#include "projects.h"

namespace orvane {

bool isHostUser(const Json& user) {
  return text(user, "organisation") == "orvane.lumetra" && text(user, "organisationType") == "host";
}

ProjectsPage::ProjectsPage(Api& api, SharedJson user, QWidget* parent)
    : QWidget(parent), api_(api), user_(std::move(user)) {
  setObjectName("projectsPage");
}

}  // namespace orvane
