#include "notifications_bell.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <algorithm>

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
  setIconSize(QSize(24, 24));
  setFixedSize(40, 40);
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

void NotificationBell::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  const QString badge = badgeText();
  if (badge.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = this->font();
  font.setPixelSize(10);
  font.setWeight(QFont::ExtraBold);
  painter.setFont(font);
  const int textWidth = QFontMetrics(font).horizontalAdvance(badge);
  const int height = 16;
  const int width = std::max(height, textWidth + 8);
  // Over the bell's top right, inside the button.
  const QRectF pill(std::min(this->width() - width - 1.0, 22.0), 3, width, height);
  const Theme& theme = activeTheme();
  painter.setPen(QPen(theme.surface, 1.5));
  painter.setBrush(theme.brand);
  painter.drawRoundedRect(pill, height / 2.0, height / 2.0);
  painter.setPen(theme.onBrand);
  painter.drawText(pill, Qt::AlignCenter, badge);
}

}  // namespace orvane
