#pragma once
// The signed-in session kept in the credential vault across restarts.
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "session_store_vault.h"

namespace orvane {

using Clock = std::function<std::chrono::sys_time<std::chrono::microseconds>()>;
Clock systemClock();

// Only the user's own session is stored here, never an impersonation session. The coroutines
// keep their own references to the vault and clock, so the store may be destroyed while one of
// them waits.
class SessionStore {
 public:
  static constexpr const char* key = "orvane.session.v1";

  explicit SessionStore(std::shared_ptr<Vault> vault, Clock now = systemClock());

  // Replaces any earlier record; expires lifetimeSeconds from now. VaultError on failure.
  QCoro::Task<> save(QString token, qint64 lifetimeSeconds);
  // The stored token, or none when there is no record or it is malformed or expired (such a
  // record is deleted). VaultError when the vault fails to read or delete, VaultLocked when the
  // user dismissed its unlock (the record is kept).
  QCoro::Task<std::optional<QString>> read();
  // No error when there is no record. VaultError on failure.
  QCoro::Task<> clear();

  // What read() would give, when the vault tells it without asking the user anything: known is
  // false when only read() can tell, a record to delete (malformed or expired) included. Never
  // fails.
  struct Peeked {
    bool known = false;
    std::optional<QString> token;
  };
  QCoro::Task<Peeked> peek();

  // The vault with the store's first look into it already begun, so that the look travels while
  // the window is built; the first peek() takes it. Everything else passes through, and a read,
  // write or removal before that peek drops the look, which might no longer hold.
  static std::shared_ptr<Vault> lookingAhead(std::shared_ptr<Vault> vault);

 private:
  std::shared_ptr<Vault> vault_;
  Clock now_;
};

}  // namespace orvane
