#pragma once
// The bounded download of the self-update: one GET, no redirects, a size limit enforced while the
// body arrives and time limits on every wait.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QUrl>
#include <chrono>
#include <stdexcept>

namespace orvane {

// The download did not complete: connection, TLS, a body cut short, a time limit passed.
class UpdateTransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The defaults are the documented values; tests shorten them.
struct FetchLimits {
  // From the start until the request has gone out (connecting included).
  std::chrono::milliseconds connect{std::chrono::seconds(30)};
  // From then until the answer's status and headers are in.
  std::chrono::milliseconds response{std::chrono::seconds(40)};
  // The longest pause between two pieces of the body.
  std::chrono::milliseconds chunk{std::chrono::seconds(40)};
  // The most the body grows by at once: memory stays within the limit plus this.
  qint64 chunkBytes = 256 * 1024;
};

// The body of a 200 answer to a GET of address, at most limit bytes. A status other than 200 or a
// declared length over the limit fails with updateMessages::downloadFailed, a body that grows past
// the limit with updateMessages::tooLarge (UpdateException); a network
// failure or a time limit with UpdateTransferError. Its own client, closed at the end whatever
// happened. The arguments must outlive the call.
QCoro::Task<QByteArray> fetchBounded(const QUrl& address, qint64 limit, const FetchLimits& limits,
                                     const QList<QSslCertificate>& extraCaCertificates);

}  // namespace orvane
