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

// What the vault tells of an entry without asking the user anything, before the window is up.
struct VaultPeek {
  // unknown: only a read, which may show the vault's unlock prompt, can tell (it is locked, or
  // the vault cannot look without it).
  enum class State { unknown, absent, found } state = State::unknown;
  // With found: the entry's value.
  std::optional<QString> value;
};

class Vault {
 public:
  virtual ~Vault() = default;
  // Never prompts and never fails: whatever it cannot find out reads as unknown.
  virtual QCoro::Task<VaultPeek> peek(QString key);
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
