#include "refresh.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "main_icons.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "refresh_widgets.h"

namespace orvane {

bool mobileLayout(const QWidget* context) {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
  Q_UNUSED(context);
  return true;
#else
  const QWidget* window = context ? context->window() : nullptr;
  return window && window->width() < 600;
#endif
}

namespace {
// Waits for the dialog's answer. Takes nothing but the dialog, so no class-type parameter lives
// in the coroutine frame (g++ 12 destroys such parameters twice in some call shapes).
QCoro::Task<bool> answerOf(QDialog* dialog) {
  auto* relay = new detail::DialogAnswer;
  // One answer only: the awaiter hears it through a queued call, and a second one (a dialog
  // answered and destroyed in the same turn) would reach an awaiter that has already gone.
  QObject::connect(dialog, &QDialog::finished, relay, [relay, dialog](int result) {
    QObject::disconnect(dialog, nullptr, relay, nullptr);
    emit relay->answered(result == QDialog::Accepted);
  });
  QObject::connect(dialog, &QObject::destroyed, relay, [relay] { emit relay->answered(false); });
  dialog->open();
  const bool yes = co_await qCoro(relay, &detail::DialogAnswer::answered);
  // Resumed from inside the relay's own signal: let it go once that has returned.
  relay->deleteLater();
  co_return yes;
}
}  // namespace

QCoro::Task<bool> confirm(QWidget* parent, const Confirmation& question) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName("confirmDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(question.title);
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(16);
  auto* title = makeLabel(question.title, {"headline"});
  title->setObjectName("confirmTitle");
  layout->addWidget(title);
  auto* body = makeLabel(question.text);
  body->setObjectName("confirmText");
  body->setWordWrap(true);
  body->setMinimumWidth(320);
  body->setMaximumWidth(520);
  layout->addWidget(body);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  const bool offer = question.style == ConfirmStyle::updateOffer;
  auto* no = makeButton(question.cancelLabel, offer ? ButtonKind::outlined : ButtonKind::text);
  no->setObjectName("confirmCancel");
  auto* accept = makeButton(question.confirmLabel, ButtonKind::filled);
  accept->setObjectName("confirmAccept");
  actions->addWidget(no);
  actions->addWidget(accept);
  layout->addLayout(actions);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
  return answerOf(dialog);
}

QCoro::Task<bool> showDialog(QDialog* dialog) {
  dialog->setModal(true);
  return answerOf(dialog);
}

RefreshArea::RefreshArea(Action onRefresh, QWidget* child, QWidget* parent)
    : QWidget(parent), onRefresh_(std::move(onRefresh)), child_(child) {
  setObjectName("refreshArea");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The content fills the area in both modes, so a pull works however short it is.
  if (child) layout->addWidget(child);
  indicator_ = new Spinner(36, 2.5, this);
  indicator_->setObjectName("refreshIndicator");
  indicator_->hide();
  updateMode();
}

RefreshArea::~RefreshArea() {
  if (pullEnabled_) qApp->removeEventFilter(this);
}

void RefreshArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateMode();
  if (indicator_->isVisible()) placeIndicator(refreshing_ ? pullDistance : std::min(pulled_, pullDistance));
}

void RefreshArea::updateMode() {
  const bool mobile = mobileLayout(this);
  if (mobile == pullEnabled_) return;
  pullEnabled_ = mobile;
  // Presses land on whatever widget lies under them and are seen here on their way.
  if (pullEnabled_) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
    tracking_ = false;
    if (!refreshing_) indicator_->hide();
  }
}

bool RefreshArea::pullSource(QWidget* target) const {
  QAbstractScrollArea* source = nullptr;
  int depth = 0;
  for (QWidget* w = target; w && w != this; w = w->parentWidget()) {
    if (qobject_cast<QScrollBar*>(w)) return false;
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w)) {
      if (++depth > 1) return false;
      source = scroll;
    }
  }
  return !source || source->verticalScrollBar()->value() == source->verticalScrollBar()->minimum();
}

bool RefreshArea::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  if (!watched->isWidgetType()) return false;
  auto* target = static_cast<QWidget*>(watched);
  if (target != this && !isAncestorOf(target)) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const int y = static_cast<int>(mouse->globalPosition().y());
  if (type == QEvent::MouseButtonPress) {
    // An ignored press travels up through the parents and comes by again, within the same
    // delivery: only its first sight names the widget that was pressed.
    if (pressSeen_) return false;
    pressSeen_ = true;
    QTimer::singleShot(0, this, [this] { pressSeen_ = false; });
    if (!tracking_ && mouse->button() == Qt::LeftButton && !refreshing_ && pullSource(target)) {
      tracking_ = true;
      pressY_ = y;
      pulled_ = 0;
    }
  } else if (type == QEvent::MouseMove) {
    if (tracking_) {
      pulled_ = std::max(0, y - pressY_);
      if (pulled_ > 0) {
        indicator_->setProgress(std::min(1.0, double(pulled_) / pullDistance));
        placeIndicator(std::min(pulled_, pullDistance));
        indicator_->show();
        indicator_->raise();
      } else {
        indicator_->hide();
      }
    }
  } else {
    pressSeen_ = false;
    if (tracking_) {
      tracking_ = false;
      pulled_ = std::max(0, y - pressY_);
      if (pulled_ >= pullDistance) {
        refresh();
      } else {
        indicator_->hide();
      }
    }
  }
  return false;
}

void RefreshArea::placeIndicator(int offset) {
  const int size = indicator_->width();
  indicator_->move((width() - size) / 2, std::max(0, offset - size) / 2 + 8);
}

QCoro::Task<> RefreshArea::refresh() {
  QPointer<RefreshArea> self(this);
  refreshing_ = true;
  indicator_->setProgress(-1);
  placeIndicator(pullDistance);
  indicator_->show();
  indicator_->raise();
  try {
    if (onRefresh_) co_await onRefresh_();
  } catch (...) {
    // The page shows its own failure; the indicator only waits for the end.
  }
  if (!self) co_return;
  refreshing_ = false;
  indicator_->hide();
}

NotifyButton::NotifyButton(Api& api, QString targetType, QString targetId, QString targetName, QWidget* parent)
    : QPushButton("Notify", parent),
      api_(api),
      targetType_(std::move(targetType)),
      targetId_(std::move(targetId)),
      targetName_(std::move(targetName)) {
  setObjectName("notifyButton");
  setProperty("kind", "text");
  setCursor(Qt::PointingHandCursor);
  setIcon(orvane::icon(IconName::bellPlus, activeTheme().muted));
  setIconSize(QSize(20, 20));
  connect(this, &QPushButton::clicked, this, &NotifyButton::openComposer);
}

void NotifyButton::openComposer() {
  // Stands in for the composer until it exists; it is given the same four values.
  auto* dialog = new QDialog(window());
  dialog->setObjectName("notifyDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle("Notify");
  dialog->setProperty("api", QVariant::fromValue(static_cast<QObject*>(&api_)));
  dialog->setProperty("targetType", targetType_);
  dialog->setProperty("targetId", targetId_);
  dialog->setProperty("targetName", targetName_);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(makeLabel("Send a notification", {"headline"}));
  auto* about = makeLabel(QStringLiteral("To the users of the %1 %2.").arg(targetType_, targetName_), {"muted"});
  about->setWordWrap(true);
  about->setMinimumWidth(320);
  layout->addWidget(about);
  auto* close = makeButton("Close", ButtonKind::text);
  close->setObjectName("notifyClose");
  layout->addWidget(close, 0, Qt::AlignRight);
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  dialog->setModal(true);
  dialog->open();
}

}  // namespace orvane
