#pragma once
// The one client through which the application talks to its API server.
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api_errors.h"
#include "api_json.h"
#include "ca_certificates.h"

class QNetworkAccessManager;

namespace orvane {

// When any exchange of a client last moved (sent, answered, received).
struct ApiProgress;

struct ApiOptions {
  // Each of the two waits (response start, then the whole body) is a total, not an idle time.
  std::chrono::milliseconds limit{std::chrono::seconds(25)};
  // Trusted in addition to the system store (dev and test builds only). The client first trusts
  // exactly these, and takes the system store in only for a server whose certificate none of them
  // issued: reading the whole store is slow, and the local server needs none of it.
  CaCertificates extraCaCertificates;
  // Where that system store comes from, called on a worker thread; unset, the system's own.
  std::function<QList<QSslCertificate>()> systemCaCertificates = {};
  // The largest answer body taken, counted after decompression; a longer one (declared or
  // arriving) is a transport failure. Generous for this API.
  qint64 bodyLimit = 16 * 1024 * 1024;
};

class Api : public QObject {
  Q_OBJECT
 public:
  // baseUrl: the HTTPS origin, no path, no trailing slash.
  explicit Api(QString baseUrl, ApiOptions options = {}, QObject* parent = nullptr);
  ~Api() override;

  // GET without data, POST with it (an empty object is still a POST).
  // Returns the decoded object, or none for an empty body.
  QCoro::Task<std::optional<Json>> request(QString path, std::optional<Json> data = std::nullopt);

  // Sends a GET of path now, ahead of the screen that will ask for it: the next request() of that
  // path without data, while the token is still the one it went with, takes its answer (or its
  // failure) instead of asking again. One at a time; dropPrefetched() lets it go unused.
  void prefetch(QString path);
  void dropPrefetched();
  // Ends when the prefetched answer is in, at the latest after limit; at once without one.
  QCoro::Task<> prefetchArrival(std::chrono::milliseconds limit);

  // Clears the token and closes the client; no request is made afterwards.
  void close();

  // Read when a request is built, so a change affects only later requests.
  std::optional<QString> token;
  // Set by the workspace; pages offer Login-As only while it is set. The name is the one the
  // question shows; the server is told only the organisation and the id.
  std::function<QCoro::Task<>(QString organisation, QString userId, QString displayName)> loginAs;

  const QString& baseUrl() const { return base_; }
  // False since a request found no way to the server (no network, the host unknown, the
  // connection refused), until a request gets an answer of any status. A server that is slow
  // to answer is reachable: its time-outs change nothing.
  bool reachable() const { return reachable_; }

 signals:
  void reachabilityChanged(bool reachable);

 private:
  void setReachable(bool reachable);
  QCoro::Task<std::optional<Json>> send(QString path, std::optional<Json> data);
  struct Prefetch;
  QCoro::Task<> runPrefetch(std::shared_ptr<Prefetch> prefetch);
  // Whether a server that no extra CA certificate vouches for may still be one the system store
  // trusts; the request is then made again with that store.
  bool mayNeedSystemStore() const { return !options_.extraCaCertificates.isEmpty() && !trusting_; }
  QCoro::Task<bool> trustSystemStore();
  const QSslConfiguration& configuredTls();

  QString base_;
  ApiOptions options_;
  // Built on the first request: the TLS backend then loads after the window shows, not while it
  // is built. With extra CA certificates, only those.
  std::optional<QSslConfiguration> tls_;
  QNetworkAccessManager* client_ = nullptr;
  // The system store with the extra certificates, once a server needed it. Qt keeps the TLS
  // configuration of a host's first connection for all that follow, so it gets a client of its
  // own, which every later request then uses.
  QNetworkAccessManager* trusting_ = nullptr;
  std::optional<QSslConfiguration> trustingTls_;
  std::optional<QFuture<QList<QSslCertificate>>> systemLoad_;
  bool closed_ = false;
  std::shared_ptr<Prefetch> prefetched_;
  std::shared_ptr<ApiProgress> progress_;
  bool reachable_ = true;
};

// A record's identifier as one request path segment: reserved characters are percent-encoded, so
// an identifier can never reach another path or add a query. "", "." and ".." would name another
// path however they are encoded (Qt resolves dot segments), so they throw std::invalid_argument.
QString pathSegment(const QString& id);

// The array under key in an answer; ApiFormatError when the answer holds none.
const Json& listIn(const Json& answer, const char* key);
// The records of that array, each shared by the screens that show it.
std::vector<SharedJson> recordsIn(const Json& answer, const char* key);

// The options of the client built into this program: configured origin and, in dev and test
// builds, the one extra CA certificate.
ApiOptions defaultApiOptions();

}  // namespace orvane
