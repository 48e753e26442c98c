#pragma once
#include <QWidget>

#include "api.h"
#include "json.h"

namespace orvane {

// The Recent Activity tab.
class RecentActivityPage : public QWidget {
  Q_OBJECT
 public:
  RecentActivityPage(Api& api, SharedJson user, QWidget* parent = nullptr);

 private:
  Api& api_;
  SharedJson user_;
};

}  // namespace orvane
