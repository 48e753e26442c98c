/*
 * Lays out a single owned item, capped at maxWidth_ and centred either in the layout's own area or
 * on a chosen ancestor.
 */
#include "main_centred_layout.h"

#include <algorithm>
#include <utility>

namespace orvane {

CentredLayout::CentredLayout(int maxWidth, QWidget* parent) : QLayout(parent), maxWidth_(maxWidth) {
  setContentsMargins(0, 0, 0, 0);
}

CentredLayout::~CentredLayout() { delete item_; }

// Takes ownership; a second item replaces and deletes the first.
void CentredLayout::addItem(QLayoutItem* item) {
  delete item_;
  item_ = item;
}

QLayoutItem* CentredLayout::takeAt(int index) {
  if (index != 0 || !item_) return nullptr;
  // The caller owns the item from here on, and the destructor then finds null.
  return std::exchange(item_, nullptr);
}

int CentredLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  // The same cap as in setGeometry, so the height is worked out for the width the item really
  // gets.
  const int inner = std::min(width - m.left() - m.right(), maxWidth_);
  return item_ ? item_->heightForWidth(inner) + m.top() + m.bottom() : m.top() + m.bottom();
}

QSize CentredLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  const QSize inner = item_ ? item_->minimumSize() : QSize();
  return inner + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize CentredLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  QSize inner = item_ ? item_->sizeHint() : QSize();
  inner.setWidth(std::min(inner.width(), maxWidth_));
  return inner + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void CentredLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (!item_) return;
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int width = std::min(area.width(), maxWidth_);
  int x = area.x() + (area.width() - width) / 2;
  if (centreOn_ && parentWidget() && centreOn_->isAncestorOf(parentWidget())) {
    const int middle = parentWidget()->mapFrom(centreOn_, QPoint(centreOn_->width() / 2, 0)).x();
    // Example: an area 985 wide at x 0 in an ancestor 1000 wide, with a cap of 600. The middle is
    // 500, so x is 200, where plain centring gives 192. The clamp to 0..385 keeps the item inside
    // the area.
    x = std::clamp(middle - width / 2, area.x(), area.x() + area.width() - width);
  }
  item_->setGeometry(QRect(x, area.y(), width, area.height()));
}

}  // namespace orvane
