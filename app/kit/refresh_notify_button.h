#pragma once
// The "Notify" button of the project page and the organisation editor.
#include <QPushButton>
#include <QString>
#include <functional>

#include "api.h"

namespace orvane {

// Opens the notification composer for a target, with `from` (the pressed button) as its parent.
// The composer lives in a layer above this one, which sets the opener once when it loads.
using ComposerOpener = std::function<void(QWidget* from, Api& api, const QString& targetType, const QString& targetId,
                                          const QString& targetName)>;
void setComposerOpener(ComposerOpener opener);

// "Notify" with a bell-and-plus icon: opens the notification composer for one project or
// organisation (targetType "project" or "organisation").
class NotifyButton : public QPushButton {
  Q_OBJECT
 public:
  NotifyButton(Api& api, QString targetType, QString targetId, QString targetName, QWidget* parent = nullptr);
  const QString& targetType() const { return targetType_; }
  const QString& targetId() const { return targetId_; }
  const QString& targetName() const { return targetName_; }

 private:
  void openComposer();

  Api& api_;
  QString targetType_;
  QString targetId_;
  QString targetName_;
};

}  // namespace orvane
