#include "main_first_frame.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QPointer>

namespace orvane {

namespace {

// A child of the window, so it goes with it.
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(QWidget* window, std::function<void()> callback)
      : QObject(window), window_(window), callback_(std::move(callback)) {
    // Paint events go only to the widgets that need drawing: a window covered by an opaque
    // child is not painted itself. So the paints of the whole application are watched until
    // one lands in this window.
    QCoreApplication::instance()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_ && watched->isWidgetType() && window_ && window_->isVisible()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget == window_ || window_->isAncestorOf(widget)) {
        seen_ = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // Queued: by then the frame has been painted in full and handed to the screen.
        QMetaObject::invokeMethod(this, &FirstFrameWatch::fire, Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  void fire() {
    std::function<void()> callback = std::move(callback_);
    deleteLater();
    if (callback) callback();
  }

  QPointer<QWidget> window_;
  std::function<void()> callback_;
  bool seen_ = false;
};

}  // namespace

void afterFirstFrame(QWidget* window, std::function<void()> callback) {
  if (window && QCoreApplication::instance()) new FirstFrameWatch(window, std::move(callback));
}

FirstFrameGate::FirstFrameGate(QWidget* window) : QObject(window) {
  afterFirstFrame(window, [self = QPointer<FirstFrameGate>(this)] {
    if (!self) return;
    self->passed_ = true;
    emit self->opened();
  });
}

QCoro::Task<> FirstFrameGate::wait() {
  if (passed_) co_return;
  co_await qCoro(this, &FirstFrameGate::opened);
}

}  // namespace orvane
