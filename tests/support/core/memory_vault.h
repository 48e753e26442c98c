#pragma once
// A vault kept in memory; each operation can be made to fail.
#include <QString>
#include <map>

#include "session_store_vault.h"

namespace orvane {

class MemoryVault : public Vault {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

  std::map<QString, QString> entries;
  bool failRead = false;
  bool failWrite = false;
  bool failRemove = false;
  // Locked, and the user dismisses the unlock prompt of this many reads; then it unlocks.
  int dismissedUnlocks = 0;
};

}  // namespace orvane
