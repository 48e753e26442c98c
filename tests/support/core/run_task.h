#pragma once
// Runs a task to completion on a nested event loop and hands back its value or rethrows its
// exception. (QCoro::waitFor never returns when the awaited task throws.)
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace orvane::test {

// The task was still pending when runTask gave up on it.
class TaskTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

template <typename T>
struct TaskOutcome {
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  std::exception_ptr error;
  bool done = false;
  QEventLoop* loop = nullptr;
};

// A free coroutine with its arguments by value: nothing it uses lives in a caller's frame.
template <typename T>
QCoro::Task<> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
  if (outcome->loop) outcome->loop->quit();
}

}  // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  auto driver = detail::driveTask(std::move(task), outcome);
  if (!outcome->done) {
    QEventLoop loop;
    outcome->loop = &loop;
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    outcome->loop = nullptr;
  }
  if (!outcome->done) throw TaskTimeout("The task did not finish in time");
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace orvane::test
