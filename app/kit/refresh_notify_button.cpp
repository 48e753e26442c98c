#include "refresh_notify_button.h"

#include <QDialog>
#include <QVBoxLayout>

#include "main_icons.h"
#include "main_theme.h"
#include "main_widgets.h"

namespace orvane {

NotifyButton::NotifyButton(Api& api, QString targetType, QString targetId, QString targetName, QWidget* parent)
    : QPushButton("Notify", parent),
      api_(api),
      targetType_(std::move(targetType)),
      targetId_(std::move(targetId)),
      targetName_(std::move(targetName)) {
  setObjectName("notifyButton");
  setProperty("kind", "text");
  setCursor(Qt::PointingHandCursor);
  setIcon(orvane::icon(IconName::bellPlus, ThemeColour::muted));
  setIconSize(QSize(20, 20));
  connect(this, &QPushButton::clicked, this, &NotifyButton::openComposer);
}

void NotifyButton::openComposer() {
  // Stands in for the composer until it exists; it is given the same four values.
  auto* dialog = new QDialog(window());
  dialog->setObjectName("notifyDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle("Notify");
  dialog->setProperty("api", QVariant::fromValue(static_cast<QObject*>(&api_)));
  dialog->setProperty("targetType", targetType_);
  dialog->setProperty("targetId", targetId_);
  dialog->setProperty("targetName", targetName_);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(makeLabel("Send a notification", {"headline"}));
  auto* about = makeLabel(QStringLiteral("To the users of the %1 %2.").arg(targetType_, targetName_), {"muted"});
  about->setWordWrap(true);
  about->setMinimumWidth(320);
  layout->addWidget(about);
  auto* close = makeButton("Close", ButtonKind::text);
  close->setObjectName("notifyClose");
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  dialog->setModal(true);
  dialog->open();
}

}  // namespace orvane
