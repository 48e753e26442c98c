#include "db.h"

#include <map>
#include <vector>

namespace orvane::server {
namespace {

// The message comes from the connection's latest error, so call this before any other call on that
// connection.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Clearing the source leaves one owner to finalize; finalizing null does nothing.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
  // step().
  if (sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Anything but a row or the end throws, including a lock still held once the busy timeout has
  // passed.
  fail(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

std::string Statement::text(int column) const {
  // The text is fetched before its length, since fetching may convert the value. NULL comes back
  // as an empty string; optionalText() keeps the two apart.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Db::Db(const std::filesystem::path& file, const Schema& schema) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; the message is copied before the
    // close frees it.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DbError("cannot open " + file.string() + ": " + message);
  }
  // The revoke command may write while the server runs.
  sqlite3_busy_timeout(db_, 5000);
  // A constructor that throws runs no destructor.
  try {
    execConstant("PRAGMA foreign_keys = ON");
    execConstant("PRAGMA journal_mode = WAL");
    migrate(schema);
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

Db::~Db() { sqlite3_close(db_); }

int64_t Db::changes() const { return sqlite3_changes64(db_); }

void Db::execConstant(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DbError(message);
  }
}

void Db::migrate(const Schema& schema) {
  // The map sorts the versions, while each vector keeps its steps in the order the schema lists
  // them.
  std::map<int, std::vector<const SchemaStep*>> versions;
  for (const auto& step : schema) versions[step.version].push_back(&step);
  // A gap would leave a workspace at a version it never had: a step numbered wrongly.
  int expected = 1;
  // Versions 1, 2, 2, 4 fail here: the map yields 1, 2, 4, and 4 arrives when 3 is expected.
  for (const auto& [version, steps] : versions)
    if (version != expected++) throw DbError("the schema does not number its versions from 1 without a gap");

  int64_t applied = 0;
  {
    // A new file reports 0, so every version is applied. The block finalizes this statement before
    // the first transaction begins.
    auto version = prepare("PRAGMA user_version");
    if (version.step()) applied = version.integer(0);
  }
  const int64_t total = int64_t(versions.size());
  if (applied > total) throw DbError("the database was written by a newer server");
  for (const auto& [version, steps] : versions) {
    if (version <= applied) continue;
    // One transaction per version: if version 3 fails, version 2 stays applied and the next start
    // resumes at 3.
    Transaction tx(*this);
    for (const SchemaStep* step : steps) {
      try {
        execConstant(step->sql);
      } catch (const DbError& e) {
        throw DbError("schema version " + std::to_string(version) + " of " + step->area + ": " + e.what());
      }
    }
    // PRAGMA takes no bound parameters; the value is our own counter.
    execConstant(("PRAGMA user_version = " + std::to_string(version)).c_str());
    // The version number is part of the database file and commits together with the steps, so
    // neither can be stored without the other.
    tx.commit();
  }
}

// IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at the
// first write. SQLite refuses a BEGIN within a transaction, so these do not nest.
Db::Transaction::Transaction(Db& db) : db_(db) { db_.execConstant("BEGIN IMMEDIATE"); }

Db::Transaction::~Transaction() {
  // Calls SQLite directly because execConstant() throws, which a destructor must not do.
  if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Db::Transaction::commit() {
  db_.execConstant("COMMIT");
  // Set only once COMMIT has succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace orvane::server
