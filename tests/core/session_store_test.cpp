/*
 * Runs the session store against an in-memory vault and a clock set by hand, checking what is
 * written, when a token is given back and when the record is deleted. Tests save through the store
 * or plant raw text under its key, then wait on the coroutine calls and look at the vault's
 * entries directly. The vault's failure flags, lock state and call counters show whether a call
 * was refused or not made at all. Later tests cover peeks, which answer without a read, and
 * operations that outlive the store object.
 */
#include "session_store.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <functional>
#include <limits>
#include <string>

#include "memory_vault.h"
#include "platform_services_iso8601.h"

namespace orvane {
namespace {

using namespace std::chrono;

// waitFor does not carry an exception out of the task, so the check runs inside a coroutine.
template <typename T>
QCoro::Task<bool> failsWithVaultError(QCoro::Task<T> task) {
  // Another exception type, or no exception, leaves this false, so a true result stands for
  // VaultError or a type derived from it.
  bool vaultError = false;
  try {
    co_await std::move(task);
  } catch (const VaultError&) {
    vaultError = true;
  } catch (...) {
  }
  co_return vaultError;
}

// True if the read ends in VaultLocked; a value, an empty result or another exception gives false.
// The task is taken by value so that it lives in this coroutine's frame while it is awaited.
QCoro::Task<bool> failsLocked(QCoro::Task<std::optional<QString>> task) {
  try {
    co_await std::move(task);
  } catch (const VaultLocked&) {
    co_return true;
  } catch (...) {
  }
  co_return false;
}

template <typename T>
bool throwsVaultError(QCoro::Task<T> task) {
  return QCoro::waitFor(failsWithVaultError(std::move(task)));
}

const QString kKey = QString::fromLatin1(SessionStore::key);

class SessionStoreTest : public ::testing::Test {
 protected:
  const Instant start = parseIso8601("2026-03-01T10:20:30Z").value();
  Instant now = start;
  std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
  // The clock reads the fixture's member on each call, so a test moves time by assigning now.
  // Declared after vault because the initialiser uses it.
  std::unique_ptr<SessionStore> store = std::make_unique<SessionStore>(vault, [this] { return now; });

