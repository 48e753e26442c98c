/*
 * Lets coroutines wait until the user has been quiet for a given time. An event filter on the
 * application notes the time of the last input, and one single-shot timer serves all waits. wake()
 * ends the waits that are due and sets the timer for the nearest of the rest.
 */
#include "main_input_idle.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QTimer>
#include <algorithm>

namespace orvane {

InputIdle::InputIdle(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  // Construction counts as input, so sinceInput() has a start to measure from.
  lastInput_.start();
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &InputIdle::wake);
  QCoreApplication::instance()->installEventFilter(this);
}

InputIdle::~InputIdle() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  // Heard on a later turn: whoever waits may itself be half destroyed right now.
  for (detail::IdleWaiter* waiter : waiters_)
    QMetaObject::invokeMethod(waiter, &detail::IdleWaiter::reached, Qt::QueuedConnection);
}

std::chrono::milliseconds InputIdle::sinceInput() const { return std::chrono::milliseconds(lastInput_.elapsed()); }

bool InputIdle::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
      // The timer is left alone and wake() corrects it: with a 1000 ms wait and a key at 600, it
      // fires at 1000, finds 400 and starts again for 600.
      lastInput_.restart();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void InputIdle::wake() {
  const std::chrono::milliseconds since = sinceInput();
  std::vector<detail::IdleWaiter*> reached;
  std::chrono::milliseconds next = std::chrono::milliseconds::max();
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    if (since >= (*it)->quiet) {
      reached.push_back(*it);
      it = waiters_.erase(it);
    } else {
      // Input since the wait began has moved its end on.
      next = std::min(next, (*it)->quiet - since);
      ++it;
    }
  }
  if (!waiters_.empty()) timer_->start(next);
  // Sent after the loop, because a resumed coroutine may call idleFor() and change waiters_.
  for (detail::IdleWaiter* waiter : reached) emit waiter->reached();
}

QCoro::Task<> InputIdle::idleFor(std::chrono::milliseconds quiet) {
  if (sinceInput() >= quiet) co_return;
  auto* waiter = new detail::IdleWaiter;
  waiter->quiet = quiet;
  waiters_.push_back(waiter);
  wake();
  // From here only the waiter is used, as InputIdle may be gone on resuming.
  co_await qCoro(waiter, &detail::IdleWaiter::reached);
  // Resumed from inside the waiter's own signal.
  waiter->deleteLater();
}

}  // namespace orvane
