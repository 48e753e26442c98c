#pragma once
// When the user last pressed a key, clicked or scrolled anywhere in the application, so that
// something that would take the keyboard can wait for a pause instead of coming up mid-word.
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <vector>

class QTimer;

namespace orvane {

namespace detail {
// One wait for a pause; lives apart from InputIdle, so that its end can be heard after InputIdle
// has gone.
class IdleWaiter : public QObject {
  Q_OBJECT
 public:
  std::chrono::milliseconds quiet{};
 signals:
  void reached();
};
}  // namespace detail

class InputIdle : public QObject {
  Q_OBJECT
 public:
  // Watches every widget of the application for as long as it lives.
  explicit InputIdle(QObject* parent = nullptr);
  ~InputIdle() override;

  // Completes once no input has come for quiet in a row (at once when it has been that long
  // already), or soon after this goes away. Timers only: no nested event loop.
  QCoro::Task<> idleFor(std::chrono::milliseconds quiet);
  std::chrono::milliseconds sinceInput() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Ends the waits whose pause has come and sets the timer for the next.
  void wake();

  QElapsedTimer lastInput_;
  QTimer* timer_ = nullptr;
  std::vector<detail::IdleWaiter*> waiters_;
};

}  // namespace orvane
