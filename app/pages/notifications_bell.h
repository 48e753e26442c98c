#pragma once
// The header's notification bell: the unread badge and tooltip of the inbox it shows, and the panel
// it opens.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QToolButton>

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
  QSize sizeHint() const override { return {40, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void render();
  // A desktop notification was activated: the window comes forward with the panel.
  void bringPanelForward();

  QPointer<NotificationsInbox> inbox_;
  QPointer<NotificationPanel> panel_;
  // This bell holds the inbox's panel (from the claim until the panel is gone).
  bool holdsPanel_ = false;
};

}  // namespace orvane
