#include "windows_update_fetch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>
#include <coroutine>
#include <memory>

#include "windows_update_offer.h"

namespace orvane {

namespace {

using std::chrono::milliseconds;

// Suspends until anything happens to the reply (request sent, headers, data, end, destruction)
// or the time is up. Resumed from the event loop, never from inside the reply's signal, and the
// connections end with the wait, so a destroyed coroutine is never resumed.
class ReplyEvent {
 public:
  ReplyEvent(QNetworkReply* reply, milliseconds limit) : reply_(reply), limit_(limit) {}

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> handle) {
    state_->handle = handle;
    scope_ = std::make_unique<QObject>();
    std::weak_ptr<State> weak = state_;
    auto wake = [weak] {
      auto state = weak.lock();
      if (!state || state->woken) return;
      state->woken = true;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak] {
            if (auto state = weak.lock()) state->handle.resume();
          },
          Qt::QueuedConnection);
    };
    QObject::connect(reply_, &QNetworkReply::requestSent, scope_.get(), wake);
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, scope_.get(), wake);
    QObject::connect(reply_, &QIODevice::readyRead, scope_.get(), wake);
    QObject::connect(reply_, &QNetworkReply::finished, scope_.get(), wake);
    QObject::connect(reply_, &QObject::destroyed, scope_.get(), wake);
    auto* timer = new QTimer(scope_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, scope_.get(), wake);
    timer->start(limit_);
  }

  void await_resume() const noexcept {}

 private:
  struct State {
    std::coroutine_handle<> handle;
    bool woken = false;
  };
  QNetworkReply* reply_;
  milliseconds limit_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::unique_ptr<QObject> scope_;
};

milliseconds remaining(const QDeadlineTimer& deadline) {
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline.remainingTimeAsDuration()));
}

// Read once: loading the system store takes long enough to show on every download.
const QList<QSslCertificate>& systemCaCertificates() {
  static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
  return certificates;
}

QSslConfiguration trustWith(const QList<QSslCertificate>& extra) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  if (extra.isEmpty()) return tls;
  // Setting the list turns off Qt's on-demand loading of the system store: add it explicitly.
  QList<QSslCertificate> cas = tls.caCertificates();
  QSet<QSslCertificate> known(cas.begin(), cas.end());
  for (const auto& list : {systemCaCertificates(), extra}) {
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

}  // namespace

QCoro::Task<QByteArray> fetchBounded(const QUrl& address, qint64 limit, const FetchLimits& limits,
                                     const QList<QSslCertificate>& extraCaCertificates) {
  // A client of its own: when it goes at the end of this call, whatever the outcome, it takes
  // every connection with it.
  QNetworkAccessManager client;
  client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // Flow control by the read buffer below is that of HTTP/1.1.
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // The bytes counted are the bytes sent: no transparent decompression.
  request.setRawHeader("Accept-Encoding", "identity");
  request.setSslConfiguration(trustWith(extraCaCertificates));

  QPointer<QNetworkReply> reply(client.get(request));
  // Qt stops reading from the connection while this much is waiting, so an endless body never
  // collects anywhere but in `body`, and there only up to the limit.
  reply->setReadBufferSize(limits.chunkBytes);

  // requestSent comes once, maybe while no wait listens: remember it on the reply.
  QObject::connect(reply, &QNetworkReply::requestSent, reply,
                   [r = reply.data()] { r->setProperty("orvaneSent", true); });

  enum class Phase { sending, waiting, receiving } phase = Phase::sending;
  QDeadlineTimer deadline(limits.connect, Qt::PreciseTimer);
  QByteArray body;
  auto takeAvailable = [&] {
    while (reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(std::min<qint64>(reply->bytesAvailable(), limits.chunkBytes));
      if (chunk.isEmpty()) break;
      if (body.size() + chunk.size() > limit) throw UpdateException(updateMessages::tooLarge);
      body.append(chunk);
    }
  };
  auto statusKnown = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid(); };

  for (;;) {
    if (!reply) throw UpdateTransferError("The download was cancelled");
    if (phase == Phase::sending && (reply->property("orvaneSent").toBool() || statusKnown())) {
      phase = Phase::waiting;
      deadline = QDeadlineTimer(limits.response, Qt::PreciseTimer);
    }
    if (phase != Phase::receiving && statusKnown()) {
      if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        throw UpdateException(updateMessages::downloadFailed);
      const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
      if (declared.isValid() && declared.toLongLong() > limit) throw UpdateException(updateMessages::downloadFailed);
      // All the room up front (the declared length, else the limit): growing the buffer would
      // copy it, holding the body twice at that moment. Room not written to is address space,
      // not memory.
      const qint64 expected = declared.isValid() && declared.toLongLong() > 0 ? declared.toLongLong() : limit;
      body.reserve(static_cast<qsizetype>(std::min(limit, expected)));
      phase = Phase::receiving;
      deadline = QDeadlineTimer(limits.chunk, Qt::PreciseTimer);
    }
    if (phase == Phase::receiving && reply->bytesAvailable() > 0) {
      takeAvailable();
      deadline = QDeadlineTimer(limits.chunk, Qt::PreciseTimer);
      continue;
    }
    if (reply->isFinished()) break;
    if (deadline.hasExpired()) {
      reply->abort();
      throw UpdateTransferError("The download server did not answer in time");
    }
    co_await ReplyEvent(reply, remaining(deadline));
  }

  if (!statusKnown()) throw UpdateTransferError("The download did not complete");
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
    throw UpdateException(updateMessages::downloadFailed);
  if (reply->error() != QNetworkReply::NoError) throw UpdateTransferError("The download did not complete");
  takeAvailable();
  co_return body;
}

}  // namespace orvane
