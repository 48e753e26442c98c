#include "home_dashboard_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

#include "home_dashboard_cards_layout.h"
#include "home_dashboard_next_release_grid.h"
#include "home_dashboard_service_status.h"
#include "main_card_list.h"
#include "main_event_trace.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "main_widgets.h"
#include "projects_project_page.h"

namespace orvane {
namespace {

// A plain widget for a card grid. Cards are made in it (each widget under its parent from the
// start: a widget moved into a parent has the style of its whole subtree worked out again).
QWidget* cardGrid(const char* name, QWidget* parent = nullptr) {
  auto* grid = new CardList(parent);
  grid->setObjectName(name);
  new CardsLayout(grid);
  return grid;
}

}  // namespace

DashboardPage::DashboardPage(Api& api, SharedJson user, PageServices services, QWidget* parent)
    : ProjectsLoadingPage(api, std::move(user), std::move(services), "dashboard", "Could not load your projects.",
                          parent) {
  setObjectName("dashboardPage");
  auto* canvas = new QWidget;
  canvas->setObjectName("dashboardCanvas");
  // The content is centred and at most 1240 wide.
  outerColumn_ = new CentredLayout(1240, canvas);
  auto* column = column_ = new QWidget;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  outerColumn_->addWidget(column);

  auto* heading = new QHBoxLayout;
  heading->addWidget(makeLabel("Service Status", {"headline"}), 1);
  heading->addWidget(refreshButton("Refresh dashboard"));
  columnLayout->addLayout(heading);
  columnLayout->addSpacing(16);

  setPullableContent(listScroll(canvas, "dashboardScroll"));
  // The body takes the height below the heading and keeps its content at its top.
  placeBody(columnLayout);
  load();
}

QCoro::Task<> DashboardPage::open(const SharedJson& project) {
  Navigator* navigator = project ? navigatorOf(this) : nullptr;
  return pushThenReload(this, navigator, navigator ? new ProjectPage(api_, user_, project, services_) : nullptr);
}

void DashboardPage::renderChrome(bool mobile) {
  const int margin = mobile ? 16 : 24;
  outerColumn_->setContentsMargins(margin, margin, margin, margin);
}

QWidget* DashboardPage::buildContent() {
  // Made where it is shown, so that the cards are never moved into another parent.
  auto* body = new QWidget(column_);
  body->setObjectName("dashboardBody");
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (projects_->empty()) {
    layout->addSpacing(40);
    layout->addWidget(
        centredText("No projects available. Projects you have access to will appear here.", "dashboardEmpty"));
    layout->addStretch(1);
    return body;
  }
  if (projects_->size() == 1) {
    layout->addWidget(new ServiceStatusCard(*projects_->front()));
  } else {
    // The list is this load's own: a later load replaces it, never changes it in place.
    layout->addWidget(new ServiceStatusSummary(*projects_, [projects = *projects_] {
      QWidget* grid = cardGrid("statusCards");
      for (const SharedJson& project : projects) grid->layout()->addWidget(new ServiceStatusCard(*project, grid));
      return grid;
    }));
  }
  layout->addSpacing(32);
  layout->addWidget(makeLabel("Next releases", {"titleLarge"}));
  layout->addSpacing(16);
  // Every load makes new cards (so each loads its release again); their identity says which.
  layout->addWidget(new NextReleaseGrid(
      api_, *projects_, loadCounter(), [this](const SharedJson& project) { open(project); }, body, inFlight_));
  layout->addStretch(1);
  startupMark(QStringLiteral("dashboard list built"));
  return body;
}

}  // namespace orvane
