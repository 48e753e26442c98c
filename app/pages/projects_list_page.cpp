/*
 * Shows projects as a column of cards, each opening its own project. The constructor builds the
 * fixed frame, a title row with its buttons, and then starts the load; buildContent() makes the
 * body from the base class's projects_. A click on a card and the add button both go through
 * open(), which hands the new page to pushThenReload(). The page opened for a project works on the
 * same shared record as its card.
 */
#include "projects_list_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "logo_colour_tile.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "organisations_records.h"
#include "projects_editor_page.h"
#include "projects_project_page.h"
#include "projects_records.h"

namespace orvane {

ProjectsPage::ProjectsPage(Api& api, SharedJson user, PageServices services, QWidget* parent)
    : ProjectsLoadingPage(api, std::move(user), std::move(services), "projects",
                          "Could not load projects. Check your connection and permissions.", parent) {
  setObjectName("projectsPage");
  auto* inner = new QWidget;
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(24, 24, 24, 24);
  content_->setSpacing(0);

  std::vector<QWidget*> actions{refreshButton("Refresh projects")};
  // The user parameter has been moved into the base class by now, so the body must read user_. The
  // null test comes first because the record is dereferenced for the check.
  if (user_ && canManageOrganisations(*user_)) {
    auto* add = makeIconButton(IconName::add, "Add project", true);
    add->setObjectName("addProjectButton");
    connect(add, &QToolButton::clicked, this, [this] { open(nullptr); });
    actions.push_back(add);
  }
  content_->addWidget(titleRow("Projects", actions));
  content_->addSpacing(12);

  setPullableContent(inner);
  placeBody(content_);
  // Comes last because buildContent() reaches its parent widget through content_, which must be
  // set by then.
  load();
}

// A plain function, not a coroutine: project is read before it returns, so the reference may die
// afterwards. That matters because the card whose click handler holds it can be replaced by a
// reload while the opened page is still up.
QCoro::Task<> ProjectsPage::open(const SharedJson& project) {
  Navigator* navigator = navigatorOf(this);
  // Tested before any page is made, so no page is left without an owner.
  if (!navigator) return pushThenReload(this, nullptr, nullptr);
  QWidget* page = project ? static_cast<QWidget*>(new ProjectPage(api_, user_, project, services_))
                          : makeProjectEditor(api_, user_, nullptr, services_);
  return pushThenReload(this, navigator, page);
}

// Needs projects_ to hold a list, even an empty one, since it is dereferenced without a test;
// forget() clears it.
QWidget* ProjectsPage::buildContent() {
  // Made where it is shown, each widget under its parent from the start: a widget moved into a
  // parent has the style of its whole subtree worked out again.
  auto* body = new QWidget(content_->parentWidget());
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  if (projects_->empty()) {
    layout->addWidget(centredText("No projects available.", "projectsEmpty"), 1);
  } else {
    // The first screen is made at once, the rest as it is scrolled to. The list is this load's
    // own: a later load replaces the column with it.
    auto* column = new LazyColumn(
        static_cast<int>(projects_->size()), 10,
        [this, projects = *projects_](int index, QWidget* parent) {
          return card(projects[static_cast<std::size_t>(index)], parent);
        },
        12);
    QScrollArea* scroll = listScroll(column, "projectsList");
    column->follow(scroll);
    layout->addWidget(scroll, 1);
  }
  return body;
}

QWidget* ProjectsPage::card(const SharedJson& project, QWidget* column) {
  auto* card = new CardButton(column);
  card->setObjectName("projectCard");
  card->setProperty("projectId", text(*project, "id"));
  card->setProperty(recordIdProperty, text(*project, "id"));
  card->setClickable(true);
  card->setAccessibleName(text(*project, "name"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(16);
  auto* logo = projectLogoTile(*project);
  // The tile is made without a parent, so it is put under the card before the row places it.
  logo->setParent(card);
  row->addWidget(logo);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  row->addLayout(names, 1);
  auto* name = new ElidedLabel(text(*project, "name"), card);
  name->setObjectName("projectName");
  name->setProperty("titleMedium", true);
  names->addWidget(name);
  auto* client = new ElidedLabel(text(*project, "clientName"), card);
  client->setProperty("muted", true);
  names->addWidget(client);
  auto* chevron = new IconLabel(icon(IconName::chevronRight, ThemeColour::muted), 24, card);
  row->addWidget(chevron);
  // The handler keeps its own share of the record, so the record lives at least as long as the
  // card.
  connect(card, &CardButton::clicked, this, [this, project] { open(project); });
  return card;
}

}  // namespace orvane
