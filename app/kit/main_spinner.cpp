/*
 * Shows loading as a turning arc or a pull as a still partial ring, chosen by the sign of
 * progress_. Below zero the timer advances angle_ and asks for repaints; from zero up it stays
 * stopped and paintEvent() sizes the arc from progress_ alone.
 */
#include "main_spinner.h"

#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "main_accessibility.h"
#include "main_theme.h"

namespace orvane {

Spinner::Spinner(int diameter, double lineWidth, QWidget* parent)
    : QWidget(parent), diameter_(diameter), lineWidth_(lineWidth) {
  setFixedSize(diameter, diameter);
  setAccessibleRole(this, QAccessible::ProgressBar);
  setAccessibleBusy(this, true);
  setAccessibleName("Loading");
  timer_.setInterval(16);
  timer_.setObjectName("spinner");
  connect(&timer_, &QTimer::timeout, this, [this] {
    const QWindow* shown = window()->windowHandle();
    if (!shown || !shown->isExposed() || visibleRegion().isEmpty()) {
      timer_.stop();
      return;
    }
    // Six degrees every 16 ms make a full turn in 60 ticks, about 0.96 s.
    angle_ = (angle_ + 6) % 360;
    update();
  });
}

void Spinner::setLoading(const QString& what) {
  setAccessibleName(what.isEmpty() ? QStringLiteral("Loading") : QStringLiteral("Loading ") + what);
}

void Spinner::setProgress(double progress) {
  progress_ = progress;
  if (progress_ < 0 && isVisible()) timer_.start();
  if (progress_ >= 0) timer_.stop();
  update();
}

void Spinner::showEvent(QShowEvent*) {
  if (progress_ < 0) timer_.start();
}

void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  if (progress_ < 0 && !timer_.isActive()) timer_.start();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half the pen falls outside the ring, so a width of 4 needs an inset of 3: 2 for the stroke, 1
  // for antialiasing.
  const double inset = lineWidth_ / 2 + 1;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  painter.setPen(QPen(activeTheme().brand, lineWidth_, Qt::SolidLine, Qt::RoundCap));
  if (progress_ >= 0) {
    // Arcs count in sixteenths of a degree, anticlockwise from three o'clock: this starts at the
    // top and runs clockwise, 150 degrees at 0.5.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::clamp(progress_, 0.0, 1.0) * 300 * 16));
  } else {
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
  }
}

}  // namespace orvane
