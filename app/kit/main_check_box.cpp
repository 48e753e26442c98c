/*
 * Paints a check box by hand in one of three forms: a box with its label, a list row with a second
 * line, or a switch. row(), worked out from the look and the detail, picks the size policy, the
 * size hints and the drawing branch, so setting a detail changes the layout as well as the
 * picture. Checked, focus and enabled states are read from the base class at each paint, with no
 * copy kept here.
 */
#include "main_check_box.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "main_theme.h"

namespace orvane {

namespace {
// How strongly a disabled box or switch is drawn.
constexpr double disabledOpacity = 0.45;
}  // namespace

CheckBox::CheckBox(const QString& text, Look look, QWidget* parent) : QCheckBox(text, parent), look_(look) {
  setCursor(Qt::PointingHandCursor);
  // The row look shows a ground under the pointer.
  setAttribute(Qt::WA_Hover);
}

void CheckBox::setDetail(const QString& detail) {
  detail_ = detail;
  setAccessibleDescription(detail);
  // Chosen after detail_ is stored, because row() reads it: an emptied detail turns the row back
  // into a plain box with its preferred width.
  setSizePolicy(row() ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

QSize CheckBox::sizeHint() const {
  if (row()) return {320, 60};
  // The label's rectangle ends 64 px before the right edge (see paintToggle), so 80 leaves 16 px
  // more than the text needs.
  if (look_ == Look::toggle) return {fontMetrics().horizontalAdvance(text()) + 80, 44};
  // paintBox starts the label at 38 and ends it 4 px before the edge, so 48 leaves 6 px to spare.
  return {fontMetrics().horizontalAdvance(text()) + 48, 36};
}

// A row may shrink below its hint since its texts are elided; the other looks draw their label
// whole.
QSize CheckBox::minimumSizeHint() const { return row() ? QSize(120, 60) : sizeHint(); }

void CheckBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (look_ == Look::toggle)
    paintToggle(p);
  else
    paintBox(p);
}

void CheckBox::paintBox(QPainter& p) {
  const Theme& theme = activeTheme();
  const bool asRow = row();
  // The 2 px pen is centred on the outline, so the inset of 1 keeps the focus ring inside the
  // widget.
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double ring = asRow ? 10 : 8;
  if (asRow && underMouse() && isEnabled()) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.containers[1]);
    p.drawRoundedRect(area, ring, ring);
  }
  if (hasFocus()) {
    p.setPen(QPen(theme.brandText, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(area, ring, ring);
  }
  // Set after the ground and the ring, so it fades just what follows: box, tick and texts.
  if (!isEnabled()) p.setOpacity(disabledOpacity);

  // A row's box is larger and further in, in line with the rows' two lines of text.
  const double size = asRow ? 20 : 18;
  const QRectF box(asRow ? 16 : 10, (height() - size) / 2.0, size, size);
  const double corner = asRow ? 4 : 3;
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.brand);
    p.drawRoundedRect(box, corner, corner);
    // The tick in proportion to the box.
    QPainterPath tick;
    // In a 20 px box the tick runs from (5, 10.5) through (8.5, 14) to (15, 6.5).
    tick.moveTo(box.left() + size * 0.25, box.top() + size * 0.525);
    tick.lineTo(box.left() + size * 0.425, box.top() + size * 0.7);
    tick.lineTo(box.left() + size * 0.75, box.top() + size * 0.325);
    p.setPen(QPen(theme.onBrand, size * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    p.setPen(QPen(theme.muted, 2));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen, so the empty box has the same outer size as the filled one and does
    // not jump when toggled.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), corner - 1, corner - 1);
  }

  // Label start: 16 + 20 + 16 = 52 in a row, 10 + 18 + 10 = 38 otherwise.
  const int left = static_cast<int>(box.right()) + (asRow ? 16 : 10);
  if (!asRow) {
    p.setPen(theme.onSurface);
    p.setFont(font());
    p.drawText(QRectF(left, 0, width() - left - 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    return;
  }
  // Held at zero or more, so a very narrow row never asks for a negative width.
  const int textWidth = std::max(0, width() - left - 16);
  QFont titleFont = font();
  titleFont.setPixelSize(15);
  titleFont.setWeight(QFont::DemiBold);
  QFont detailFont = font();
  detailFont.setPixelSize(13);
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics detailMetrics(detailFont);
  const int total = titleMetrics.height() + 2 + detailMetrics.height();
  const int top = (height() - total) / 2;
  p.setFont(titleFont);
  p.setPen(theme.onSurface);
  p.drawText(QRect(left, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
  p.setFont(detailFont);
  p.setPen(theme.muted);
  p.drawText(QRect(left, top + titleMetrics.height() + 2, textWidth, detailMetrics.height()),
             Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail_, Qt::ElideRight, textWidth));
}

void CheckBox::paintToggle(QPainter& p) {
  const Theme& theme = activeTheme();
  // The track ends 6 px before the right edge, which leaves room for the ring: 4 px out plus half
  // its pen.
  const QRectF track(width() - 54, (height() - 28) / 2.0, 48, 28);
  if (hasFocus()) {
    p.setPen(QPen(theme.brandText, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-4, -4, 4, 4), 18, 18);
  }
  if (!isEnabled()) p.setOpacity(disabledOpacity);
  p.setPen(theme.onSurface);
  p.setFont(font());
  // The track starts 54 px from the right edge, so the label stops 10 px before it.
  p.drawText(rect().adjusted(0, 0, -64, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  const bool on = isChecked();
  p.setPen(on ? Qt::NoPen : QPen(theme.muted, 2));
  p.setBrush(on ? theme.brand : theme.containers[2]);
  p.drawRoundedRect(on ? track : track.adjusted(1, 1, -1, -1), 14, 14);
  const double diameter = on ? 20 : 14;
  // 14 is half the track's height, which centres the knob in the rounded end: a margin of 4 px
  // around it when on, 7 px when off.
  const QPointF centre(on ? track.right() - 14 : track.left() + 14, track.center().y());
  p.setPen(Qt::NoPen);
  p.setBrush(on ? theme.onBrand : theme.muted);
  p.drawEllipse(centre, diameter / 2, diameter / 2);
}

}  // namespace orvane
