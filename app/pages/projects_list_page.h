#pragma once
// The Projects tab.
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_page_frame.h"

class QToolButton;
class QVBoxLayout;

namespace orvane {

class ProjectsPage : public LoadingPage {
  Q_OBJECT
 public:
  ProjectsPage(Api& api, SharedJson user, QWidget* parent = nullptr);

  // Opens the project's page, or the editor to add a project when project is null; reloads
  // the list once that page has closed.
  QCoro::Task<> open(const SharedJson& project);

  const std::optional<std::vector<SharedJson>>& projects() const { return projects_; }

 protected:
  QString requestPath() const override { return QStringLiteral("/api/v1/projects"); }
  void forget() override { projects_.reset(); }
  QCoro::Task<> receive(const Json& answer) override;
  QWidget* buildContent() override;
  void renderChrome(bool mobile) override;

 private:
  SharedJson user_;
  std::optional<std::vector<SharedJson>> projects_;
  QVBoxLayout* content_ = nullptr;
  QToolButton* refresh_ = nullptr;
};

}  // namespace orvane
