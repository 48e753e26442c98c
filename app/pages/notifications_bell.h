#pragma once
// The header's notification bell and the inbox state behind it: polling, the unread badge, the
// panel, read and dismiss, the full notification and desktop delivery.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "notification_platform_native.h"

class QTimer;

namespace orvane {

class NotificationPanel;

enum class NotificationAction { read, dismiss };

struct InboxOptions {
  std::chrono::milliseconds pollInterval{std::chrono::seconds(15)};
  // Makes the desktop delivery the bell owns; unset, the native one of this desktop.
  std::function<std::unique_ptr<NotificationPlatform>()> platform;
};

// One bell per signed-in user (keyed by the user's id: another user gets a new bell). Loads the
// first page when created, every poll interval and when the application returns to the foreground.
class NotificationBell : public QToolButton {
  Q_OBJECT
 public:
  NotificationBell(Api& api, const QString& userId, QWidget* parent = nullptr);
  NotificationBell(Api& api, const QString& userId, InboxOptions options, QWidget* parent = nullptr);
  ~NotificationBell() override;

  // Fetches the first page, or with next the page after the listed records, and merges it. Dropped
  // while another load is in flight.
  QCoro::Task<> load(bool next = false);
  // Loads the first page and shows the panel until it is closed; nothing while it is open.
  QCoro::Task<> open();
  // Sends read or dismiss for the record and updates it, the list and the count.
  QCoro::Task<> action(const SharedJson& record, NotificationAction kind);
  // Fetches the full notification, shows it, and marks it read once it is closed.
  QCoro::Task<> detail(const SharedJson& record);
  // Enables desktop delivery; its status text appears in the panel.
  QCoro::Task<> enable();

  const QString& userId() const { return userId_; }
  bool loading() const { return loading_; }
  bool panelOpen() const { return panelOpen_; }
  const QString& error() const { return error_; }
  const QString& deliveryStatus() const { return deliveryStatus_; }
  qint64 unread() const { return unread_; }
  bool primed() const { return primed_; }
  bool hasMore() const { return hasMore_; }
  const std::vector<SharedJson>& items() const { return items_; }
  const QSet<QString>& seenIds() const { return seenIds_; }
  int revision() const { return revision_; }
  // The text on the badge; empty while it is hidden.
  QString badgeText() const;
  // The open panel, null while none is shown.
  NotificationPanel* panel() const;
  QSize sizeHint() const override { return {40, 40}; }

 signals:
  // The state changed: the open panel rebuilds from it.
  void revisionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void changed();
  // Runs when the user activates one of the desktop notifications.
  void selected();

  Api& api_;
  QString userId_;
  bool loading_ = false;
  bool panelOpen_ = false;
  bool detailOpen_ = false;
  bool seenInactive_ = false;
  QString error_;
  QString deliveryStatus_;
  qint64 unread_ = 0;
  bool primed_ = false;
  bool hasMore_ = true;
  std::vector<SharedJson> items_;
  QSet<QString> seenIds_;
  int revision_ = 0;
  QTimer* poller_ = nullptr;
  std::unique_ptr<NotificationPlatform> platform_;
  // Handed to the platform; lives as long as the bell.
  std::function<void()> onSelect_;
  QPointer<NotificationPanel> panel_;
};

}  // namespace orvane
