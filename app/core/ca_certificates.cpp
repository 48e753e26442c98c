/*
 * Holds a certificate list behind shared state that is filled at most once, either directly from a
 * list or from PEM text on the first read.
 */
#include "ca_certificates.h"

#include <mutex>

namespace orvane {

struct CaCertificates::State {
  std::once_flag parsed;
  QByteArray pem;
  QList<QSslCertificate> certificates;
};

CaCertificates::CaCertificates(QList<QSslCertificate> certificates) : state_(std::make_shared<State>()) {
  state_->certificates = std::move(certificates);
  // Spends the flag, so list() skips its parsing step and returns these certificates as they are.
  std::call_once(state_->parsed, [] {});
}

CaCertificates::CaCertificates(std::initializer_list<QSslCertificate> certificates)
    : CaCertificates(QList<QSslCertificate>(certificates)) {}

CaCertificates CaCertificates::fromPem(QByteArray pem) {
  CaCertificates result;
  result.state_ = std::make_shared<State>();
  result.state_->pem = std::move(pem);
  return result;
}

const QList<QSslCertificate>& CaCertificates::list() const {
  static const QList<QSslCertificate> none;
  // Default-made objects have no state and share this one empty list.
  if (!state_) return none;
  std::call_once(state_->parsed, [state = state_.get()] {
    if (!state->pem.isEmpty()) state->certificates = QSslCertificate::fromData(state->pem, QSsl::Pem);
    state->pem.clear();
  });
  return state_->certificates;
}

}  // namespace orvane
