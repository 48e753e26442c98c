#include "memory_vault.h"

#include <QCoro/QCoroTimer>
#include <chrono>

namespace orvane {
namespace {
// A real vault always answers on a later turn of the event loop; doing the same here lets tests
// catch callers that touch freed state after a wait.
QCoro::Task<> laterTurn() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }
}  // namespace

QCoro::Task<VaultPeek> MemoryVault::peek(QString key) {
  ++peeks;
  co_await laterTurn();
  if (failRead || locked || dismissedUnlocks > 0) co_return VaultPeek{};
  auto it = entries.find(key);
  if (it == entries.end()) co_return VaultPeek{VaultPeek::State::absent, std::nullopt};
  co_return VaultPeek{VaultPeek::State::found, it->second};
}

QCoro::Task<std::optional<QString>> MemoryVault::read(QString key) {
  ++reads;
  co_await laterTurn();
  if (failRead) throw VaultError("The credential vault could not be read.");
  if (dismissedUnlocks > 0) {
    --dismissedUnlocks;
    throw VaultLocked("The credential vault stayed locked: its unlock was dismissed.");
  }
  locked = false;
  auto it = entries.find(key);
  if (it == entries.end()) co_return std::nullopt;
  // A copy: QCoro 0.8 moves from an lvalue handed to co_return when its type differs from the
  // task's, which would empty the stored entry.
  co_return std::optional<QString>(it->second);
}

QCoro::Task<> MemoryVault::write(QString key, QString value) {
  co_await laterTurn();
  if (failWrite) throw VaultError("The credential vault could not be written.");
  entries[key] = std::move(value);
}

QCoro::Task<> MemoryVault::remove(QString key) {
  co_await laterTurn();
  if (failRemove) throw VaultError("The credential vault entry could not be deleted.");
  entries.erase(key);
}

}  // namespace orvane
