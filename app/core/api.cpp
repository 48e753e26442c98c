#include "api.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslError>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

#include "api_reply_wait.h"
#include "build_settings.h"
#include "main_event_trace.h"

namespace orvane {

struct ApiProgress {
  std::chrono::steady_clock::time_point last;
};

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

// A request in start-up marks: its path without the query, any project standing for all.
QString markName(const QString& path) {
  static const QRegularExpression project(QStringLiteral("/projects/[^/]+/"));
  return QString(path.section(QLatin1Char('?'), 0, 0)).replace(project, QStringLiteral("/projects/*/"));
}

// What one exchange with the server came to.
struct Exchange {
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QVariant status;
  QByteArray body;
  // The handshake failed only because none of the trusted certificates issued the server's.
  bool unvouched = false;
};

bool onlyUnvouched(const QList<QSslError>& errors) {
  if (errors.isEmpty()) return false;
  return std::all_of(errors.begin(), errors.end(), [](const QSslError& error) {
    switch (error.error()) {
      case QSslError::UnableToGetIssuerCertificate:
      case QSslError::UnableToGetLocalIssuerCertificate:
      case QSslError::UnableToVerifyFirstCertificate:
      case QSslError::SelfSignedCertificate:
      case QSslError::SelfSignedCertificateInChain:
      case QSslError::CertificateUntrusted:
        return true;
      default:
        return false;
    }
  });
}

// One exchange on client. After its first wait only its arguments are used: the Api that started it
// may be gone (its client deletes the reply).
QCoro::Task<Exchange> exchange(QNetworkAccessManager* client, QNetworkRequest request, std::optional<QByteArray> data,
                               milliseconds limit, qint64 bodyLimit, std::shared_ptr<ApiProgress> progress,
                               QDeadlineTimer cap) {
  QNetworkReply* sent = data ? client->post(request, *data) : client->get(request);

  // The body is taken out of the reply as it arrives and counted, so an endless or huge answer
  // is cut off at the limit instead of collecting in memory. Qt reads no further ahead than the
  // read buffer while a chunk waits to be taken.
  struct Received {
    QByteArray body;
    bool tooLarge = false;
    bool sent = false;
    QList<QSslError> sslErrors;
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
  // Only noted: nothing here ignores an error, so the handshake fails as Qt decides.
  QObject::connect(sent, &QNetworkReply::sslErrors, sent,
                   [received](const QList<QSslError>& errors) { received->sslErrors = errors; });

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
  // any case a few limits after the request was made.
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
  Exchange answer;
  answer.error = reply->error();
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  answer.body = std::exchange(received->body, {});
  answer.unvouched = answer.error == QNetworkReply::SslHandshakeFailedError && onlyUnvouched(received->sslErrors);
  co_return answer;
}

}  // namespace

ApiException::ApiException(qint64 statusCode)
    : std::runtime_error("Server request failed (" + std::to_string(statusCode) + ")"), statusCode(statusCode) {}

Api::Api(QString baseUrl, ApiOptions options, QObject* parent)
    : QObject(parent),
      base_(std::move(baseUrl)),
      options_(std::move(options)),
      client_(new QNetworkAccessManager(this)),
      progress_(std::make_shared<ApiProgress>()) {
  client_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Api::~Api() { close(); }

void Api::close() {
  token.reset();
  closed_ = true;
  prefetched_.reset();
  for (QNetworkAccessManager* client : {client_, trusting_}) {
    if (!client) continue;
    // In-flight requests end with a transport error; their coroutines resume from the event loop.
    const QList<QNetworkReply*> replies = client->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies) reply->abort();
    // Closing the connections stops the network thread and waits for it. A TLS handshake that ends
    // meanwhile reports to its reply on this thread and waits until that is taken, so with a reply
    // left the two would wait on each other until Qt gives up (5 s), and the thread would then run
    // on over freed memory. So the connections close once the last reply has gone: queued, as a
    // reply drops what was posted to it only at the very end of its destruction.
    if (replies.isEmpty()) {
      client->clearConnectionCache();
      continue;
    }
    auto left = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply* reply : replies)
      connect(reply, &QObject::destroyed, client, [left, client] {
        if (--*left == 0)
          QMetaObject::invokeMethod(client, &QNetworkAccessManager::clearConnectionCache, Qt::QueuedConnection);
      });
  }
}

const QSslConfiguration& Api::configuredTls() {
  if (!tls_) tls_ = trustingOnly(options_.extraCaCertificates.list());
  return *tls_;
}

