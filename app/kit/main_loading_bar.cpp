/*
 * Draws sweeping progress bars that share one timer. A paint starts the timer, each tick asks the
 * bars in view for a new paint, and a tick that finds none in view stops it. The constructor and
 * destructor keep the list of living bars, so a tick meets no deleted one.
 */
#include "main_loading_bar.h"

#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <vector>

#include "main_accessibility.h"
#include "main_theme.h"

namespace orvane {

namespace {
bool seen(const LoadingBar* bar) {
  if (!bar->isVisible()) return false;
  const QWindow* window = bar->window()->windowHandle();
  // An empty visible region means the bar is scrolled out of view or clipped away.
  return window && window->isExposed() && !bar->visibleRegion().isEmpty();
}

// The bars alive and the one timer that moves them.
struct LoadingBars {
  std::vector<LoadingBar*> bars;
  QTimer timer;
  LoadingBars() {
    timer.setObjectName("loadingBars");
    timer.setInterval(33);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      bool any = false;
      for (LoadingBar* bar : bars)
        if (seen(bar)) {
          bar->update();
          any = true;
        }
      if (!any) timer.stop();
    });
  }
};
LoadingBars& loadingBars() {
  static LoadingBars* all = new LoadingBars;  // outlives every widget; never destroyed
  return *all;
}
}  // namespace

LoadingBar::LoadingBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleRole(this, QAccessible::ProgressBar);
  setAccessibleBusy(this, true);
  setAccessibleName("Loading");
  loadingBars().bars.push_back(this);
}

void LoadingBar::setLoading(const QString& what) {
  setAccessibleName(what.isEmpty() ? QStringLiteral("Loading") : QStringLiteral("Loading ") + what);
}

LoadingBar::~LoadingBar() {
  auto& all = loadingBars();
  std::erase(all.bars, this);
  if (all.bars.empty()) all.timer.stop();
}

bool LoadingBar::animating() { return loadingBars().timer.isActive(); }

void LoadingBar::hideEvent(QHideEvent*) {
  auto& all = loadingBars();
  if (!all.timer.isActive()) return;
  // Visibility alone is asked here; a bar that is visible but out of view is left to the next
  // tick.
  for (const LoadingBar* bar : all.bars)
    if (bar != this && bar->isVisible()) return;
  all.timer.stop();
}

void LoadingBar::paintEvent(QPaintEvent*) {
  auto& all = loadingBars();
  if (!all.timer.isActive()) all.timer.start();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = activeTheme();
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.containers[2]);
  painter.drawRoundedRect(rect(), 2, 2);
  // A segment a third of the width sweeping across once every 1.2 s.
  const double phase = (QDateTime::currentMSecsSinceEpoch() % 1200) / 1200.0;
  const double segment = width() / 3.0;
  // The segment starts just outside the left edge and ends just outside the right, so the restart
  // does not show. At width 120 it is 40 wide: x is -40 at phase 0, 40 at 0.5 and nears 120.
  const double x = -segment + phase * (width() + segment);
  painter.setBrush(theme.brand);
  painter.setClipRect(rect());
  painter.drawRoundedRect(QRectF(x, 0, segment, height()), 2, 2);
}

}  // namespace orvane
