#pragma once
// One project's next release, as the dashboard loads it.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "api.h"
#include "api_json.h"

namespace orvane {

// One project's next release for one dashboard load: it loads whether its card is built or not,
// and keeps what it got across rebuilds of the card.
class NextReleaseState : public QObject {
  Q_OBJECT
 public:
  // identity names the project and the load, as "p1-3".
  NextReleaseState(Api& api, SharedJson project, QString identity);
  QCoro::Task<> load();
  bool loading() const { return loading_; }
  const QString& errorText() const { return error_; }
  const std::optional<Json>& release() const { return release_; }
  const SharedJson& project() const { return project_; }
  const QString& identity() const { return identity_; }

 signals:
  void changed();

 private:
  Api& api_;
  SharedJson project_;
  QString identity_;
  bool loading_ = true;
  QString error_;
  std::optional<Json> release_;
};

}  // namespace orvane
