/*
 * Draws icons from vector paths, so size and colour can vary without new artwork. icon() prepares
 * a transparent pixmap, a scaled painter and a pen, and draw() adds the strokes in 24-unit
 * coordinates without knowing the final size.
 */
#include "main_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvane {
namespace {
// Paths on a 24-unit grid, stroked with round caps like the rounded icon family.
void draw(QPainter& p, IconName name) {
  QPainterPath path;
  switch (name) {
    case IconName::logout:
      path.moveTo(10, 4);
      path.lineTo(6, 4);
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
      // The plus is centred on (12, 11.5), inside the bell outline that both names share.
      if (name == IconName::bellPlus) {
        path.moveTo(12, 9);
        path.lineTo(12, 14);
        path.moveTo(9.5, 11.5);
        path.lineTo(14.5, 11.5);
      }
      break;
    case IconName::business:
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
  }
  p.drawPath(path);
}
}  // namespace

QIcon icon(IconName name, const QColor& colour, int size) {
  QIcon result;
  // One pixmap serves ordinary screens and one double density: size 20 gives 20 and 40 pixels,
  // where the 2-unit pen becomes about 1.7 and 3.3 pixels wide.
  for (int scale : {1, 2}) {
    QPixmap pixmap(size * scale, size * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size * scale / 24.0, size * scale / 24.0);
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p, name);
    // The painter must let go of the pixmap before it is changed and added to the icon. The ratio
    // is set after drawing, as a painter opened on a pixmap of ratio 2 would scale by 2 once more.
    p.end();
    pixmap.setDevicePixelRatio(scale);
    result.addPixmap(pixmap);
  }
  return result;
}

}  // namespace orvane
