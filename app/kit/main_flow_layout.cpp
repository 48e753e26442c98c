/*
 * Places items in rows that wrap at the width given. Measuring and placing share arrange(), so the
 * height reported for a width matches the rows that setGeometry() then lays out at that width.
 * Items that report themselves empty, such as hidden widgets, take neither room nor a gap.
 */
#include "main_flow_layout.h"

#include <algorithm>
#include <vector>

namespace orvane {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets they stand for; those belong to their parent
// widget.
FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// As each item can wrap to a row of its own, the widest and the tallest minimum are enough.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row of everything: the width a caller would need to avoid wrapping.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    // The first shown item adds no gap before it.
    width += item->sizeHint().width() + (shown++ ? horizontal_ : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

// Returns the height used, margins included; without apply no item is moved.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  struct Placed {
    QLayoutItem* item;
    QSize size;
  };
  std::vector<Placed> row;
  int y = area.y();
  int rowWidth = 0;
  int rowHeight = 0;
  auto flush = [&] {
    if (row.empty()) return;
    if (apply) {
      const int gaps = static_cast<int>(row.size()) - 1;
      const int spare = justified_ && gaps > 0 ? std::max(0, area.width() - rowWidth) : 0;
      int x = area.x();
      for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        const Placed& p = row[i];
        p.item->setGeometry(QRect(QPoint(x, y + (rowHeight - p.size.height()) / 2), p.size));
        // The spare width is shared out by differences of running totals, so rounding loses no
        // pixel: 10 px over three gaps gives 3, 3 and 4.
        x += p.size.width() + horizontal_ + (gaps > 0 ? spare * (i + 1) / gaps - spare * i / gaps : 0);
      }
    }
    y += rowHeight + vertical_;
    row.clear();
    rowWidth = 0;
    rowHeight = 0;
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize size = item->sizeHint();
    // An item wider than the area is narrowed to it, though not below its own minimum; its height
    // is then asked for at that width.
    size.setWidth(std::min(size.width(), std::max(area.width(), item->minimumSize().width())));
    if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
    const int needed = rowWidth + (row.empty() ? 0 : horizontal_) + size.width();
    // An empty row takes its item whatever the width, so an oversized item stands alone rather
    // than leaving a blank row before it.
    if (!row.empty() && needed > area.width()) flush();
    rowWidth += (row.empty() ? 0 : horizontal_) + size.width();
    rowHeight = std::max(rowHeight, size.height());
    row.push_back({item, size});
  }
  flush();
  // Each flush adds a gap below its row, so the last one comes off: two rows of 30 with a gap of 8
  // move y by 76 and give 68.
  const int content = y == area.y() ? 0 : y - vertical_ - area.y();
  const QMargins m = contentsMargins();
  return content + m.top() + m.bottom();
}

}  // namespace orvane
