#include "api.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

#include "api_reply_wait.h"
#include "build_settings.h"

namespace orvane {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How many limits a request may wait in all before it is sent.
constexpr int queueLimits = 4;

bool hasStatus(const QNetworkReply* reply) {
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Errors that leave no trustworthy status: the exchange itself broke (connection, TLS, abort,
// a body cut short). Errors Qt derives from the status code are left to the status.
bool brokeExchange(QNetworkReply::NetworkError error) {
  using E = QNetworkReply;
  return (error >= E::ConnectionRefusedError && error <= E::UnknownNetworkError) ||
         (error >= E::ProxyConnectionRefusedError && error <= E::ProxyTimeoutError) || error == E::UnknownProxyError ||
         error == E::ProtocolUnknownError || error == E::ProtocolFailure;
}

// The exchange never reached a server: the network or the host is not there.
bool unreachable(QNetworkReply::NetworkError error) {
  using E = QNetworkReply;
  return error == E::ConnectionRefusedError || error == E::HostNotFoundError ||
         error == E::TemporaryNetworkFailureError || error == E::NetworkSessionFailedError;
}

// Names the failure without the URL or any header, so nothing secret reaches the text.
std::string describe(QNetworkReply::NetworkError error) {
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
  return std::string("Could not complete the request (") + (name ? name : "UnknownNetworkError") + ")";
}

}  // namespace

ApiException::ApiException(qint64 statusCode)
    : std::runtime_error("Server request failed (" + std::to_string(statusCode) + ")"), statusCode(statusCode) {}

Api::Api(QString baseUrl, ApiOptions options, QObject* parent)
    : QObject(parent),
      base_(std::move(baseUrl)),
      options_(std::move(options)),
      client_(new QNetworkAccessManager(this)),
      progress_(std::make_shared<Progress>()) {
  client_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Api::~Api() { close(); }

void Api::close() {
  token.reset();
  closed_ = true;
  if (!client_) return;
  // In-flight requests end with a transport error; their coroutines resume from the event loop.
  const QList<QNetworkReply*> replies = client_->findChildren<QNetworkReply*>();
  for (QNetworkReply* reply : replies) reply->abort();
  // Closing the connections stops the network thread and waits for it. A TLS handshake that ends
  // meanwhile reports to its reply on this thread and waits until that is taken, so with a reply
  // left the two would wait on each other until Qt gives up (5 s), and the thread would then run
  // on over freed memory. So the connections close once the last reply has gone: queued, as a
  // reply drops what was posted to it only at the very end of its destruction.
  if (replies.isEmpty()) {
    client_->clearConnectionCache();
    return;
  }
  auto left = std::make_shared<qsizetype>(replies.size());
  for (QNetworkReply* reply : replies)
    connect(reply, &QObject::destroyed, client_, [left, client = client_] {
      if (--*left == 0)
        QMetaObject::invokeMethod(client, &QNetworkAccessManager::clearConnectionCache, Qt::QueuedConnection);
    });
}

QCoro::Task<std::optional<Json>> Api::request(QString path, std::optional<Json> data) {
  if (closed_) throw ApiTransportError("The client is closed");

  QNetworkRequest request(QUrl(base_ + path));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The session travels only in the bearer token; server cookies are neither kept nor sent.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  if (!tls_) tls_ = trustWith(options_.extraCaCertificates);
  request.setSslConfiguration(*tls_);
  request.setRawHeader("Accept", "application/json");
  if (token) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());

  QNetworkReply* sent = nullptr;
  if (data) {
    request.setRawHeader("Content-Type", "application/json");
    sent = client_->post(request, QByteArray::fromStdString(data->dump()));
  } else {
    sent = client_->get(request);
  }
  const milliseconds limit = options_.limit;
  const qint64 bodyLimit = options_.bodyLimit;

  // The body is taken out of the reply as it arrives and counted, so an endless or huge answer
  // is cut off at the limit instead of collecting in memory. Qt reads no further ahead than the
  // read buffer while a chunk waits to be taken.
  struct Received {
    QByteArray body;
    bool tooLarge = false;
    bool sent = false;
  };
  auto received = std::make_shared<Received>();
  sent->setReadBufferSize(std::min<qint64>(bodyLimit + 1, qint64(1) << 20));
  auto take = [received, bodyLimit](QNetworkReply* from) {
    if (received->tooLarge) return;
    while (from->bytesAvailable() > 0) {
      const QByteArray chunk = from->read(std::min<qint64>(from->bytesAvailable(), bodyLimit + 1));
      if (chunk.isEmpty()) break;
      if (received->body.size() + chunk.size() > bodyLimit) {
        received->tooLarge = true;
        received->body.clear();
        from->abort();
        return;
      }
      received->body.append(chunk);
    }
  };
  std::shared_ptr<Progress> progress = progress_;
  const Clock::time_point made = Clock::now();
  QObject::connect(sent, &QIODevice::readyRead, sent, [sent, take, progress] {
    progress->last = Clock::now();
    take(sent);
  });
  // Noted as it happens: it may come before the wait for it begins.
  QObject::connect(sent, &QNetworkReply::requestSent, sent, [received, progress] {
    received->sent = true;
    progress->last = Clock::now();
  });
  QObject::connect(sent, &QNetworkReply::finished, sent, [progress] { progress->last = Clock::now(); });
  QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, [sent, received, bodyLimit, progress] {
    progress->last = Clock::now();
    const QVariant declared = sent->header(QNetworkRequest::ContentLengthHeader);
    if (!received->tooLarge && declared.isValid() && declared.toLongLong() > bodyLimit) {
      received->tooLarge = true;
      sent->abort();
    }
  });

  // From here on the Api may be destroyed at every wait (its client deletes the reply), so only
  // locals are used, and the Api itself through its guard.
  QPointer<Api> self(this);
  QPointer<QNetworkReply> reply(sent);
  auto release = qScopeGuard([&reply] {
    if (reply) reply->deleteLater();
  });
  auto timedOut = [&reply] {
    reply->abort();
    return ApiTransportError("The server did not answer in time");
  };

  // The limit is for the answer to start once the request is sent. Until then it waits for one of
  // the host's connections (Qt holds the rest back, newest first), which is no failure of the
  // server's while the client's other exchanges move on; only a whole limit without any of them
  // moving (a server that stalls every connection, its TLS handshake among it) ends it, and in
  // any case a few limits after it was made.
  QDeadlineTimer cap(limit * queueLimits, Qt::PreciseTimer);
  while (reply && !reply->isFinished() && !hasStatus(reply) && !received->sent) {
    const auto quietEnd = std::max(progress->last, made) + limit;
    const auto now = Clock::now();
    if (cap.hasExpired() || now >= quietEnd) throw timedOut();
    co_await ReplyWait(reply, ReplyWait::finished | ReplyWait::headers | ReplyWait::sent,
                       std::min(remaining(cap), std::chrono::ceil<milliseconds>(quietEnd - now)));
  }
  QDeadlineTimer deadline(limit, Qt::PreciseTimer);
  while (reply && !reply->isFinished() && !hasStatus(reply)) {
    if (deadline.hasExpired()) throw timedOut();
    co_await ReplyWait(reply, ReplyWait::finished | ReplyWait::headers, remaining(deadline));
  }
  if (reply && !reply->isFinished()) {
    deadline = QDeadlineTimer(limit, Qt::PreciseTimer);
    while (reply && !reply->isFinished()) {
      if (deadline.hasExpired()) throw timedOut();
      co_await ReplyWait(reply, ReplyWait::finished, remaining(deadline));
    }
  }
  if (!reply) throw ApiTransportError("The request was cancelled");
  take(reply);
  if (received->tooLarge) throw ApiTransportError("The server's answer is too large");

  const QNetworkReply::NetworkError error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (self && !self->closed_) {
    if (status.isValid())
      self->setReachable(true);
    else if (unreachable(error))
      self->setReachable(false);
  }
  if (brokeExchange(error) || !status.isValid()) throw ApiTransportError(describe(error));
  const qint64 statusCode = status.toLongLong();
  if (statusCode < 200 || statusCode >= 300) throw ApiException(statusCode);
  // A success whose body Qt could not take (a compressed body over Qt's decompression limit
  // among them) has lost its answer: never an empty success.
  if (error != QNetworkReply::NoError) throw ApiTransportError(describe(error));
  const QByteArray body = std::exchange(received->body, {});
  if (body.isEmpty()) co_return std::nullopt;

  std::optional<Json> decoded = readJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
  if (!decoded) throw ApiFormatError("The server's answer is not valid JSON, or is nested too deeply or too large");
  if (!decoded->is_object()) throw ApiFormatError("The server's answer is not a JSON object");
  co_return decoded;
}

void Api::setReachable(bool reachable) {
  if (reachable == reachable_) return;
  reachable_ = reachable;
  emit reachabilityChanged(reachable);
}

QString pathSegment(const QString& id) {
  if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
    throw std::invalid_argument("Not a path segment");
  return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

const Json& listIn(const Json& answer, const char* key) {
  const auto it = answer.is_object() ? answer.find(key) : answer.end();
  if (it == answer.end() || !it->is_array()) throw ApiFormatError(std::string("The answer holds no ") + key);
  return *it;
}

std::vector<SharedJson> recordsIn(const Json& answer, const char* key) {
  std::vector<SharedJson> records;
  for (const Json& record : listIn(answer, key)) records.push_back(std::make_shared<Json>(record));
  return records;
}

ApiOptions defaultApiOptions() {
  ApiOptions options;
  options.limit = std::chrono::seconds(25);
  const QString caFile = QString::fromUtf8(settings::extraCaFile);
  if (!caFile.isEmpty()) {
    QFile file(caFile);
    if (file.open(QIODevice::ReadOnly))
      options.extraCaCertificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
  }
  return options;
}

}  // namespace orvane
