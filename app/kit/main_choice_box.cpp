/*
 * A combo box that lets its base class paint first, then lays a 20 px arrow on top, 10 px from the
 * right edge.
 */
#include "main_choice_box.h"

#include <QPainter>

#include "main_accessibility.h"
#include "main_icons.h"

namespace orvane {

ChoiceBox::ChoiceBox(QWidget* parent) : QComboBox(parent) { renewAccessible(this); }

void ChoiceBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter painter(this);
  const int size = 20;
  icon(IconName::arrowDown, ThemeColour::muted)
      .paint(&painter, QRect(width() - size - 10, (height() - size) / 2, size, size));
}

}  // namespace orvane
