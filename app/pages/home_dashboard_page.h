#pragma once
// The Dashboard tab: service status of every project and each project's next release.
#include <QCoro/QCoroTask>

#include "api.h"
#include "api_json.h"
#include "home_dashboard_next_release_queue.h"
#include "main_page_frame.h"
#include "projects_loading_page.h"

class QLayout;

namespace orvane {

class DashboardPage : public ProjectsLoadingPage {
  Q_OBJECT
 public:
  DashboardPage(Api& api, SharedJson user, PageServices services = {}, QWidget* parent = nullptr);

  // Pushes the project's page; reloads once it has closed.
  QCoro::Task<> open(const SharedJson& project);
  // How many next releases load at once, from the next load on.
  void setNextReleasesInFlight(int count) { inFlight_ = count; }

 protected:
  QWidget* buildContent() override;
  void renderChrome(bool mobile) override;

 private:
  QLayout* outerColumn_ = nullptr;
  // Where the body is shown.
  QWidget* column_ = nullptr;
  int inFlight_ = NextReleaseQueue::defaultInFlight;
};

}  // namespace orvane
