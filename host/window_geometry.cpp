/*
 * Keeps a window's place between runs and refuses a saved place that the present screens can't
 * show. Saving writes two settings, and restoring reads them back, passing the rectangle and the
 * screens' available areas through a pure check before the window is touched.
 */
#include "window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace orvane {
namespace {
constexpr const char* geometryKey = "orvane.window.v1/geometry";
constexpr const char* maximisedKey = "orvane.window.v1/maximised";
// The strip along the top edge that must be on a screen, and how much of it.
constexpr int topStrip = 32;
constexpr int reachableWidth = 100;
constexpr int smallest = 200;
}  // namespace

std::optional<QRect> restorableGeometry(const QRect& saved, const QList<QRect>& screens) {
  if (!saved.isValid() || saved.width() < smallest || saved.height() < smallest) return std::nullopt;
  const QRect strip(saved.left(), saved.top(), saved.width(), topStrip);
  for (const QRect& screen : screens) {
    const QRect on = strip.intersected(screen);
    // A rectangle saved at left -1100, 1200 wide, still shows 100 pixels on a screen starting at 0
    // and passes; at -1101 it fails. At least 16 of the strip's 32 rows must show too.
    if (on.width() < std::min(reachableWidth, saved.width()) || on.height() < topStrip / 2) continue;
    QRect placed = saved;
    // Only the size shrinks; the top-left corner stays, so part of the window may still hang over
    // an edge.
    placed.setSize(saved.size().boundedTo(screen.size()));
    return placed;
  }
  return std::nullopt;
}

void saveWindowGeometry(const QWidget& window, QSettings& settings) {
  settings.setValue(geometryKey, window.normalGeometry());
  settings.setValue(maximisedKey, window.isMaximized());
}

bool restoreWindowGeometry(QWidget& window, QSettings& settings) {
  const QVariant saved = settings.value(geometryKey);
  // A missing key gives an invalid variant, which ends here.
  if (!saved.canConvert<QRect>()) return false;
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  const std::optional<QRect> placed = restorableGeometry(saved.toRect(), screens);
  if (!placed) return false;
  window.setGeometry(*placed);
  // Set after the geometry, so leaving the maximised state returns to the placed rectangle.
  if (settings.value(maximisedKey).toBool()) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  return true;
}

}  // namespace orvane
