#pragma once
// The header's notification bell: the unread badge and tooltip of the inbox it shows, and the panel
// it opens.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QToolButton>
#include <optional>

#include "notifications_inbox.h"

namespace orvane {

class NotificationPanel;

// A view of one inbox; the inbox is owned elsewhere (the header) and outlives the bell there.
class NotificationBell : public QToolButton {
  Q_OBJECT
 public:
  explicit NotificationBell(NotificationsInbox& inbox, QWidget* parent = nullptr);
  ~NotificationBell() override;

  // Loads the first page and shows the panel until it is closed; nothing while one is open.
  QCoro::Task<> open();

  // Null once the inbox has gone.
  NotificationsInbox* inbox() const { return inbox_.data(); }
  // The text on the badge; empty while it is hidden.
  QString badgeText() const;
  // The open panel, null while none is shown.
  NotificationPanel* panel() const;
  // Where the bell and the badge are drawn; the badge's is empty while it is hidden.
  QRect iconRect() const;
  QRectF badgeRect() const;
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  QFont badgeFont() const;
  void fitBadge();

  // A desktop notification was activated: the window comes forward with the panel.
  void bringPanelForward();

  // The button, square while no badge is shown; the icon on its left; the badge at the icon's top
  // right, where its rounded end of this height misses the bell's outline, growing to the right.
  static constexpr int side = 40;
  // The badge last drawn; none before the first render.
  std::optional<QString> shownBadge_;
  static constexpr int iconSide = 24;
  static constexpr int iconLeft = 8;
  static constexpr int badgeLeft = 25;
  static constexpr int badgeTop = 0;
  static constexpr int badgeHeight = 16;

  QPointer<NotificationsInbox> inbox_;
  QPointer<NotificationPanel> panel_;
  // This bell holds the inbox's panel (from the claim until the panel is gone).
  bool holdsPanel_ = false;
};

}  // namespace orvane
