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
#include "notifications_bell.h"
#include "notifications_list.h"
#include "notifications_records.h"

namespace orvane {

namespace {
constexpr int panelWidth = 560;
constexpr int detailWidth = 600;

QWidget* windowOf(QWidget* widget) { return widget && widget->window() ? widget->window() : nullptr; }
}  // namespace

NotificationPanel::NotificationPanel(NotificationBell& bell) : QDialog(&bell), bell_(bell) {
  setObjectName("notificationPanel");
  setWindowTitle("Notifications");
  setModal(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 16, 16);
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
  NotificationList::Actions actions;
  QPointer<NotificationBell> inbox(&bell);
  // A record without a body counts as read once it has been seen; one with a body once its
  // full text has been opened and closed.
  actions.visible = [inbox](const SharedJson& record) {
    if (!inbox || flag(*record, "hasBody") || flag(*record, "read")) return;
    inbox->action(record, NotificationAction::read);
  };
  actions.tap = [inbox, visible = actions.visible](const SharedJson& record) {
    if (!inbox) return;
    if (flag(*record, "hasBody"))
      inbox->detail(record);
    else
      visible(record);
  };
  actions.dismiss = [inbox](const SharedJson& record) {
    if (inbox) inbox->action(record, NotificationAction::dismiss);
  };
  actions.loadOlder = [inbox] {
    if (inbox) inbox->load(true);
  };
  list_ = new NotificationList(std::move(actions));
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

  connect(refresh_, &QToolButton::clicked, this, [inbox] {
    if (inbox) inbox->load(false);
  });
  connect(enable_, &QPushButton::clicked, this, [inbox] {
    if (inbox) inbox->enable();
  });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(&bell, &NotificationBell::revisionChanged, this, &NotificationPanel::render);
  fitToWindow();
  render();
}

void NotificationPanel::fitToWindow() {
  QWidget* host = windowOf(&bell_);
  const int height = host ? host->height() * 6 / 10 : 420;
  content_->setFixedSize(panelWidth, std::max(160, height));
  adjustSize();
}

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
  status_->setText(bell_.deliveryStatus());
  status_->setVisible(!bell_.deliveryStatus().isEmpty());
  error_->setText(bell_.error());
  error_->setVisible(!bell_.error().isEmpty());
  const auto& items = bell_.items();
  if (items.empty()) {
    list_->setEntries({}, false);
    stack_->setCurrentWidget(empty_);
  } else {
    list_->setEntries(items, bell_.hasMore());
    stack_->setCurrentWidget(list_);
  }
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
