/*
 * Turns reply signals and a timeout into one queued wake-up of a waiting coroutine, and builds the
 * TLS configurations that requests run with. A wait reports nothing about what ended it, so its
 * caller must check the reply and its deadline again. Certificate lists are read on a pool thread
 * and handed back through a future, then merged into a configuration.
 */
#include "api_reply_wait.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>

namespace orvane {

void ReplyWait::await_suspend(std::coroutine_handle<> handle) {
  state_->handle = handle;
  scope_ = std::make_unique<QObject>();
  // Held weakly, so a wake-up still queued when the wait is destroyed finds no state and resumes
  // nothing.
  std::weak_ptr<State> weak = state_;
  auto wake = [weak] {
    auto state = weak.lock();
    if (!state || state->woken) return;
    // Several events can fire before the loop runs, such as finished and then the timeout; only
    // the first may queue a resume, as resuming twice would be undefined.
    state->woken = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
          if (auto state = weak.lock()) state->handle.resume();
        },
        Qt::QueuedConnection);
  };
  QObject* scope = scope_.get();
  if (wake_ & sent) QObject::connect(reply_, &QNetworkReply::requestSent, scope, wake);
  if (wake_ & headers) QObject::connect(reply_, &QNetworkReply::metaDataChanged, scope, wake);
  if (wake_ & data) QObject::connect(reply_, &QIODevice::readyRead, scope, wake);
  if (wake_ & finished) QObject::connect(reply_, &QNetworkReply::finished, scope, wake);
  QObject::connect(reply_, &QObject::destroyed, scope, wake);
  auto* timer = new QTimer(scope);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, scope, wake);
  timer->start(limit_);
}

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
  using std::chrono::milliseconds;
  // Rounded up: 0.4 ms left gives 1 ms, where 0 would make a caller's loop spin until the deadline
  // expires.
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline.remainingTimeAsDuration()));
}

const QList<QSslCertificate>& systemCaStore() {
  static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
  return certificates;
}

QSslConfiguration trustingOnly(const QList<QSslCertificate>& extra) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // An empty list must not be set, as it would leave no authority trusted.
  if (!extra.isEmpty()) tls.setCaCertificates(extra);
  return tls;
}

QSslConfiguration trustingAll(const QList<QSslCertificate>& system, const QList<QSslCertificate>& extra) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  // Setting the list turns off Qt's on-demand loading of the system store: it is in the list.
  QList<QSslCertificate> cas = tls.caCertificates();
  QSet<QSslCertificate> known(cas.begin(), cas.end());
  for (const auto& list : {system, extra}) {
    for (const auto& certificate : list) {
      if (!known.contains(certificate)) {
        known.insert(certificate);
        cas.append(certificate);
      }
    }
  }
  tls.setCaCertificates(cas);
  return tls;
}

QFuture<QList<QSslCertificate>> certificatesReadOnWorker(std::function<QList<QSslCertificate>()> source) {
  auto promise = std::make_shared<QPromise<QList<QSslCertificate>>>();
  QFuture<QList<QSslCertificate>> read = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, source = std::move(source)] {
    try {
      promise->addResult(source());
    } catch (...) {
      // Exactly one list is added on either path, so whoever awaits the future finds a result.
      promise->addResult(QList<QSslCertificate>{});
    }
    promise->finish();
  });
  return read;
}

}  // namespace orvane
