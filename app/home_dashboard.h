/*
 * Declares a page widget that keeps an API reference and a shared user record.
 */
#pragma once
#include <QWidget>

#include "api.h"
#include "json.h"

namespace orvane {

// The Dashboard tab.
class DashboardPage : public QWidget {
  Q_OBJECT
 public:
  DashboardPage(Api& api, SharedJson user, QWidget* parent = nullptr);

 private:
  // Held by reference, so it must outlive the page.
  Api& api_;
  SharedJson user_;
};

}  // namespace orvane
