#pragma once
// Waiting on a network reply from a coroutine, and the TLS trust every client of the program
// uses: shared by the API client and the bounded download.
#include <QDeadlineTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

class QNetworkReply;

namespace orvane {

// Suspends until one of the chosen events happens to the reply, the reply is destroyed, or
// `limit` passes. Always resumed from the event loop, never from inside the reply's signal: a
// reply aborted by its owner's destructor emits `finished` in the middle of that teardown, and
// the resumed code must not run there. The connections end with the wait, so a destroyed
// coroutine is never resumed.
class ReplyWait {
 public:
  enum Wake : unsigned {
    finished = 1,
    headers = 2,  // metaDataChanged
    data = 4,     // readyRead
    sent = 8,     // requestSent
  };

  ReplyWait(QNetworkReply* reply, unsigned wake, std::chrono::milliseconds limit)
      : reply_(reply), wake_(wake), limit_(limit) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle);
  void await_resume() const noexcept {}

 private:
  struct State {
    std::coroutine_handle<> handle;
    bool woken = false;
  };
  QNetworkReply* reply_;
  unsigned wake_;
  std::chrono::milliseconds limit_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  // Owns the connections and the timer.
  std::unique_ptr<QObject> scope_;
};

// What is left of a deadline, never negative.
std::chrono::milliseconds remaining(const QDeadlineTimer& deadline);

// The default TLS configuration trusting exactly `extra`; with none, the system store as Qt loads
// it (on demand, for the issuer a server names).
QSslConfiguration trustingOnly(const QList<QSslCertificate>& extra);
// The default TLS configuration trusting both lists.
QSslConfiguration trustingAll(const QList<QSslCertificate>& system, const QList<QSslCertificate>& extra);
// The system's CA certificates, read once per process: every file of the store, slow enough to
// show on a request. Safe from any thread.
const QList<QSslCertificate>& systemCaStore();
// Runs source on a worker thread, as reading a whole store takes long enough to hold up the
// interface; a source that fails gives no certificates.
QFuture<QList<QSslCertificate>> certificatesReadOnWorker(std::function<QList<QSslCertificate>()> source);

}  // namespace orvane
