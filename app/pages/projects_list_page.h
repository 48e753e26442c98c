#pragma once
// The Projects tab.
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "projects_loading_page.h"

class QVBoxLayout;

namespace orvane {

class ProjectsPage : public ProjectsLoadingPage {
  Q_OBJECT
 public:
  ProjectsPage(Api& api, SharedJson user, PageServices services = {}, QWidget* parent = nullptr);

  // Opens the project's page, or the editor to add a project when project is null; reloads
  // the list once that page has closed.
  QCoro::Task<> open(const SharedJson& project);

 protected:
  QWidget* buildContent() override;

 private:
  // One project's card, made inside column.
  QWidget* card(const SharedJson& project, QWidget* column);

  QVBoxLayout* content_ = nullptr;
};

}  // namespace orvane