  std::optional<QString> read() { return QCoro::waitFor(store->read()); }
  // Goes round save, so a test can plant text that the store would not write itself.
  void storeRecord(const char* text) { vault->entries[kKey] = QString::fromUtf8(text); }
  bool hasRecord() const { return vault->entries.count(kKey) == 1; }
};

TEST_F(SessionStoreTest, SaveWritesTheExactRecord) {
  // The expiry is now plus 3600 seconds, so 10:20:30 becomes 11:20:30. The fraction has three
  // digits when it is whole milliseconds (250000 µs gives .250) and six otherwise (123456 µs gives
  // .123456).
  const std::pair<microseconds, const char*> cases[] = {
      {microseconds(0), R"({"token":"abc","expiresAt":"2026-03-01T11:20:30.000Z"})"},
      {microseconds(250000), R"({"token":"abc","expiresAt":"2026-03-01T11:20:30.250Z"})"},
      {microseconds(123456), R"({"token":"abc","expiresAt":"2026-03-01T11:20:30.123456Z"})"},
  };
  for (const auto& [fraction, text] : cases) {
    now = start + fraction;
    QCoro::waitFor(store->save(QStringLiteral("abc"), 3600));
    EXPECT_EQ(vault->entries[kKey], QString::fromLatin1(text));
  }
  // Three saves leave one entry, since each replaces the one before.
  EXPECT_EQ(vault->entries.size(), 1u);
}

TEST_F(SessionStoreTest, TokenReadsBackUntilItsExpiry) {
  // A quote, a backslash, a non-ASCII letter and a newline must survive being written as JSON and
  // read back.
  const QString token = QStringLiteral("t\"o\\k\u00e9n\n");
  QCoro::waitFor(store->save(token, 3600));
  EXPECT_EQ(read(), token);

  // One microsecond before the expiry the token is still given, and the read leaves the record in
  // place.
  now = start + seconds(3600) - microseconds(1);
  EXPECT_EQ(read(), token);
  EXPECT_TRUE(hasRecord());

  now = start + seconds(3600);  // equal to now counts as expired
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_FALSE(hasRecord());
}

TEST_F(SessionStoreTest, ExpiredRecordIsDeleted) {
  storeRecord(R"({"token":"abc","expiresAt":"2026-03-01T10:20:29.000Z"})");
  // A second entry shows that the deletion is by key and does not empty the vault.
  vault->entries[QStringLiteral("other")] = QStringLiteral("kept");
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_FALSE(hasRecord());
  EXPECT_EQ(vault->entries[QStringLiteral("other")], QStringLiteral("kept"));
}

TEST_F(SessionStoreTest, ExpiryInAnotherZoneIsCompared) {
  // 12:20:31 at +02:00 is 10:20:31Z, one second after start. If the offset were ignored, the token
  // would last two hours too long and the second read would still return it.
  storeRecord(R"({"token":"abc","expiresAt":"2026-03-01T12:20:31+02:00"})");
  EXPECT_EQ(read(), QStringLiteral("abc"));
  now = start + seconds(1);
  EXPECT_EQ(read(), std::nullopt);
}

TEST_F(SessionStoreTest, MalformedRecordIsDeleted) {
  // These run from text that does not parse, through JSON that is not an object, to objects with a
  // missing or wrongly typed member. The last has the right shape but names 30 February. Where a
  // usable date is given it lies in 2027, so expiry cannot be the reason for the deletion.
  const char* cases[] = {
      "",
      "not json",
      R"({"token":"abc","expiresAt":"2027-01-01T00:00:00Z")",
      "null",
      "[]",
      R"(["abc","2027-01-01T00:00:00Z"])",
      R"("abc")",
      R"({"expiresAt":"2027-01-01T00:00:00Z"})",
      R"({"token":null,"expiresAt":"2027-01-01T00:00:00Z"})",
      R"({"token":42,"expiresAt":"2027-01-01T00:00:00Z"})",
      R"({"token":["abc"],"expiresAt":"2027-01-01T00:00:00Z"})",
      R"({"token":{"value":"abc"},"expiresAt":"2027-01-01T00:00:00Z"})",
      R"({"token":"abc","expiresAt":["2027-01-01T00:00:00Z"]})",
      R"({"token":"abc","expiresAt":{}})",
      R"({"token":"abc"})",
      R"({"token":"abc","expiresAt":1798761600})",
      R"({"token":"abc","expiresAt":"tomorrow"})",
      R"({"token":"abc","expiresAt":"2027-02-30T00:00:00Z"})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Planted anew in each round, since the read before deleted the record.
    storeRecord(text);
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_FALSE(hasRecord());
  }
}

// A record that is otherwise sound but nests too deeply is refused while it is read, like any
// malformed one.
TEST_F(SessionStoreTest, DeeplyNestedRecordIsDeleted) {
  // The brackets match, 20000 on each side, so the text is well-formed JSON and its depth alone
  // can be the reason for refusing it.
  const std::string record = R"({"token":"abc","expiresAt":"2027-01-01T00:00:00Z","x":)" + std::string(20000, '[') +
                             std::string(20000, ']') + "}";
  storeRecord(record.c_str());
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_FALSE(hasRecord());
}

TEST_F(SessionStoreTest, NoRecordIsNoSession) {
  vault->failRemove = true;  // nothing to delete, so the vault is not asked to
  EXPECT_EQ(read(), std::nullopt);
  QCoro::waitFor(store->save(QStringLiteral("abc"), 60));
  // clear does ask the vault to remove, so removal has to work again first.
  vault->failRemove = false;
  QCoro::waitFor(store->clear());
  EXPECT_FALSE(hasRecord());
  QCoro::waitFor(store->clear());  // again, with no entry
}

TEST_F(SessionStoreTest, VaultFailuresReachTheCaller) {
  storeRecord(R"({"token":"abc","expiresAt":"2026-03-01T11:00:00.000Z"})");
  vault->failRead = true;
  EXPECT_TRUE(throwsVaultError(store->read()));

  vault->failWrite = true;
  EXPECT_TRUE(throwsVaultError(store->save(QStringLiteral("new"), 60)));
  // The failed save must leave the earlier record as it was, not half replaced or gone.
  EXPECT_EQ(vault->entries[kKey], QStringLiteral(R"({"token":"abc","expiresAt":"2026-03-01T11:00:00.000Z"})"));

  vault->failRemove = true;
  EXPECT_TRUE(throwsVaultError(store->clear()));

  // Deleting an expired or malformed record fails too: the caller hears of it.
  vault->failRead = false;
  // The clock is now at 11:20:30, past the record's 11:00:00. The read itself works again, but
  // failRemove is still set, so the deletion it leads to fails.
  now = start + hours(1);
  EXPECT_TRUE(throwsVaultError(store->read()));
  storeRecord("null");
  EXPECT_TRUE(throwsVaultError(store->read()));
  EXPECT_TRUE(hasRecord());
}

// A dismissed unlock is its own failure, and the record it could not reach stays for the next read.
TEST_F(SessionStoreTest, ADismissedUnlockIsLockedAndKeepsTheRecord) {
  const char* record = R"({"token":"abc","expiresAt":"2026-03-01T11:00:00.000Z"})";
  storeRecord(record);
  // One dismissal: the first read is refused and the second, at the end, gets through.
  vault->dismissedUnlocks = 1;
  EXPECT_TRUE(QCoro::waitFor(failsLocked(store->read())));
  EXPECT_EQ(vault->entries[kKey], QString::fromUtf8(record));
  EXPECT_EQ(read(), QStringLiteral("abc"));
}

// A peek tells only what a read would give without deleting or prompting; anything else is left
// to the read, and the record stays for it.
TEST_F(SessionStoreTest, APeekTellsOnlyWhatNeedsNoPromptAndNoDeletion) {
  const char* valid = R"({"token":"abc","expiresAt":"2026-03-01T11:00:00.000Z"})";
  const char* expired = R"({"token":"abc","expiresAt":"2026-03-01T10:20:30.000Z"})";
  // With known true, an empty token means that there is no session. With known false the peek
  // could not settle it, and the token says nothing.
  struct Case {
    const char* name;
    const char* record;  // none when there is none
    bool locked;
    bool failing;
    bool known;
    std::optional<QString> token;
  };
  const Case cases[] = {
      {"no record", nullptr, false, false, true, std::nullopt},
      {"a valid record", valid, false, false, true, QStringLiteral("abc")},
      {"an expired record", expired, false, false, false, std::nullopt},
      {"a malformed record", R"({"token":1})", false, false, false, std::nullopt},
      {"a locked vault", valid, true, false, false, std::nullopt},
      {"a locked, empty vault", nullptr, true, false, false, std::nullopt},
      {"a failing vault", valid, false, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new vault for each case starts the counters at zero, and the store is rebuilt because the
    // old one was made with the old vault.
    vault = std::make_shared<MemoryVault>();
    store = std::make_unique<SessionStore>(vault, [this] { return now; });
    if (c.record) storeRecord(c.record);
    vault->locked = c.locked;
    // This flag makes the vault's peek fail as well, which the store reports as not known.
    vault->failRead = c.failing;
    const SessionStore::Peeked peeked = QCoro::waitFor(store->peek());
    EXPECT_EQ(peeked.known, c.known);
    EXPECT_EQ(peeked.token, c.token);
    EXPECT_EQ(hasRecord(), c.record != nullptr);
    EXPECT_EQ(vault->reads, 0);
    EXPECT_TRUE(vault->locked == c.locked);
  }
}

// A vault that cannot look without its read tells nothing.
TEST_F(SessionStoreTest, AVaultWithoutPeeksLeavesItToTheRead) {
  // Overrides read, write and remove but not peek, so the store gets the answer that Vault itself
  // provides.
  class ReadOnly final : public Vault {
   public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return QStringLiteral("x"); }
    QCoro::Task<> write(QString, QString) override { co_return; }
    QCoro::Task<> remove(QString) override { co_return; }
  };
  SessionStore readOnly(std::make_shared<ReadOnly>(), [this] { return now; });
  EXPECT_FALSE(QCoro::waitFor(readOnly.peek()).known);
}

// The start's look is asked of the vault as soon as the store's vault is made, and the store's
// first peek takes it instead of asking again. Later peeks, other keys, and a first peek after the
// record changed ask the vault themselves.
TEST_F(SessionStoreTest, TheFirstLookBeginsWithTheVaultAndServesTheFirstPeek) {
  storeRecord(R"({"token":"abc","expiresAt":"2026-03-01T11:00:00.000Z"})");
  // The vault is asked here, before a store exists, which is why the count is already 1.
  std::shared_ptr<Vault> ahead = SessionStore::lookingAhead(vault);
  EXPECT_EQ(vault->peeks, 1);
  SessionStore early(ahead, [this] { return now; });
  EXPECT_EQ(QCoro::waitFor(early.peek()).token, QStringLiteral("abc"));
  EXPECT_EQ(vault->peeks, 1);
  EXPECT_EQ(QCoro::waitFor(early.peek()).token, QStringLiteral("abc"));
  EXPECT_EQ(vault->peeks, 2);
  EXPECT_EQ(QCoro::waitFor(ahead->peek(QStringLiteral("other"))).state, VaultPeek::State::absent);
  EXPECT_EQ(vault->peeks, 3);
  EXPECT_EQ(vault->reads, 0);

  struct Change {
    const char* name;
    std::function<QCoro::Task<>(SessionStore&)> change;
    std::optional<QString> token;
  };
  const Change changes[] = {
      {"saved", [](SessionStore& store) { return store.save(QStringLiteral("def"), 60); }, QStringLiteral("def")},
      {"cleared", [](SessionStore& store) { return store.clear(); }, std::nullopt},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    // The two peeks expected below are the look begun with the wrapper and the one made after the
    // change. The first saw the record as it was before, so serving it would give the old token:
    // "abc" in the first round, "def" in the second.
    vault->peeks = 0;
    SessionStore changed(SessionStore::lookingAhead(vault), [this] { return now; });
    QCoro::waitFor(c.change(changed));
    const SessionStore::Peeked peeked = QCoro::waitFor(changed.peek());
    EXPECT_TRUE(peeked.known);
    EXPECT_EQ(peeked.token, c.token);
    EXPECT_EQ(vault->peeks, 2);
  }
  EXPECT_EQ(SessionStore::lookingAhead(nullptr), nullptr);
}

TEST_F(SessionStoreTest, ExtremeLifetimesStayReadable) {
  // Adding the largest qint64 to the current time would overflow, so the expiry stops at the last
  // second of the year 9999, which a four-digit year can still hold.
  QCoro::waitFor(store->save(QStringLiteral("abc"), std::numeric_limits<qint64>::max()));
  EXPECT_EQ(vault->entries[kKey], QStringLiteral(R"({"token":"abc","expiresAt":"9999-12-31T23:59:59.000Z"})"));
  EXPECT_EQ(read(), QStringLiteral("abc"));

  // The smallest lifetime must give an expiry in the past and not wrap round into the future.
  QCoro::waitFor(store->save(QStringLiteral("abc"), std::numeric_limits<qint64>::min()));
  EXPECT_EQ(read(), std::nullopt);
}

TEST_F(SessionStoreTest, StoreMayGoAwayWhileAnOperationWaits) {
  QCoro::waitFor(store->save(QStringLiteral("abc"), 60));
  // The result is collected after the store is gone, so a suspended operation must not reach back
  // into the store's members.
  auto reading = store->read();
  store.reset();
  EXPECT_EQ(QCoro::waitFor(reading), QStringLiteral("abc"));

  store = std::make_unique<SessionStore>(vault, [this] { return now; });
  auto saving = store->save(QStringLiteral("def"), 60);
  store.reset();
  QCoro::waitFor(saving);
  // The fixture still holds the vault, so a new store shows whether the save went through.
  store = std::make_unique<SessionStore>(vault, [this] { return now; });
  EXPECT_EQ(read(), QStringLiteral("def"));

  auto clearing = store->clear();
  store.reset();
  QCoro::waitFor(clearing);
  EXPECT_FALSE(hasRecord());
}

}  // namespace
}  // namespace orvane
