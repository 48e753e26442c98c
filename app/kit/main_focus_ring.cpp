/*
 * Shows an outline over whichever scroll area has the focus, driven by one application-wide
 * connection to focus changes. An area gets its ring the first time it is focused and keeps it as
 * a hidden child afterwards. The ring is in no layout, so it watches its area's events to keep its
 * size and stay on top.
 */
#include "main_focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>

#include "main_theme.h"

namespace orvane {
namespace {
FocusRing* ringOf(QWidget* area, bool make) {
  // Direct children only, or the ring of a scroll area nested inside could be taken for this
  // one's.
  auto* ring = area->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly);
  return ring || !make ? ring : new FocusRing(area);
}
}  // namespace

FocusRing::FocusRing(QWidget* area) : QWidget(area) {
  setObjectName("focusRing");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  area->installEventFilter(this);
  hide();
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(activeTheme().brandText, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Children added later (scroll bars shown, the content) must stay beneath the ring.
    if (event->type() == QEvent::ChildAdded && isVisible()) raise();
  }
  return QWidget::eventFilter(watched, event);
}

void installFocusRings() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
    // The cast gives null for a null widget or another kind of control, so focus coming from or
    // going to nothing needs no case of its own. Losing focus never creates a ring.
    if (auto* area = qobject_cast<QScrollArea*>(old))
      if (FocusRing* ring = ringOf(area, false)) ring->hide();
    if (auto* area = qobject_cast<QScrollArea*>(now)) {
      FocusRing* ring = ringOf(area, true);
      // A new ring has missed the area's earlier resizes, so it is sized here before it shows.
      ring->setGeometry(area->rect());
      ring->show();
      ring->raise();
    }
  });
}

}  // namespace orvane
