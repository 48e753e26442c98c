#include "notifications_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "main_icons.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "notifications_inbox.h"
#include "notifications_list.h"
#include "notifications_records.h"
#include "refresh_confirm.h"

namespace orvane {

namespace {
constexpr int panelWidth = 560;
constexpr int marginLeft = 24;
constexpr int marginRight = 16;
// The room left free on either side of the panel in a window too narrow for its whole width.
constexpr int windowMargin = 16;
constexpr int narrowestContent = 240;
constexpr int detailWidth = 600;

// Gives null for a null widget, so callers need a size to fall back on.
QWidget* windowOf(QWidget* widget) { return widget && widget->window() ? widget->window() : nullptr; }
}  // namespace

NotificationPanel::NotificationPanel(NotificationsInbox& inbox, QWidget* parent) : QDialog(parent), inbox_(&inbox) {
  setObjectName("notificationPanel");
  setWindowTitle("Notifications");
  setModal(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(marginLeft, 20, marginRight, 16);
  outer->setSpacing(12);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  auto* title = makeLabel("Notifications", {"headline"});
  title->setObjectName("notificationsTitle");
  top->addWidget(title, 1, Qt::AlignVCenter);
  refresh_ = makeIconButton(IconName::refresh, "Refresh notifications");
  refresh_->setObjectName("refreshNotifications");
  top->addWidget(refresh_, 0, Qt::AlignVCenter);
  outer->addLayout(top);

  content_ = new QWidget;
  content_->setObjectName("notificationsContent");
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(8);
  enable_ = makeButton("Enable platform notifications", ButtonKind::text);
  enable_->setObjectName("enableDelivery");
  enable_->setIcon(icon(IconName::bellActive, ThemeColour::muted));
  enable_->setIconSize(QSize(20, 20));
  enable_->setAutoDefault(false);
  column->addWidget(enable_, 0, Qt::AlignLeft);
  status_ = makeLabel({}, {"muted"});
  status_->setObjectName("deliveryStatus");
  status_->setWordWrap(true);
  column->addWidget(status_);
  error_ = makeLabel({}, {"error"});
  error_->setObjectName("notificationsError");
  error_->setWordWrap(true);
  column->addWidget(error_);

  stack_ = new QStackedWidget;
  empty_ = centredText("No notifications.", "notificationsEmpty");
  stack_->addWidget(empty_);
  QPointer<NotificationPanel> self(this);
  list_ = new NotificationList(inbox, [self](const SharedJson& record) {
    if (self) self->detail(record);
  });
  stack_->addWidget(list_);
  column->addWidget(stack_, 1);
  outer->addWidget(content_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  close_ = makeButton("Close", ButtonKind::text);
  close_->setObjectName("closeNotifications");
  close_->setAutoDefault(false);
  bottom->addWidget(close_);
  outer->addLayout(bottom);
  list_->setTabNeighbours(enable_, close_);

  connect(refresh_, &QToolButton::clicked, this, [this] {
    if (inbox_) inbox_->load(false);
  });
  connect(enable_, &QPushButton::clicked, this, [this] {
    if (inbox_) inbox_->enable();
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(&inbox, &NotificationsInbox::changed, this, &NotificationPanel::render);
  fitToWindow();
  render();
}

void NotificationPanel::fitToWindow() {
  QWidget* host = windowOf(parentWidget());
  const int height = host ? host->height() * 6 / 10 : 420;
  const int room = host ? host->width() - marginLeft - marginRight - 2 * windowMargin : panelWidth;
  content_->setFixedSize(std::clamp(room, narrowestContent, panelWidth), std::max(160, height));
  adjustSize();
}

// Measures again because the window may have been resized since the constructor ran.
void NotificationPanel::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitToWindow();
  // The keyboard starts in the list, as in any inbox, or on Close when there is nothing to list.
  if (list_->entryCount() > 0)
    list_->setCurrentIndex(0);
  else
    close_->setFocus(Qt::OtherFocusReason);
}

void NotificationPanel::render() {
  if (!inbox_) return;
  status_->setText(inbox_->deliveryStatus());
  status_->setVisible(!inbox_->deliveryStatus().isEmpty());
  error_->setText(inbox_->error());
  error_->setVisible(!inbox_->error().isEmpty());
  // The list follows the inbox itself; here only which of the two is shown.
  stack_->setCurrentWidget(inbox_->items().empty() ? empty_ : static_cast<QWidget*>(list_));
}

QCoro::Task<> NotificationPanel::detail(const SharedJson& record) {
  // One full notification at a time: a second Enter while the first is fetched does nothing.
  if (detailOpen_ || !inbox_) co_return;
  SharedJson held = record;
  QPointer<NotificationPanel> self(this);
  QPointer<NotificationsInbox> inbox = inbox_;
  detailOpen_ = true;
  const std::optional<QString> body = co_await inbox->body(held);
  if (!self) co_return;
  if (!body || !inbox) {
    detailOpen_ = false;
    co_return;
  }
  QPointer<NotificationDetail> dialog = new NotificationDetail(*held, *body, this);
  co_await showDialog(dialog);
  if (!self) co_return;
  delete dialog.data();
  detailOpen_ = false;
  // The keyboard goes back to the record that was read. When it is no longer listed, to Close:
  // another record under the keyboard could be dismissed by mistake, and dismissing has no undo.
  if (!list_->focusRecord(text(*held, "id"))) close_->setFocus(Qt::OtherFocusReason);
  activateWindow();
  if (inbox) co_await inbox->action(held, NotificationAction::read);
}

NotificationDetail::NotificationDetail(const Json& record, const QString& body, QWidget* parent)
    : DocumentDialog(parent) {
  setObjectName("notificationDetail");
  setWindowTitle(text(record, "title"));
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 16);
  outer->setSpacing(16);
  auto* title = makeLabel(text(record, "title"), {"headline"});
  title->setObjectName("detailTitle");
  title->setWordWrap(true);
  title->setFixedWidth(detailWidth);
  outer->addWidget(title);

  // One selectable, scrolling text: time, message and body as plain text, the gaps as margins.
  text_ = makeReadOnlyDocument("detailText", detailWidth);
  QTextCursor cursor(text_->document());
  QTextCharFormat muted;
  muted.setForeground(activeTheme().muted);
  cursor.insertText(notificationTime(text(record, "createdAt")), muted);
  QTextBlockFormat gap;
  gap.setTopMargin(16);
  cursor.insertBlock(gap, QTextCharFormat());
  cursor.insertText(text(record, "message"));
  gap.setTopMargin(20);
  cursor.insertBlock(gap, QTextCharFormat());
  // Lines of the body stay lines; each is its own block after the first.
  QTextBlockFormat plain;
  const QStringList lines = body.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) cursor.insertBlock(plain, QTextCharFormat());
    cursor.insertText(lines[i]);
  }
  text_->moveCursor(QTextCursor::Start);
  setDocumentView(text_);
  outer->addWidget(text_, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* close = makeButton("Close", ButtonKind::text);
  close->setObjectName("closeDetail");
  close->setAutoDefault(false);
  bottom->addWidget(close);
  outer->addLayout(bottom);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace orvane
