#pragma once
// CA certificates that are parsed when a connection first needs them: parsing loads the TLS
// backend, which is too slow to sit between the start and the first frame.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <initializer_list>
#include <memory>

namespace orvane {

class CaCertificates {
 public:
  CaCertificates() = default;
  CaCertificates(QList<QSslCertificate> certificates);
  CaCertificates(std::initializer_list<QSslCertificate> certificates);
  // PEM text, parsed on first use; none usable in it is the same as none given.
  static CaCertificates fromPem(QByteArray pem);

  // Parses on the first call, from any thread; later calls and copies share the result.
  const QList<QSslCertificate>& list() const;
  bool isEmpty() const { return list().isEmpty(); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orvane
