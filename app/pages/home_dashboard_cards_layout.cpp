/*
 * Places cards in rows of equally wide columns and works out the height a given width needs.
 * arrange() does both, so the reported height and the positions set come from the same arithmetic;
 * heightForWidth() keeps its last result until invalidate() drops it. The layout owns its items,
 * and takeAt() hands one over to the caller.
 */
#include "home_dashboard_cards_layout.h"

#include <QLabel>
#include <algorithm>
#include <vector>

#include "main_widgets.h"

namespace orvane {

QLabel* boldLabel(const QString& value, int pixelSize, QWidget* parent) {
  auto* label = makeLabel(value, {}, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPixelSize(pixelSize);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

int CardsLayout::columnsFor(int width, int cards) {
  const int columns = width >= 1000 ? 3 : width >= 650 ? 2 : 1;
  return std::min(columns, std::max(0, cards));
}

int CardsLayout::cardWidth(int width, int columns) {
  if (columns <= 0) return width;
  // Integer division drops the remainder: 1000 wide in 3 columns gives (1000 - 32) / 3 = 322,
  // leaving 2 pixels free at the right.
  return std::max(0, (width - gap * (columns - 1)) / columns);
}

CardsLayout::CardsLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

CardsLayout::~CardsLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void CardsLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* CardsLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* CardsLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int CardsLayout::heightForWidth(int width) const {
  if (width != cachedWidth_) {
    cachedHeight_ = arrange(QRect(0, 0, width, 0), false);
    cachedWidth_ = width;
  }
  return cachedHeight_;
}

void CardsLayout::invalidate() {
  // Marks the cached height as stale; without this a changed card would keep the old height at the
  // same width.
  cachedWidth_ = -1;
  QLayout::invalidate();
}

QSize CardsLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), m.top() + m.bottom()};
}

QSize CardsLayout::sizeHint() const {
  int width = 0;
  for (QLayoutItem* item : items_) width = std::max(width, item->sizeHint().width());
  return {width, heightForWidth(width)};
}

void CardsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int CardsLayout::arrange(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  std::vector<QLayoutItem*> shown;
  // Empty items, such as hidden widgets, take no cell, so the cards after them move up.
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) shown.push_back(item);
  const int columns = columnsFor(area.width(), static_cast<int>(shown.size()));
  const int width = cardWidth(area.width(), columns);
  int y = area.y();
  // The step is never 0 here: columns is 0 only when shown is empty, and then the loop does not
  // run.
  for (std::size_t start = 0; start < shown.size(); start += columns) {
    const std::size_t end = std::min(shown.size(), start + columns);
    int height = 0;
    for (std::size_t i = start; i < end; ++i) {
      QLayoutItem* item = shown[i];
      const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
      height = std::max({height, h, item->minimumSize().height()});
    }
    if (apply) {
      for (std::size_t i = start; i < end; ++i)
        shown[i]->setGeometry(QRect(area.x() + static_cast<int>(i - start) * (width + gap), y, width, height));
    }
    // No gap follows the last row: rows of 100 and 120 add up to 236.
    y += height + (end < shown.size() ? gap : 0);
  }
  return y - area.y() + m.top() + m.bottom();
}

}  // namespace orvane
