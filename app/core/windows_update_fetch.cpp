#include "windows_update_fetch.h"

#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>

#include "api_reply_wait.h"
#include "windows_update_offer.h"

namespace orvane {
namespace {

// The system store, read once: a store that cannot be read trusts only the extra certificates.
QFuture<QList<QSslCertificate>> systemStoreRead() {
  static const QFuture<QList<QSslCertificate>> read = certificatesReadOnWorker([] { return systemCaStore(); });
  return read;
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
  if (extraCaCertificates.isEmpty()) {
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
  } else {
    QFuture<QList<QSslCertificate>> system = systemStoreRead();
    const QList<QSslCertificate> systemCas = co_await system;
    request.setSslConfiguration(trustingAll(systemCas, extraCaCertificates));
  }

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
    co_await ReplyWait(reply, ReplyWait::sent | ReplyWait::headers | ReplyWait::data | ReplyWait::finished,
                       remaining(deadline));
  }

  if (!statusKnown()) throw UpdateTransferError("The download did not complete");
  if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
    throw UpdateException(updateMessages::downloadFailed);
  if (reply->error() != QNetworkReply::NoError) throw UpdateTransferError("The download did not complete");
  takeAvailable();
  co_return body;
}

}  // namespace orvane
