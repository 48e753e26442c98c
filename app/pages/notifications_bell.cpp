/*
 * Holds the inbox state of one user and paints the unread badge over a tool button. The timer, a
 * return to the foreground, a selected desktop notification and the opening of the panel all fetch
 * through load(), which lets one request run at a time. Results and errors are written to the
 * members, then changed() refreshes the tooltip and emits revisionChanged(), from which the open
 * panel rebuilds. The coroutines keep a QPointer to the bell and check it after each await, since
 * the bell can be deleted while they are suspended.
 */
#include "notifications_bell.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QTimer>
#include <algorithm>

#include "main_icons.h"
#include "main_theme.h"
#include "notifications_panel.h"
#include "notifications_records.h"
#include "refresh_confirm.h"

namespace orvane {

NotificationBell::NotificationBell(Api& api, const QString& userId, QWidget* parent)
    : NotificationBell(api, userId, InboxOptions{}, parent) {}

NotificationBell::NotificationBell(Api& api, const QString& userId, InboxOptions options, QWidget* parent)
    : QToolButton(parent), api_(api), userId_(userId) {
  setObjectName("notificationBell");
  setProperty("userId", userId_);
  setProperty("iconButton", "plain");
  setIcon(orvane::icon(IconName::bell, ThemeColour::muted));
  setIconSize(QSize(24, 24));
  setFixedSize(40, 40);
  setCursor(Qt::PointingHandCursor);
  // The name stays "Notifications"; the count and the connection state go in the description.
  setAccessibleName(QStringLiteral("Notifications"));
  // Has to be set before the first load(), which may hand records to it.
  platform_ = options.platform ? options.platform() : nativeNotificationPlatform();
  QPointer<NotificationBell> self(this);
  // The platform keeps this callback, so it holds a QPointer: a selection that arrives after the
  // bell is gone does nothing.
  onSelect_ = [self] {
    if (self) self->selected();
  };
  connect(this, &QToolButton::clicked, this, [this] { open(); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // The first activation is the start, not a return to the foreground.
    if (state != Qt::ApplicationActive) {
      seenInactive_ = true;
      return;
    }
    if (seenInactive_) load();
  });
  poller_ = new QTimer(this);
  poller_->setInterval(options.pollInterval);
  connect(poller_, &QTimer::timeout, this, [this] { load(); });
  poller_->start();
  // Sets the tooltip and description for zero unread before the first answer is in.
  changed();
  load();
}

NotificationBell::~NotificationBell() {
  // The timer and the application signal are cut off first, so neither can start a load during the
  // teardown.
  poller_->stop();
  disconnect(qApp, nullptr, this, nullptr);
  // The panel and a detail dialog go before the state they show.
  delete panel_.data();
  if (platform_) platform_->dispose();
}

NotificationPanel* NotificationBell::panel() const { return panel_.data(); }

QString NotificationBell::badgeText() const { return notificationBadge(unread_); }

// The badge is painted by hand, so a new count needs update(). The revision rises before the
// signal, so a slot already reads the new number.
void NotificationBell::changed() {
  const QString tip = notificationTooltip(unread_, !error_.isEmpty());
  setToolTip(tip);
  setAccessibleDescription(tip);
  update();
  ++revision_;
  emit revisionChanged();
}

QCoro::Task<> NotificationBell::load(bool next) {
  // A second call is dropped, not queued; the running one still ends in changed().
  if (loading_) co_return;
  loading_ = true;
  QPointer<NotificationBell> self(this);
  try {
    // With 40 records listed, the next page starts at offset 40.
    const qsizetype offset = next ? static_cast<qsizetype>(items_.size()) : 0;
    std::optional<Json> answer = co_await api_.request(QStringLiteral("/api/v1/notifications?offset=%1").arg(offset));
    if (!self) co_return;
    if (!answer) throw ApiFormatError("The list answer is empty");
    // Parsed before any member is written, so a malformed answer leaves the list and the count as
    // they were.
    NotificationPage page = notificationPage(*answer);
    // Only what arrived since this inbox first heard from the server, never an older page.
    if (primed_ && !next)
      for (const SharedJson& record : newlyArrived(page.records, seenIds_)) platform_->show(*record);
    // Added only after the comparison above, or nothing would count as new. The first load fills
    // the set while primed_ is still false, so the records already waiting are not announced on
    // the desktop.
    for (const SharedJson& record : page.records) seenIds_.insert(orvane::text(*record, "id"));
    primed_ = true;
    unread_ = page.unread;
    error_.clear();
    if (next)
      appendOlderPage(items_, page.records);
    else
      items_ = mergeFirstPage(items_, page.records, panelOpen_);
    // A full page is taken to mean that more may follow. If the total is an exact multiple of the
    // page size, one more load returns an empty page and clears this.
    hasMore_ = static_cast<int>(page.records.size()) == notificationPageSize;
  } catch (...) {
    if (!self) co_return;
    error_ = QStringLiteral("Notifications unavailable. Retry to refresh.");
  }
  // Reached after success and failure alike; a flag left set would block all later loads.
  loading_ = false;
  changed();
}

QCoro::Task<> NotificationBell::open() {
  if (panelOpen_) co_return;
  QPointer<NotificationBell> self(this);
  // Set before the first await, so a second click while the list is loading does not open another
  // panel.
  panelOpen_ = true;
  // If a poll is already in flight this returns at once, and the panel fills when that load calls
  // changed().
  co_await load(false);
  if (!self) co_return;
  auto* panel = new NotificationPanel(*this);
  panel_ = panel;
  co_await showDialog(panel);
  if (!self) co_return;
  // The pointer is null if the panel is already gone, and deleting null does nothing.
  delete panel_.data();
  panelOpen_ = false;
  // The keyboard comes back to the bell that opened the panel.
  setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> NotificationBell::action(const SharedJson& record, NotificationAction kind) {
  // The reference may point into items_, which a load can rebuild during the await; this copy
  // keeps the record alive.
  SharedJson held = record;
  QPointer<NotificationBell> self(this);
  try {
    const QString path = QStringLiteral("/api/v1/notifications/") + pathSegment(orvane::text(*held, "id")) +
                         (kind == NotificationAction::read ? QStringLiteral("/read") : QStringLiteral("/dismiss"));
    co_await api_.request(path, Json::object());
  } catch (...) {
    if (!self) co_return;
    error_ = QStringLiteral("Could not update notification. Please retry.");
    changed();
    co_return;
  }
  if (!self) co_return;
  // Only an unread record lowers the count: with 3 unread, dismissing an unread one gives 2,
  // dismissing a read one leaves 3. The check for zero covers a poll that has lowered the count
  // meanwhile.
  if (!flag(*held, "read")) {
    (*held)["read"] = true;
    if (unread_ > 0) --unread_;
  }
  if (kind == NotificationAction::dismiss) {
    const QString id = orvane::text(*held, "id");
    // Matches by id, so the record is also found if a load has put another object for it in the
    // list.
    std::erase_if(items_, [&id](const SharedJson& r) { return orvane::text(*r, "id") == id; });
  }
  error_.clear();
  changed();
}

QCoro::Task<> NotificationBell::detail(const SharedJson& record) {
  // One full notification at a time: a second Enter while the first is fetched does nothing.
  if (detailOpen_) co_return;
  SharedJson held = record;
  QPointer<NotificationBell> self(this);
  detailOpen_ = true;
  QPointer<NotificationDetail> dialog;
  bool failed = false;
  try {
    std::optional<Json> answer =
        co_await api_.request(QStringLiteral("/api/v1/notifications/") + pathSegment(orvane::text(*held, "id")));
    if (!self) co_return;
    if (!answer || !answer->is_object()) throw ApiFormatError("The detail answer is not an object");
    if (answer->contains("body") && !(*answer)["body"].is_string() && !(*answer)["body"].is_null())
      throw ApiFormatError("The body is not a text");
    // Chosen after the await, because the panel may have been closed while the request ran.
    QWidget* parent = panel_ ? static_cast<QWidget*>(panel_.data()) : this;
    dialog = new NotificationDetail(*held, orvane::text(*answer, "body"), parent);
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) {
    detailOpen_ = false;
    error_ = QStringLiteral("Could not open full notification.");
    changed();
    co_return;
  }
  co_await showDialog(dialog);
  if (!self) co_return;
  delete dialog.data();
  detailOpen_ = false;
  // The keyboard goes back to the panel the dialog was opened from.
  if (panel_) panel_->activateWindow();
  // Sent for a record that is already read too; action() then leaves the count alone.
  co_await action(held, NotificationAction::read);
}

QCoro::Task<> NotificationBell::enable() {
  QPointer<NotificationBell> self(this);
  const QString status = co_await platform_->enable(onSelect_);
  if (!self) co_return;
  deliveryStatus_ = status;
  changed();
}

void NotificationBell::selected() {
  // With the panel open this refresh is all that is needed. Otherwise open() follows while this
  // load may still be running, and its own load is then dropped.
  load();
  if (panelOpen_) return;
  // The window comes forward with the panel the user asked for.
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
  // At least as wide as it is high, so a short text gives a circle: 6 pixels of text give 16, 18
  // give 26. On the 40 pixel button the first pill starts at 22, the second at 13, which leaves
  // one pixel at the right edge.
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
