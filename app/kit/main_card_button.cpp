/*
 * Turns a left click or a key press on a frame into one clicked signal, with the press position
 * kept until the release to tell a click from a drag.
 */
#include "main_card_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace orvane {

CardButton::CardButton(QWidget* parent) : QFrame(parent) { setProperty("card", true); }

void CardButton::setClickable(bool clickable) {
  clickable_ = clickable;
  setProperty("clickable", clickable);
  setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void CardButton::mousePressEvent(QMouseEvent* event) {
  if (!clickable_ || event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
  pressed_ = true;
  pressedAt_ = event->position().toPoint();
  // Accepting keeps the press from going on to the parent widget.
  event->accept();
}

void CardButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!clickable_ || event->button() != Qt::LeftButton || !pressed_) return QFrame::mouseReleaseEvent(event);
  pressed_ = false;
  event->accept();
  // A press that travelled (a pull to refresh, a drag) is no click.
  const QPoint at = event->position().toPoint();
  // With a drag distance of 10, a release 6 to the right and 4 below the press is no click: 6 + 4
  // is not under 10.
  if (rect().contains(at) && (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) emit clicked();
}

void CardButton::keyPressEvent(QKeyEvent* event) {
  if (clickable_ &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    emit clicked();
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace orvane
