#pragma once
// The system credential vault. Unavailable, locked or denied is an error, never "no entry".
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane {

class VaultError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The vault is locked and the user dismissed its unlock prompt: the entry is still there, only out
// of reach until the vault is unlocked.
class VaultLocked : public VaultError {
 public:
  using VaultError::VaultError;
};

class Vault {
 public:
  virtual ~Vault() = default;
  // None when there is no entry; VaultLocked when its unlock was dismissed, VaultError when the
  // vault cannot be read.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  // No error when there is no entry.
  virtual QCoro::Task<> remove(QString key) = 0;
};

// The platform's vault (Secret Service on Linux).
std::shared_ptr<Vault> systemVault();
// Loads the libraries the platform's vault reads through, so the first read does not; safe to
// call from any thread, and once is enough.
void preloadSystemVault();

}  // namespace orvane
