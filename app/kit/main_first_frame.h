#pragma once
// Work that must wait until the user can see the window, such as reporting that a start has
// come up: a window that is merely created, or still hidden, proves nothing.
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

namespace orvane {

// Runs `callback` once, on the event-loop turn after the first paint of `window` (or of a widget
// in it) while the window is shown. Paints of a hidden window (a grab) do not count. Nothing runs
// when the window is destroyed first.
void afterFirstFrame(QWidget* window, std::function<void()> callback);

// What must not delay the first frame of a window waits on this; made before the window shows.
// A child of the window: a wait still open when the window goes never ends.
class FirstFrameGate : public QObject {
  Q_OBJECT
 public:
  explicit FirstFrameGate(QWidget* window);
  bool passed() const { return passed_; }
  // Ends on the event-loop turn after the window's first frame, or at once when that is past.
  QCoro::Task<> wait();

 signals:
  void opened();

 private:
  bool passed_ = false;
};

}  // namespace orvane
