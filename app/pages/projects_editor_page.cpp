#include "projects_editor_page.h"

#include "main_page_frame.h"

namespace orvane {

QWidget* makeProjectEditor(Api& api, SharedJson user, SharedJson project, PageServices services) {
  Q_UNUSED(services);
  auto* page = new PlaceholderPage(project ? QStringLiteral("Edit project") : QStringLiteral("Add project"),
                                   QStringLiteral("The project editor is not available yet."));
  page->setObjectName("projectEditor");
  page->setProperty("api", QVariant::fromValue(static_cast<QObject*>(&api)));
  page->setProperty("userId", text(user ? *user : Json(), "id"));
  page->setProperty("projectId", project ? text(*project, "id") : QString());
  return page;
}

}  // namespace orvane
