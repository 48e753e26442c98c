#include "refresh_area.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "main_page_widgets.h"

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
  indicator_->setAccessibleName(QStringLiteral("Refreshing"));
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
        // The release is still on its way to the widget under the pointer, and the refresh may
        // replace that widget: it starts once the event has been delivered.
        refreshing_ = true;
        showRefreshing();
        QTimer::singleShot(0, this, [this] { refresh(); });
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

void RefreshArea::showRefreshing() {
  indicator_->setProgress(-1);
  placeIndicator(pullDistance);
  indicator_->show();
  indicator_->raise();
}

QCoro::Task<> RefreshArea::refresh() {
  QPointer<RefreshArea> self(this);
  refreshing_ = true;
  showRefreshing();
  try {
    if (onRefresh_) co_await onRefresh_();
  } catch (...) {
    // The page shows its own failure; the indicator only waits for the end.
  }
  if (!self) co_return;
  refreshing_ = false;
  indicator_->hide();
}

}  // namespace orvane
