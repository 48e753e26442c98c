#include "session_store.h"

#include <algorithm>
#include <optional>

#include "api_json.h"
#include "platform_services_iso8601.h"

namespace orvane {
namespace {

using namespace std::chrono;

// The latest instant whose text still reads back (year 9999), so a huge lifetime neither
// overflows nor writes a record that would later count as malformed.
constexpr Instant latestInstant = sys_days(year(9999) / December / 31) + hours(23) + minutes(59) + seconds(59);

Instant expiryAfter(Instant now, qint64 lifetimeSeconds) {
  if (now >= latestInstant) return now;
  // A negative lifetime is already over; it is stored as ending now, which reads as expired.
  const auto room = duration_cast<seconds>(latestInstant - now).count();
  return now + seconds(std::clamp<qint64>(lifetimeSeconds, 0, room));
}

struct Record {
  QString token;
  Instant expiresAt;
};

// None when the text is not JSON, not an object, or a member is missing, mistyped or no date.
std::optional<Record> decode(const QString& text) {
  const std::optional<Json> parsed = readJson(text.toStdString());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& value = *parsed;
  const auto token = value.find("token");
  const auto expiresAt = value.find("expiresAt");
  if (token == value.end() || !token->is_string()) return std::nullopt;
  if (expiresAt == value.end() || !expiresAt->is_string()) return std::nullopt;
  const auto instant = parseIso8601(expiresAt->get_ref<const std::string&>());
  if (!instant) return std::nullopt;
  return Record{QString::fromStdString(token->get<std::string>()), *instant};
}

class LookAheadVault final : public Vault {
 public:
  LookAheadVault(std::shared_ptr<Vault> vault, QString key)
      : vault_(std::move(vault)), key_(std::move(key)), ahead_(vault_->peek(key_)) {}

  QCoro::Task<VaultPeek> peek(QString key) override {
    if (key == key_ && ahead_) {
      QCoro::Task<VaultPeek> look = std::move(*ahead_);
      ahead_.reset();
      co_return co_await std::move(look);
    }
    const auto vault = vault_;
    co_return co_await vault->peek(std::move(key));
  }
  QCoro::Task<std::optional<QString>> read(QString key) override {
    drop(key);
    return vault_->read(std::move(key));
  }
  QCoro::Task<> write(QString key, QString value) override {
    drop(key);
    return vault_->write(std::move(key), std::move(value));
  }
  QCoro::Task<> remove(QString key) override {
    drop(key);
    return vault_->remove(std::move(key));
  }

 private:
  // A look left unawaited ends on its own.
  void drop(const QString& key) {
    if (key == key_) ahead_.reset();
  }

  std::shared_ptr<Vault> vault_;
  QString key_;
  std::optional<QCoro::Task<VaultPeek>> ahead_;
};

}  // namespace

QCoro::Task<VaultPeek> Vault::peek(QString) { co_return VaultPeek{}; }

std::shared_ptr<Vault> SessionStore::lookingAhead(std::shared_ptr<Vault> vault) {
  if (!vault) return vault;
  return std::make_shared<LookAheadVault>(std::move(vault), QString::fromLatin1(key));
}

Clock systemClock() {
  return [] { return time_point_cast<microseconds>(system_clock::now()); };
}

SessionStore::SessionStore(std::shared_ptr<Vault> vault, Clock now) : vault_(std::move(vault)), now_(std::move(now)) {}

QCoro::Task<> SessionStore::save(QString token, qint64 lifetimeSeconds) {
  const auto vault = vault_;
  Json record = Json::object();
  record["token"] = token.toStdString();
  record["expiresAt"] = formatIso8601Utc(expiryAfter(now_(), lifetimeSeconds));
  co_await vault->write(QString::fromLatin1(key), QString::fromStdString(record.dump()));
}

QCoro::Task<std::optional<QString>> SessionStore::read() {
  const auto vault = vault_;
  const auto now = now_;
  const auto stored = co_await vault->read(QString::fromLatin1(key));
  if (!stored) co_return std::nullopt;
  const auto record = decode(*stored);
  if (record && record->expiresAt > now()) co_return record->token;
  // Malformed or expired (an expiry equal to now included): gone, and no session.
  co_await vault->remove(QString::fromLatin1(key));
  co_return std::nullopt;
}

QCoro::Task<SessionStore::Peeked> SessionStore::peek() {
  const auto vault = vault_;
  const auto now = now_;
  VaultPeek peeked;
  try {
    peeked = co_await vault->peek(QString::fromLatin1(key));
  } catch (...) {
    co_return Peeked{};
  }
  if (peeked.state == VaultPeek::State::absent) co_return Peeked{true, std::nullopt};
  if (peeked.state != VaultPeek::State::found || !peeked.value) co_return Peeked{};
  const auto record = decode(*peeked.value);
  if (record && record->expiresAt > now()) co_return Peeked{true, record->token};
  co_return Peeked{};
}

QCoro::Task<> SessionStore::clear() {
  const auto vault = vault_;
  co_await vault->remove(QString::fromLatin1(key));
}

}  // namespace orvane
