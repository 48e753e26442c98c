#include "main_lazy_column.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace orvane {

namespace {
const QEvent::Type fillAhead = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

LazyColumn::LazyColumn(int count, int spacing, std::function<QWidget*(int, QWidget*)> make, int first)
    : count_(count), spacing_(spacing), make_(std::move(make)) {
  renewAccessible(this);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(spacing_);
  tail_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout_->addItem(tail_);
  layout_->addStretch(1);
  build(first);
}

QWidget* LazyColumn::accessibleItem(int index) {
  if (index < 0 || index >= count_) return nullptr;
  build(index + 1);
  return cards_[static_cast<std::size_t>(index)];
}

int LazyColumn::accessibleIndexOf(const QWidget* item) const {
  const auto it = std::find(cards_.begin(), cards_.end(), item);
  return it == cards_.end() ? -1 : static_cast<int>(it - cards_.begin());
}

void LazyColumn::follow(QScrollArea* scroll) {
  viewport_ = scroll->viewport();
  viewport_->installEventFilter(this);
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
}

bool LazyColumn::event(QEvent* event) {
  if (event->type() == fillAhead) {
    pending_ = false;
    fill();
    return true;
  }
  const bool done = QWidget::event(event);
  // The made cards have their heights now: more may fit, and the estimate is better. Made after
  // the frame that shows what is there: updates are posted at a low priority, this lower still.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) schedule();
  return done;
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) schedule();
  return QWidget::eventFilter(watched, event);
}

int LazyColumn::typical() const {
  // A card's height with the gap after it, from those laid out already.
  for (int i = made() - 1; i >= 0; --i) {
    const QWidget* card = cards_[static_cast<std::size_t>(i)];
    if (card->testAttribute(Qt::WA_Resized)) return std::max(24, (card->geometry().bottom() + 1 + spacing_) / (i + 1));
  }
  return 96;
}

void LazyColumn::build(int upTo) {
  upTo = std::min(upTo, count_);
  if (upTo <= made()) return;
  for (int i = made(); i < upTo; ++i) {
    QWidget* card = make_(i, this);
    layout_->insertWidget(i, card);
    // In the order of the cards, whatever was made elsewhere in the meantime.
    if (!cards_.empty()) setTabOrder(cards_.back(), card);
    cards_.push_back(card);
    if (isVisible()) card->show();
  }
  tail_->changeSize(0, (count_ - made()) * typical(), QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout_->invalidate();
}

void LazyColumn::fill() {
  if (made() >= count_ || !viewport_ || !isVisible()) return;
  const int seen = viewport_->height();
  // A screen beyond what is seen is made ready before it is scrolled to.
  const int reach = mapFrom(viewport_, QPoint(0, seen)).y() + std::max(seen, 400);
  const int bottom = cards_.empty() ? 0 : cards_.back()->geometry().bottom() + 1;
  if (bottom >= reach) return;
  build(made() + (reach - bottom) / typical() + 1);
}

void LazyColumn::schedule() {
  if (pending_ || made() >= count_) return;
  pending_ = true;
  QCoreApplication::postEvent(this, new QEvent(fillAhead), Qt::LowEventPriority - 1);
}

}  // namespace orvane
