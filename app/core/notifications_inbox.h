#pragma once
// The signed-in user's notification inbox: polling, the merged pages, the unread count, read and
// dismiss, the full text of a record and desktop delivery. The bell and its panel show it and call it.
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "notification_platform_native.h"
#include "notifications_records.h"

class QTimer;

namespace orvane {

enum class NotificationAction { read, dismiss };

struct InboxOptions {
  std::chrono::milliseconds pollInterval{std::chrono::seconds(15)};
  // Makes the desktop delivery the inbox owns (the platform's, chosen where the platform is made);
  // unset, nothing reaches the desktop.
  NotificationPlatformFactory platform;
};

// One inbox per signed-in user (keyed by the user's id: another user gets a new inbox, unprimed).
// Loads the first page when created, every poll interval and when the application returns to the
// foreground. Operations that wait stop without touching the state once the inbox is gone.
class NotificationsInbox : public QObject {
  Q_OBJECT
 public:
  NotificationsInbox(Api& api, const QString& userId, InboxOptions options = {}, QObject* parent = nullptr);
  ~NotificationsInbox() override;

  // Fetches the first page, or with next the page after the listed records, and merges it. Dropped
  // while another load is in flight.
  QCoro::Task<> load(bool next = false);
  // The user's read or dismiss: sends it for the record and updates it (and the listed record of its
  // id, which a load may have replaced meanwhile), the list and the count; a failure sets the error.
  // A page asked for before the answer came does not undo it when it arrives later.
  QCoro::Task<> action(const SharedJson& record, NotificationAction kind);
  // The record has been seen in the list, or tapped: one without a body counts as read from then on;
  // one with a body only once its full text has been shown. A read the user did not ask for (seen,
  // not tapped) fails without a word and leaves the message line alone.
  QCoro::Task<> seen(SharedJson record, bool tapped = false);
  // Fetches the full text of a record (empty when it has none). Nothing after a failure, which sets
  // the error.
  QCoro::Task<std::optional<QString>> body(const SharedJson& record);
  // Enables desktop delivery; its status text becomes deliveryStatus.
  QCoro::Task<> enable();

  // The panel: openPanel claims it and loads the first page; false when a panel is open already or
  // the inbox went away meanwhile. The view that got true shows the panel and calls closePanel once
  // it is gone. While it is open a full first page keeps the older records listed after it.
  QCoro::Task<bool> openPanel();
  void closePanel();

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

 signals:
  // Any of the state above changed; revision has gone up by one.
  void changed();
  // The user activated one of the desktop notifications while no panel was open: show one.
  void panelWanted();

 private:
  void touch();
  // The read or dismiss; `asked` when the user took it, so that only then its outcome is reported.
  QCoro::Task<> update(SharedJson record, NotificationAction kind, bool asked);
  // Runs when the user activates one of the desktop notifications.
  void selected();
  // A page asked for at `asked` may predate reads and dismissals that completed since: its records
  // are read and its count follows; returns the ids of its records that were dismissed, to be left
  // out once the page is merged (the page keeps its size, which tells whether older ones follow).
  // Forgets the changes the server had taken by then.
  QSet<QString> applyLocalChanges(NotificationPage& page, quint64 asked);

  // A read or dismiss the server has confirmed, and when (on the inbox's own clock).
  struct LocalChange {
    NotificationAction kind = NotificationAction::read;
    quint64 at = 0;
  };

  Api& api_;
  QString userId_;
  bool loading_ = false;
  bool panelOpen_ = false;
  bool seenInactive_ = false;
  QString error_;
  QString deliveryStatus_;
  qint64 unread_ = 0;
  bool primed_ = false;
  bool hasMore_ = true;
  std::vector<SharedJson> items_;
  QSet<QString> seenIds_;
  // Ticks once for every page asked for and every confirmed change, to order them.
  quint64 clock_ = 0;
  QHash<QString, LocalChange> localChanges_;
  int revision_ = 0;
  QTimer* poller_ = nullptr;
  std::unique_ptr<NotificationPlatform> platform_;
  // Handed to the platform; lives as long as the inbox.
  std::function<void()> onSelect_;
};

}  // namespace orvane
