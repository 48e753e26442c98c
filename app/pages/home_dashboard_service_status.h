#pragma once
// The service status of the dashboard's projects: one project's card, and the summary of many.
#include <QColor>
#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

#include "api_json.h"

class QLabel;
class QToolButton;

namespace orvane {

// Colour of a service status in the active theme; an unknown status has the healthy colour.
QColor serviceStatusColour(const QString& status);

// The status of one project: icon, name, status text and the optional message.
class ServiceStatusCard : public QFrame {
  Q_OBJECT
 public:
  explicit ServiceStatusCard(const Json& project, QWidget* parent = nullptr);
};

// How many projects are healthy, as one expandable card holding what `makeContent` builds. The
// content is built when first expanded: a collapsed summary of thousands of projects costs nothing.
class ServiceStatusSummary : public QFrame {
  Q_OBJECT
 public:
  ServiceStatusSummary(const std::vector<SharedJson>& projects, std::function<QWidget*()> makeContent,
                       QWidget* parent = nullptr);
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  QString title() const;
  // "healthy", "degraded" or "outage": which icon and colour the summary shows.
  const QString& tone() const { return tone_; }

 private:
  std::function<QWidget*()> makeContent_;
  QWidget* content_ = nullptr;
  QWidget* header_ = nullptr;
  QToolButton* toggle_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QString tone_;
  bool expanded_ = false;
};

}  // namespace orvane
