/*
 * Stores one target at construction and, on each click, hands the button itself, the API and that
 * target to a composer callback supplied by its creator.
 */
#include "refresh_notify_button.h"

#include "main_icons.h"
#include "main_theme.h"

namespace orvane {

NotifyButton::NotifyButton(Api& api, ComposerOpener openComposer, QString targetType, QString targetId,
                           QString targetName, QWidget* parent)
    : QPushButton("Notify", parent),
      api_(api),
      openComposer_(std::move(openComposer)),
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
  // Calling an empty std::function throws, so without an opener a click does nothing.
  if (openComposer_) openComposer_(this, api_, targetType_, targetId_, targetName_);
}

}  // namespace orvane
