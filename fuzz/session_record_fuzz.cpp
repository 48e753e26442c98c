// The session record as the vault hands it back: any text is either a session or none (and then
// removed), never a crash.
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>

#include "fuzz_support.h"
#include "session_store.h"

namespace {

using namespace std::chrono;

// Answers at once, so one input is one pass through the reader, without an event loop turn.
class OneRecordVault : public orvane::Vault {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override { co_return record; }
  QCoro::Task<> write(QString, QString) override { co_return; }
  QCoro::Task<> remove(QString) override {
    removed = true;
    co_return;
  }

  std::optional<QString> record;
  bool removed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvane::fuzz::ensureApplication();
  auto vault = std::make_shared<OneRecordVault>();
  vault->record = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  // A fixed clock, so stored expiries on both sides of it are reached.
  const sys_time<microseconds> now = sys_days(year(2026) / 6 / 1);
  orvane::SessionStore store(vault, [now] { return now; });
  const std::optional<QString> token = QCoro::waitFor(store.read());
  orvane::fuzz::require(token.has_value() != vault->removed, "a record is either a session or removed");
  return 0;
}
