/*
 * Holds the user and services that the project tabs share, and turns each answer into projects_,
 * the records their pages are built from.
 */
#include "projects_loading_page.h"

namespace orvane {

ProjectsLoadingPage::ProjectsLoadingPage(Api& api, SharedJson user, PageServices services, QString name,
                                         QString failure, QWidget* parent)
    : LoadingPage(api, std::move(name), std::move(failure), parent),
      user_(std::move(user)),
      services_(std::move(services)) {}

QCoro::Task<> ProjectsLoadingPage::receive(const Json& answer) {
  projects_ = recordsIn(answer, "projects");
  co_return;
}

}  // namespace orvane