QCoro::Task<bool> Api::trustSystemStore() {
  QPointer<Api> self(this);
  if (trusting_) co_return true;
  if (!systemLoad_) {
    std::function<QList<QSslCertificate>()> source = options_.systemCaCertificates;
    if (!source) source = [] { return systemCaStore(); };
    // Once for all the requests that wait.
    systemLoad_ = certificatesReadOnWorker(std::move(source));
  }
  QFuture<QList<QSslCertificate>> loaded = *systemLoad_;
  const QList<QSslCertificate> system = co_await loaded;
  if (!self || closed_) co_return false;
  if (!trusting_) {
    trustingTls_ = trustingAll(system, options_.extraCaCertificates.list());
    trusting_ = new QNetworkAccessManager(this);
    trusting_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  co_return true;
}

struct Api::Prefetch {
  QString path;
  std::optional<QString> token;
  std::optional<Json> answer;
  std::exception_ptr failure;
  QPromise<void> done;
};

void Api::prefetch(QString path) {
  if (closed_) return;
  auto prefetch = std::make_shared<Prefetch>();
  prefetch->path = std::move(path);
  prefetch->token = token;
  prefetch->done.start();
  prefetched_ = prefetch;
  runPrefetch(std::move(prefetch));
}

void Api::dropPrefetched() { prefetched_.reset(); }

QCoro::Task<> Api::prefetchArrival(milliseconds limit) {
  if (!prefetched_ || prefetched_->done.future().isFinished()) co_return;
  QFutureWatcher<void> watcher;
  auto arrived = qCoro(&watcher, &QFutureWatcherBase::finished, limit);
  watcher.setFuture(prefetched_->done.future());
  co_await std::move(arrived);
}

QCoro::Task<> Api::runPrefetch(std::shared_ptr<Prefetch> prefetch) {
  try {
    prefetch->answer = co_await send(prefetch->path, std::nullopt);
  } catch (...) {
    prefetch->failure = std::current_exception();
  }
  prefetch->done.finish();
}

QCoro::Task<std::optional<Json>> Api::request(QString path, std::optional<Json> data) {
  if (!data && prefetched_ && !closed_ && prefetched_->path == path && prefetched_->token == token) {
    // Taken once; after the wait nothing of the Api is used.
    std::shared_ptr<Prefetch> prefetch = std::exchange(prefetched_, nullptr);
    QFuture<void> done = prefetch->done.future();
    if (!done.isFinished()) co_await done;
    if (prefetch->failure) std::rethrow_exception(prefetch->failure);
    co_return std::move(prefetch->answer);
  }
  co_return co_await send(std::move(path), std::move(data));
}

QCoro::Task<std::optional<Json>> Api::send(QString path, std::optional<Json> data) {
  if (closed_) throw ApiTransportError("The client is closed");

  QNetworkRequest request(QUrl(base_ + path));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The session travels only in the bearer token; server cookies are neither kept nor sent.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setSslConfiguration(trusting_ ? *trustingTls_ : configuredTls());
  request.setRawHeader("Accept", "application/json");
  if (token) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  std::optional<QByteArray> body;
  if (data) {
    request.setRawHeader("Content-Type", "application/json");
    body = QByteArray::fromStdString(data->dump());
  }
  const QString marked = startupMarksOn() ? markName(path) : QString();
  if (!marked.isEmpty()) startupMark(QStringLiteral("asked ") + marked);

  const milliseconds limit = options_.limit;
  const bool mayRetry = mayNeedSystemStore();
  QPointer<Api> self(this);
  QDeadlineTimer cap(limit * queueLimits, Qt::PreciseTimer);
  Exchange answer =
      co_await exchange(trusting_ ? trusting_ : client_, request, body, limit, options_.bodyLimit, progress_, cap);
  if (answer.unvouched && mayRetry) {
    // The handshake ended before the request could be sent, so it goes once more, to the same
    // server and as strictly checked, with the system store trusted as well.
    if (!self || !co_await self->trustSystemStore()) throw ApiTransportError("The request was cancelled");
    request.setSslConfiguration(*self->trustingTls_);
    answer = co_await exchange(self->trusting_, request, body, limit, self->options_.bodyLimit, self->progress_, cap);
  }
  if (!marked.isEmpty()) startupMark(QStringLiteral("answered ") + marked);

  const QNetworkReply::NetworkError error = answer.error;
  const QVariant& status = answer.status;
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
  if (answer.body.isEmpty()) co_return std::nullopt;

  std::optional<Json> decoded =
      readJson(std::string_view(answer.body.constData(), static_cast<size_t>(answer.body.size())));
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
    if (file.open(QIODevice::ReadOnly)) options.extraCaCertificates = CaCertificates::fromPem(file.readAll());
  }
  return options;
}

}  // namespace orvane
