#pragma once
#include <QWidget>

#include "api.h"

namespace orvane {

// The header's notification bell.
class NotificationBell : public QWidget {
  Q_OBJECT
 public:
  explicit NotificationBell(Api& api, QWidget* parent = nullptr);

 private:
  Api& api_;
};

}  // namespace orvane
