/*
 * Draws the application's icons from vector paths, with no image files. Both kinds of icon go
 * through paintIcon, which scales the grid to the target area and sets the pen before draw picks
 * the shape. Icons made with a colour function or a theme role keep an engine that paints afresh
 * each time and so follow colour changes; icons made with a fixed colour are rendered once into
 * pixmaps. IconLabel shows either kind by painting the icon itself.
 */
#include "main_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <utility>

namespace orvane {
namespace {
// Paths on a 24-unit grid, stroked with round caps like the rounded icon family.
void draw(QPainter& p, IconName name) {
  // Line icons collect their strokes here and share the single drawPath at the end; the filled
  // icons draw themselves and return early.
  QPainterPath path;
  switch (name) {
    case IconName::logout:
      path.moveTo(10, 4);
      path.lineTo(6, 4);
      // The control point is the sharp corner itself, so the curve rounds it off between (6, 4)
      // and (4, 6).
      path.quadTo(4, 4, 4, 6);
      path.lineTo(4, 18);
      path.quadTo(4, 20, 6, 20);
      path.lineTo(10, 20);
      path.moveTo(10, 12);
      path.lineTo(20, 12);
      path.moveTo(16, 8);
      path.lineTo(20, 12);
      path.lineTo(16, 16);
      break;
    case IconName::arrowDown:
      path.moveTo(7, 10);
      path.lineTo(12, 15);
      path.lineTo(17, 10);
      break;
    case IconName::bell:
    case IconName::bellPlus:
      path.moveTo(6, 17);
      path.lineTo(6, 11);
      path.cubicTo(6, 7.5, 8.5, 5, 12, 5);
      path.cubicTo(15.5, 5, 18, 7.5, 18, 11);
      path.lineTo(18, 17);
      path.moveTo(4.5, 17);
      path.lineTo(19.5, 17);
      path.moveTo(10, 20);
      path.lineTo(14, 20);
      // Both bells share the outline above; this one adds a plus inside it.
      if (name == IconName::bellPlus) {
        path.moveTo(12, 9);
        path.lineTo(12, 14);
        path.moveTo(9.5, 11.5);
        path.lineTo(14.5, 11.5);
      }
      break;
    case IconName::business:
      // The two blocks touch at x = 12 and share that wall. With no brush set, only their outlines
      // appear.
      path.addRect(4, 8, 8, 12);
      path.addRect(12, 4, 8, 16);
      path.moveTo(7, 12);
      path.lineTo(9, 12);
      path.moveTo(7, 16);
      path.lineTo(9, 16);
      path.moveTo(15, 8);
      path.lineTo(17, 8);
      path.moveTo(15, 12);
      path.lineTo(17, 12);
      path.moveTo(15, 16);
      path.lineTo(17, 16);
      break;
    case IconName::refresh:
      // Three quarters of a circle, the arrow head at its open end.
      path.arcMoveTo(5, 5, 14, 14, 60);
      // Angles count counter-clockwise from three o'clock: the arc runs from 60 to 350 degrees and
      // leaves the gap at the upper right for the arrow head.
      path.arcTo(5, 5, 14, 14, 60, 290);
      path.moveTo(18.5, 3.5);
      path.lineTo(18.5, 7.5);
      path.lineTo(14.5, 7.5);
      break;
    case IconName::add:
      path.moveTo(12, 5);
      path.lineTo(12, 19);
      path.moveTo(5, 12);
      path.lineTo(19, 12);
      break;
    case IconName::chevronRight:
      path.moveTo(10, 6);
      path.lineTo(16, 12);
      path.lineTo(10, 18);
      break;
    case IconName::arrowUp:
      path.moveTo(7, 14);
      path.lineTo(12, 9);
      path.lineTo(17, 14);
      break;
    case IconName::arrowBack:
      path.moveTo(20, 12);
      path.lineTo(4.5, 12);
      path.moveTo(10.5, 6);
      path.lineTo(4.5, 12);
      path.lineTo(10.5, 18);
      break;
    case IconName::openInNew:
      path.moveTo(11, 5);
      path.lineTo(6, 5);
      path.quadTo(5, 5, 5, 6);
      path.lineTo(5, 18);
      path.quadTo(5, 19, 6, 19);
      path.lineTo(18, 19);
      path.quadTo(19, 19, 19, 18);
      path.lineTo(19, 13);
      path.moveTo(14, 5);
      path.lineTo(19, 5);
      path.lineTo(19, 10);
      path.moveTo(19, 5);
      path.lineTo(11, 13);
      break;
    case IconName::monitorHeart:
      path.addRoundedRect(3, 5, 18, 14, 2, 2);
      path.moveTo(3, 12);
      path.lineTo(8, 12);
      path.lineTo(10, 9);
      path.lineTo(13, 15.5);
      path.lineTo(15, 12);
      path.lineTo(21, 12);
      break;
    case IconName::edit:
      path.moveTo(4, 20);
      path.lineTo(4, 16);
      path.lineTo(15, 5);
      path.lineTo(19, 9);
      path.lineTo(8, 20);
      // Closing joins the last point back to (4, 20); the next moveTo starts a separate stroke
      // across the pencil.
      path.closeSubpath();
      path.moveTo(12.5, 7.5);
      path.lineTo(16.5, 11.5);
      break;
    case IconName::upload:
      // An arrow rising out of a tray.
      path.moveTo(12, 15);
      path.lineTo(12, 4);
      path.moveTo(7.5, 8.5);
      path.lineTo(12, 4);
      path.lineTo(16.5, 8.5);
      path.moveTo(4, 15);
      path.lineTo(4, 18);
      path.quadTo(4, 20, 6, 20);
      path.lineTo(18, 20);
      path.quadTo(20, 20, 20, 18);
      path.lineTo(20, 15);
      break;
    case IconName::search:
      path.addEllipse(QPointF(10.5, 10.5), 6, 6);
      path.moveTo(15, 15);
      path.lineTo(20, 20);
      break;
    case IconName::close:
      path.moveTo(6.5, 6.5);
      path.lineTo(17.5, 17.5);
      path.moveTo(17.5, 6.5);
      path.lineTo(6.5, 17.5);
      break;
    case IconName::bellActive:
      // The bell with a ring of sound on either side.
      path.moveTo(7, 17);
      path.lineTo(7, 11.5);
      path.cubicTo(7, 8.3, 9.2, 6, 12, 6);
      path.cubicTo(14.8, 6, 17, 8.3, 17, 11.5);
      path.lineTo(17, 17);
      path.moveTo(5.5, 17);
      path.lineTo(18.5, 17);
      path.moveTo(10, 20);
      path.lineTo(14, 20);
      path.moveTo(4.5, 4.5);
      path.quadTo(2.5, 7, 2.5, 10.5);
      path.moveTo(19.5, 4.5);
      path.quadTo(21.5, 7, 21.5, 10.5);
      break;
    case IconName::warningOutline:
      path.moveTo(12, 3.5);
      path.lineTo(21.5, 20);
      path.lineTo(2.5, 20);
      path.closeSubpath();
      path.moveTo(12, 9.5);
      path.lineTo(12, 13.5);
      path.moveTo(12, 16.8);
      // A line of almost no length: its round caps make it a dot as wide as the pen.
      path.lineTo(12, 16.81);
      break;
    case IconName::errorOutline:
      path.addEllipse(QPointF(12, 12), 9, 9);
      path.moveTo(12, 7.5);
      path.lineTo(12, 12.5);
      path.moveTo(12, 16);
      path.lineTo(12, 16.01);
      break;
    case IconName::checkCircle:
    case IconName::warning:
    case IconName::cancel: {
      // These icons are a solid shape with a mark cut out of it, so they need two paths and two
      // passes.
      QPainterPath shape;
      if (name == IconName::warning) {
        shape.moveTo(12, 3);
        shape.lineTo(22, 20.5);
        shape.lineTo(2, 20.5);
        shape.closeSubpath();
      } else {
        shape.addEllipse(QPointF(12, 12), 10, 10);
      }
      // The icon colour arrives only through the pen that paintIcon set, so it is read before the
      // pen is replaced.
      QPen outline = p.pen();
      p.setBrush(outline.color());
      // The outline rounds the triangle's corners and adds 0.75 units around the shape: the circle
      // reaches 10.75 from the centre, still inside the grid's 12.
      p.setPen(QPen(outline.color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(shape);
      QPainterPath mark;
      if (name == IconName::checkCircle) {
        mark.moveTo(7.5, 12.5);
        mark.lineTo(10.5, 15.5);
        mark.lineTo(16.5, 9.5);
      } else if (name == IconName::cancel) {
        mark.moveTo(8.5, 8.5);
        mark.lineTo(15.5, 15.5);
        mark.moveTo(15.5, 8.5);
        mark.lineTo(8.5, 15.5);
      } else {
        mark.moveTo(12, 9);
        mark.lineTo(12, 13.5);
        mark.moveTo(12, 17);
        mark.lineTo(12, 17.01);
      }
      // The mark shows what lies behind the icon, like the filled icon family.
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.setBrush(Qt::NoBrush);
      // Clearing ignores the pen's colour; only the area the stroke covers counts. The target
      // needs an alpha channel for the mark to become transparent.
      p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(mark);
      // The shared path is still empty here. The clear mode, pen and brush left on the painter are
      // undone by the restore in paintIcon.
      return;
    }
  }
  p.drawPath(path);
}
// Maps the 24-unit grid onto area, stroke width included: at 48 pixels the 2-unit pen is 4 pixels
// wide. An area that is not square stretches the icon. The save and restore pair keeps the changes
// made in draw, above all the clear mode, from reaching the caller's later painting.
void paintIcon(QPainter& p, IconName name, const QRectF& area, const QColor& colour) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(area.topLeft());
  p.scale(area.width() / 24.0, area.height() / 24.0);
  p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  draw(p, name);
  p.restore();
}

// Resolves the colour on every paint; nothing is cached, so there is no stale picture to replace.
class LineIconEngine : public QIconEngine {
 public:
  LineIconEngine(IconName name, std::function<QColor()> colour) : name_(name), colour_(std::move(colour)) {}

  // Through a picture of its own: the filled icons clear their mark, which must not clear what
  // lies beneath on the target.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // The picture is made in device pixels so that it stays sharp: a 20 by 20 rect at ratio 1.5
    // gets a 30 by 30 picture. A painter without a device counts as ratio 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap picture = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    picture.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, picture);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QPixmap picture(size);
    // A new pixmap has undefined content, so it must be filled before strokes that cover only part
    // of it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintIcon(painter, name_, QRectF(QPointF(0, 0), QSizeF(size)), colourFor(mode));
    return picture;
  }

  // The copy shares no state with this engine but calls the same colour function, so it follows
  // colour changes too.
  QIconEngine* clone() const override { return new LineIconEngine(name_, colour_); }
  QString key() const override { return QStringLiteral("orvane.line"); }

 private:
  QColor colourFor(QIcon::Mode mode) const {
    // An engine without a colour function draws in black.
    QColor colour = colour_ ? colour_() : QColor(Qt::black);
    // Multiplied, not set, so a translucent colour fades in proportion: alpha 0.5 becomes 0.19.
    if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.38);
    return colour;
  }

