#pragma once
// Logo decoding off the interface thread. The threads are a small pool of their own, so a slow
// logo ties up at most these and never the interface or Qt's global pool.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <type_traits>

namespace orvane {

QThreadPool& logoWorkers();

// Runs work on a logo worker. The future always gets one result: a default-made one when work
// throws. Work runs on another thread, so it owns what it captures (Qt's implicitly shared
// values are fine to copy).
template <class Work>
QFuture<std::invoke_result_t<Work&>> onLogoWorker(Work work) {
  using Result = std::invoke_result_t<Work&>;
  auto promise = std::make_shared<QPromise<Result>>();
  QFuture<Result> future = promise->future();
  promise->start();
  logoWorkers().start([promise, work = std::move(work)]() mutable {
    try {
      promise->addResult(work());
    } catch (...) {
      promise->addResult(Result{});
    }
    promise->finish();
  });
  return future;
}

}  // namespace orvane
