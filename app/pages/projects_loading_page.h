#pragma once
// A tab that shows the projects the user may see: the dashboard and the projects list.
#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_page_frame.h"
#include "main_page_services.h"

namespace orvane {

class ProjectsLoadingPage : public LoadingPage {
  Q_OBJECT
 public:
  const std::optional<std::vector<SharedJson>>& projects() const { return projects_; }

 protected:
  ProjectsLoadingPage(Api& api, SharedJson user, PageServices services, QString name, QString failure,
                      QWidget* parent = nullptr);

  QString requestPath() const override { return QStringLiteral("/api/v1/projects"); }
  void forget() override { projects_.reset(); }
  QCoro::Task<> receive(const Json& answer) override;

  SharedJson user_;
  PageServices services_;
  std::optional<std::vector<SharedJson>> projects_;
};

}  // namespace orvane