  IconName name_;
  std::function<QColor()> colour_;
};
}  // namespace

// QIcon takes ownership of the engine.
QIcon icon(IconName name, std::function<QColor()> colour) { return QIcon(new LineIconEngine(name, std::move(colour))); }

QIcon icon(IconName name, ThemeColour role) {
  // Captures the role, not its present colour: after a theme change a repaint is enough, and the
  // icon need not be made again.
  return icon(name, [role] { return activeTheme().colour(role); });
}

// The colour is fixed at this call, so a caller that wants another one has to make a new icon.
QIcon icon(IconName name, const QColor& colour, int size) {
  QIcon result;
  // One picture for normal and one for double density: size 28 gives 28 and 56 pixels, and the
  // ratio set below makes both count as 28 wide.
  for (int scale : {1, 2}) {
    QPixmap pixmap(size * scale, size * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintIcon(p, name, QRectF(0, 0, size * scale, size * scale), colour);
    // Painting has to end before the pixmap is changed further and copied into the icon.
    p.end();
    pixmap.setDevicePixelRatio(scale);
    result.addPixmap(pixmap);
  }
  return result;
}

// The icon is kept as such and not handed to QLabel as a pixmap, so an icon with a live colour
// resolves it at each paint.
IconLabel::IconLabel(QIcon icon, int size, QWidget* parent) : QLabel(parent), icon_(std::move(icon)), size_(size) {
  setFixedSize(size, size);
}

void IconLabel::setIcon(QIcon icon) {
  icon_ = std::move(icon);
  update();
}

void IconLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  // The smallest of the three keeps the icon square and inside the contents: a size of 24 with
  // margins of 4 all round leaves 16.
  const int side = std::min({size_, area.width(), area.height()});
  icon_.paint(&painter, QRect(area.center() - QPoint(side / 2, side / 2), QSize(side, side)), Qt::AlignCenter,
              isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

}  // namespace orvane
