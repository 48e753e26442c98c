#pragma once
// The "Notify" button of the project page and the organisation editor.
#include <QPushButton>
#include <QString>

#include "api.h"
#include "main_page_services.h"

namespace orvane {

// "Notify" with a bell-and-plus icon: opens the notification composer for one project or
// organisation (targetType "project" or "organisation") through the opener it is given.
class NotifyButton : public QPushButton {
  Q_OBJECT
 public:
  NotifyButton(Api& api, ComposerOpener openComposer, QString targetType, QString targetId, QString targetName,
               QWidget* parent = nullptr);
  const QString& targetType() const { return targetType_; }
  const QString& targetId() const { return targetId_; }
  const QString& targetName() const { return targetName_; }

 private:
  void openComposer();

  Api& api_;
  ComposerOpener openComposer_;
  QString targetType_;
  QString targetId_;
  QString targetName_;
};

}  // namespace orvane
