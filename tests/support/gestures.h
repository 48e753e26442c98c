#pragma once
// Mouse gestures sent straight to a widget, as the window system would deliver them.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace orvane::test {

inline void sendMouse(QWidget* target, QEvent::Type type, QPoint local) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, target->mapToGlobal(QPointF(local)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Presses near the top of the target, drags down by `distance` in steps and lets go.
inline void pull(QWidget* target, int distance) {
  const QPoint start(target->width() / 2, 4);
  sendMouse(target, QEvent::MouseButtonPress, start);
  for (int y = 10; y < distance; y += 10) sendMouse(target, QEvent::MouseMove, start + QPoint(0, y));
  sendMouse(target, QEvent::MouseMove, start + QPoint(0, distance));
  sendMouse(target, QEvent::MouseButtonRelease, start + QPoint(0, distance));
}

}  // namespace orvane::test
