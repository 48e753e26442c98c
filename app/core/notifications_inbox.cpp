/*
 * Keeps the notification list and unread count in step with the server. Loads start from the
 * timer, a return to the foreground, the panel or an activated desktop notification, and loading_
 * lets one run at a time. An answer is parsed, corrected by applyLocalChanges, compared with
 * seenIds_ for desktop delivery and then merged into items_. Reads and dismissals go through
 * update, which stamps them with clock_ so that a page asked for earlier cannot undo them. After a
 * wait, a QPointer is tested before members are touched, because the inbox may be gone.
 */
#include "notifications_inbox.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "notifications_records.h"

namespace orvane {

NotificationsInbox::NotificationsInbox(Api& api, const QString& userId, InboxOptions options, QObject* parent)
    : QObject(parent), api_(api), userId_(userId) {
  setObjectName("notificationsInbox");
  if (options.platform) platform_ = options.platform();
  QPointer<NotificationsInbox> self(this);
  // The platform may keep a copy of this callback, so it captures a guarded pointer instead of a
  // bare this.
  onSelect_ = [self] {
    if (self) self->selected();
  };
  if (qGuiApp)
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      // The first activation is the start, not a return to the foreground.
      if (state != Qt::ApplicationActive) {
        // Stays set from here on, so each later activation loads.
        seenInactive_ = true;
        return;
      }
      if (seenInactive_) load();
    });
  poller_ = new QTimer(this);
  poller_->setInterval(options.pollInterval);
  connect(poller_, &QTimer::timeout, this, [this] { load(); });
  poller_->start();
  touch();
  load();
  if (platform_ && platform_->enableAtStart()) enable();
}

NotificationsInbox::~NotificationsInbox() {
  poller_->stop();
  if (qGuiApp) disconnect(qGuiApp, nullptr, this, nullptr);
  if (platform_) platform_->dispose();
}

void NotificationsInbox::touch() {
  // Raised before the signal, so a slot that reads revision gets the new number.
  ++revision_;
  emit changed();
}

QCoro::Task<> NotificationsInbox::load(bool next) {
  if (loading_) co_return;
  loading_ = true;
  QPointer<NotificationsInbox> self(this);
  try {
    const qsizetype offset = next ? static_cast<qsizetype>(items_.size()) : 0;
    // Stamped before the request goes out: a change confirmed during the wait gets a higher tick
    // than this page.
    const quint64 asked = ++clock_;
    std::optional<Json> answer = co_await api_.request(QStringLiteral("/api/v1/notifications?offset=%1").arg(offset));
    if (!self) co_return;
    if (!answer) throw ApiFormatError("The list answer is empty");
    NotificationPage page = notificationPage(*answer);
    const QSet<QString> dismissed = applyLocalChanges(page, asked);
    // Only what arrived since this inbox first heard from the server, never an older page.
    if (primed_ && !next)
      for (const SharedJson& record : newlyArrived(page.records, seenIds_))
        if (platform_) platform_->show(*record);
    // Must follow newlyArrived, which would otherwise find nothing new. Older pages are added too,
    // so their records are not announced if they later turn up in a first page.
    for (const SharedJson& record : page.records) seenIds_.insert(orvane::text(*record, "id"));
    primed_ = true;
    unread_ = page.unread;
    error_.clear();
    if (next)
      appendOlderPage(items_, page.records);
    else
      items_ = mergeFirstPage(items_, page.records, panelOpen_);
    // Done after the merge because page.records still holds the dismissed records; hasMore_ below
    // needs that untouched size.
    if (!dismissed.isEmpty())
      std::erase_if(items_, [&dismissed](const SharedJson& r) { return dismissed.contains(orvane::text(*r, "id")); });
    // A full page is taken to mean that more may follow. If the last page happens to be exactly
    // full, the next one comes back empty and clears this.
    hasMore_ = static_cast<int>(page.records.size()) == notificationPageSize;
  } catch (...) {
    // A failed request or a rejected answer gets here before the list and count are changed, so
    // the last good ones stay on show beside the error.
    if (!self) co_return;
    error_ = QStringLiteral("Notifications unavailable. Retry to refresh.");
  }
  loading_ = false;
  touch();
}

// The panel is claimed before the wait, so a second caller gets false at once and the merge
// already sees an open panel. If another load is in flight, the one asked for here is dropped and
// the result comes without waiting for the other.
QCoro::Task<bool> NotificationsInbox::openPanel() {
  if (panelOpen_) co_return false;
  QPointer<NotificationsInbox> self(this);
  panelOpen_ = true;
  co_await load(false);
  co_return !self.isNull();
}

void NotificationsInbox::closePanel() { panelOpen_ = false; }

QCoro::Task<> NotificationsInbox::action(const SharedJson& record, NotificationAction kind) {
  return update(record, kind, true);
}

