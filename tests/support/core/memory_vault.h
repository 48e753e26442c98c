#pragma once
// A vault kept in memory; each operation can be made to fail.
#include <QString>
#include <map>

#include "session_store_vault.h"

namespace orvane {

class MemoryVault : public Vault {
 public:
  // Tells only what an unlocked vault holds; anything a read would fail or prompt for is unknown.
  QCoro::Task<VaultPeek> peek(QString key) override;
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

  std::map<QString, QString> entries;
  bool failRead = false;
  bool failWrite = false;
  bool failRemove = false;
  // Locked, and the user dismisses the unlock prompt of this many reads; then it unlocks.
  int dismissedUnlocks = 0;
  // Locked: the next read shows the unlock prompt, which the user accepts.
  bool locked = false;
  // How often it was peeked at, and how often read, which may prompt.
  int peeks = 0;
  int reads = 0;
};

}  // namespace orvane
