/*
 * Covers a window with a snapshot of itself and fades that out. The constructor takes and shows
 * the picture at full opacity, where it stays until start() runs the animation. Each fade deletes
 * itself, so it must be created with new.
 */
#include "main_theme_fade.h"

#include <QEvent>
#include <QPainter>

namespace orvane {

ThemeFade::ThemeFade(QWidget* window, std::chrono::milliseconds duration) : QWidget(window) {
  setObjectName("themeFade");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  // What the user sees now, an earlier fade still under way included; that fade then goes.
  picture_ = window->grab();
  // The new fade is already a child of the window, so the search finds it too.
  for (ThemeFade* earlier : window->findChildren<ThemeFade*>(Qt::FindDirectChildrenOnly))
    if (earlier != this) delete earlier;
  setGeometry(window->rect());
  show();
  raise();
  window->installEventFilter(this);
  animation_.setStartValue(1.0);
  animation_.setEndValue(0.0);
  animation_.setDuration(static_cast<int>(duration.count()));
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    opacity_ = value.toDouble();
    update();
  });
  connect(&animation_, &QVariantAnimation::finished, this, &QObject::deleteLater);
}

void ThemeFade::start() { animation_.start(); }

void ThemeFade::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(opacity_);
  painter.drawPixmap(0, 0, picture_);
}

bool ThemeFade::eventFilter(QObject* watched, QEvent* event) {
  // Deletion is deferred because this object is still handling the event.
  if (watched == parent() && event->type() == QEvent::Resize) deleteLater();
  return QWidget::eventFilter(watched, event);
}

}  // namespace orvane
