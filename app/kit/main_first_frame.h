#pragma once
// Work that must wait until the user can see the window, such as reporting that a start has
// come up: a window that is merely created, or still hidden, proves nothing.
#include <QWidget>
#include <functional>

namespace orvane {

// Runs `callback` once, on the event-loop turn after the first paint of `window` (or of a widget
// in it) while the window is shown. Paints of a hidden window (a grab) do not count. Nothing runs
// when the window is destroyed first.
void afterFirstFrame(QWidget* window, std::function<void()> callback);

}  // namespace orvane
