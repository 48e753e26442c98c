#include "notifications_bell.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

#include "main_icons.h"
#include "main_theme.h"
#include "notifications_panel.h"
#include "notifications_records.h"
#include "refresh_confirm.h"

namespace orvane {

NotificationBell::NotificationBell(NotificationsInbox& inbox, QWidget* parent) : QToolButton(parent), inbox_(&inbox) {
  setObjectName("notificationBell");
  setProperty("userId", inbox.userId());
  setProperty("iconButton", "plain");
  setIcon(orvane::icon(IconName::bell, ThemeColour::muted));
  setIconSize(QSize(iconSide, iconSide));
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
  // The name stays "Notifications"; the count and the connection state go in the description.
  setAccessibleName(QStringLiteral("Notifications"));
  connect(this, &QToolButton::clicked, this, [this] { open(); });
  connect(&inbox, &NotificationsInbox::changed, this, &NotificationBell::render);
  connect(&inbox, &NotificationsInbox::panelWanted, this, &NotificationBell::bringPanelForward);
  render();
}

NotificationBell::~NotificationBell() {
  // The panel and a detail dialog go before the bell; the inbox may open another one later.
  delete panel_.data();
  if (holdsPanel_ && inbox_) inbox_->closePanel();
}

NotificationPanel* NotificationBell::panel() const { return panel_.data(); }

QString NotificationBell::badgeText() const { return inbox_ ? notificationBadge(inbox_->unread()) : QString(); }

void NotificationBell::render() {
  if (!inbox_) return;
  const QString tip = notificationTooltip(inbox_->unread(), !inbox_->error().isEmpty());
  setToolTip(tip);
  setAccessibleDescription(tip);
  // Every poll changes the inbox; the button is drawn again only when its badge did.
  const QString badge = badgeText();
  if (shownBadge_ == badge) return;
  shownBadge_ = badge;
  fitBadge();
  update();
}

QCoro::Task<> NotificationBell::open() {
  if (!inbox_) co_return;
  QPointer<NotificationBell> self(this);
  QPointer<NotificationsInbox> inbox = inbox_;
  const bool claimed = co_await inbox->openPanel();
  if (!claimed) co_return;
  if (!self) {
    if (inbox) inbox->closePanel();
    co_return;
  }
  // Claimed: the inbox is still there.
  holdsPanel_ = true;
  auto* panel = new NotificationPanel(*inbox_, this);
  panel_ = panel;
  co_await showDialog(panel);
  if (!self) co_return;
  delete panel_.data();
  holdsPanel_ = false;
  if (inbox_) inbox_->closePanel();
  // The keyboard comes back to the bell that opened the panel.
  setFocus(Qt::OtherFocusReason);
}

void NotificationBell::bringPanelForward() {
  if (QWidget* main = window()) {
    if (main->isMinimized()) main->showNormal();
    main->raise();
    main->activateWindow();
  }
  open();
}

QFont NotificationBell::badgeFont() const {
  QFont font = this->font();
  font.setPixelSize(10);
  font.setWeight(QFont::ExtraBold);
  return font;
}

QRect NotificationBell::iconRect() const { return QRect(iconLeft, (height() - iconSide) / 2, iconSide, iconSide); }

QRectF NotificationBell::badgeRect() const {
  const QString badge = badgeText();
  if (badge.isEmpty()) return {};
  const qreal width = std::max<qreal>(badgeHeight, QFontMetrics(badgeFont()).horizontalAdvance(badge) + 8);
  return QRectF(badgeLeft, badgeTop, width, badgeHeight);
}

void NotificationBell::fitBadge() {
  // The badge grows to the right, clear of the bell; the button grows with it.
  const QRectF badge = badgeRect();
  const int width = std::max(side, badge.isNull() ? 0 : static_cast<int>(std::ceil(badge.right())) + 1);
  if (width != this->width()) setFixedSize(width, side);
}

void NotificationBell::paintEvent(QPaintEvent*) {
  // The frame from the style, the bell at a fixed place on the left: a wider button for a wider
  // badge does not move the bell.
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.icon = QIcon();
  option.text.clear();
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
  icon().paint(&painter, iconRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

  const QRectF pill = badgeRect();
  if (pill.isNull()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(badgeFont());
  const Theme& theme = activeTheme();
  painter.setPen(QPen(theme.surface, 1.5));
  painter.setBrush(theme.brand);
  painter.drawRoundedRect(pill, badgeHeight / 2.0, badgeHeight / 2.0);
  painter.setPen(theme.onBrand);
  painter.drawText(pill, Qt::AlignCenter, badgeText());
}

}  // namespace orvane
