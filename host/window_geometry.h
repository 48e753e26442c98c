#pragma once
// The main window's size and position, kept in the preferences from one run to the next.
#include <QList>
#include <QRect>
#include <optional>

class QSettings;
class QWidget;

namespace orvane {

// Where a window saved at `saved` goes on the screens there are now (their available areas):
// back to the same place when enough of its top edge, where it is taken to be moved, lies on
// one of them, no larger than that screen; none when it would lie off every screen.
std::optional<QRect> restorableGeometry(const QRect& saved, const QList<QRect>& screens);

// Saves the window's normal (not maximised) geometry and whether it is maximised.
void saveWindowGeometry(const QWidget& window, QSettings& settings);
// Applies what was saved when it suits the screens there are now; false when nothing was
// applied and the window keeps the geometry it has.
bool restoreWindowGeometry(QWidget& window, QSettings& settings);

}  // namespace orvane
