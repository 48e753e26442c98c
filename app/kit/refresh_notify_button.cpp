/*
 * Hands its target to one program-wide opener function when clicked, so the button needs no
 * knowledge of the composer; until setComposerOpener() has run, a click does nothing.
 */
#include "refresh_notify_button.h"

#include "main_icons.h"
#include "main_theme.h"

namespace orvane {

namespace {
// A local static is built on first use, so the opener can be set even while other globals are
// still being initialised.
ComposerOpener& composerOpener() {
  static ComposerOpener opener;
  return opener;
}
}  // namespace

void setComposerOpener(ComposerOpener opener) { composerOpener() = std::move(opener); }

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
  if (const ComposerOpener& open = composerOpener()) open(this, api_, targetType_, targetId_, targetName_);
}

}  // namespace orvane