QCoro::Task<> NotificationsInbox::update(SharedJson held, NotificationAction kind, bool asked) {
  QPointer<NotificationsInbox> self(this);
  try {
    const QString path = QStringLiteral("/api/v1/notifications/") + pathSegment(orvane::text(*held, "id")) +
                         (kind == NotificationAction::read ? QStringLiteral("/read") : QStringLiteral("/dismiss"));
    // Nothing is changed locally until this returns, so a failure has nothing to roll back.
    co_await api_.request(path, Json::object());
  } catch (...) {
    if (!self || !asked) co_return;
    error_ = QStringLiteral("Could not update notification. Please retry.");
    touch();
    co_return;
  }
  if (!self) co_return;
  // A load may have replaced the record with a new copy meanwhile: the listed one is what the
  // panel shows and what the count went by.
  const QString id = orvane::text(*held, "id");
  const auto listed =
      std::find_if(items_.begin(), items_.end(), [&id](const SharedJson& r) { return orvane::text(*r, "id") == id; });
  // The listed copy decides. If a load during the wait brought the record as already read with a
  // count of 3, the count stays 3; going by the held copy would make it 2.
  const bool wasUnread = !flag(listed != items_.end() ? **listed : *held, "read");
  (*held)["read"] = true;
  if (listed != items_.end()) (**listed)["read"] = true;
  if (wasUnread && unread_ > 0) --unread_;
  if (kind == NotificationAction::dismiss)
    std::erase_if(items_, [&id](const SharedJson& r) { return orvane::text(*r, "id") == id; });
  LocalChange& change = localChanges_[id];
  // A dismissal is not downgraded: a read confirmed after it moves the time forward but keeps the
  // kind.
  if (change.at == 0 || kind == NotificationAction::dismiss) change.kind = kind;
  change.at = ++clock_;
  if (asked) error_.clear();
  touch();
}

// For example, a page is asked for at tick 5 and a dismissal is confirmed at tick 6. When that
// page arrives, 6 is not below 5, so the change is applied to it. The next page, asked for at tick
// 7, drops the change.
QSet<QString> NotificationsInbox::applyLocalChanges(NotificationPage& page, quint64 asked) {
  // Loads are asked for one at a time, so every later page is asked for after this one: what the
  // server had taken before this one was asked for, it reports from now on.
  for (auto it = localChanges_.begin(); it != localChanges_.end();)
    it = it.value().at < asked ? localChanges_.erase(it) : std::next(it);
  QSet<QString> dismissed;
  if (localChanges_.isEmpty()) return dismissed;
  for (const SharedJson& record : page.records) {
    const QString id = orvane::text(*record, "id");
    const auto change = localChanges_.constFind(id);
    if (change == localChanges_.constEnd()) continue;
    // Listed unread, the record is still in the page's count.
    if (!flag(*record, "read")) {
      (*record)["read"] = true;
      if (page.unread > 0) --page.unread;
    }
    if (change.value().kind == NotificationAction::dismiss) dismissed.insert(id);
  }
  return dismissed;
}

QCoro::Task<> NotificationsInbox::seen(SharedJson record, bool tapped) {
  if (!record || flag(*record, "hasBody") || flag(*record, "read")) co_return;
  co_await update(record, NotificationAction::read, tapped);
}

QCoro::Task<std::optional<QString>> NotificationsInbox::body(const SharedJson& record) {
  // The parameter is a reference that may dangle after the wait; this copy keeps the record alive.
  SharedJson held = record;
  QPointer<NotificationsInbox> self(this);
  try {
    std::optional<Json> answer =
        co_await api_.request(QStringLiteral("/api/v1/notifications/") + pathSegment(orvane::text(*held, "id")));
    if (!self) co_return std::nullopt;
    if (!answer || !answer->is_object()) throw ApiFormatError("The detail answer is not an object");
    // A missing or null body is accepted; any other value that is not a string ends in the error
    // below.
    if (answer->contains("body") && !(*answer)["body"].is_string() && !(*answer)["body"].is_null())
      throw ApiFormatError("The body is not a text");
    co_return orvane::text(*answer, "body");
  } catch (...) {
  }
  if (!self) co_return std::nullopt;
  error_ = QStringLiteral("Could not open full notification.");
  touch();
  co_return std::nullopt;
}

QCoro::Task<> NotificationsInbox::enable() {
  QPointer<NotificationsInbox> self(this);
  // Not a conditional expression around the wait: g++ 12 destroys its temporary twice.
  QString status = QString::fromUtf8(deliveryFailedText);
  if (platform_) status = co_await platform_->enable(onSelect_);
  if (!self) co_return;
  deliveryStatus_ = status;
  touch();
}

void NotificationsInbox::selected() {
  load();
  if (!panelOpen_) emit panelWanted();
}

}  // namespace orvane
