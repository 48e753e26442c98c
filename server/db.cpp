/*
 * Wraps an SQLite connection, its prepared statements and its transactions, and brings the schema
 * up to date when the database is opened. Opening sets the connection's options and then runs the
 * migrations that the file still lacks, so a constructed Db has the current schema. A Statement is
 * prepared, bound, and stepped row by row while its columns are read, or run to its end when the
 * rows don't matter. Failures surface as DbError carrying SQLite's message, and a Transaction left
 * by such an exception rolls back.
 */
#include "db.h"

#include <iterator>

#include "notifications.h"

namespace orvane::server {
namespace {

// Applied in order, each once; PRAGMA user_version counts how many have run.
// Append new steps at the end; never edit a step that has shipped.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE organisations(
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK(kind IN ('host', 'client')),
  demo INTEGER NOT NULL DEFAULT 0,
  password_login INTEGER NOT NULL DEFAULT 0,
  sso INTEGER NOT NULL DEFAULT 0,
  google INTEGER NOT NULL DEFAULT 0,
  google_configured INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE users(
  id TEXT PRIMARY KEY,
  organisation TEXT NOT NULL REFERENCES organisations(code) ON DELETE CASCADE,
  email TEXT NOT NULL COLLATE NOCASE,
  first_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  position TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL CHECK(role IN ('administrator', 'user')),
  enabled INTEGER NOT NULL DEFAULT 1,
  read_only INTEGER NOT NULL DEFAULT 0,
  password_hash TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE(organisation, email)
);
-- Bearer tokens, kept only as SHA-256 digests.
CREATE TABLE sessions(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  impersonator_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX sessions_by_user ON sessions(user_id);
-- Browser sign-ins of the desktop client; the attempt id is a secret, so only its digest is kept.
CREATE TABLE sign_in_attempts(
  id_hash TEXT PRIMARY KEY,
  organisation TEXT NOT NULL REFERENCES organisations(code) ON DELETE CASCADE,
  challenge TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  user_id TEXT REFERENCES users(id) ON DELETE CASCADE,
  completed_at INTEGER,
  collected_at INTEGER,
  failures INTEGER NOT NULL DEFAULT 0,
  failed_at INTEGER
);
-- Who worked as whom; no foreign keys, so the record outlives deleted accounts.
CREATE TABLE login_as_audit(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  actor_id TEXT NOT NULL,
  actor_email TEXT NOT NULL,
  target_id TEXT NOT NULL,
  target_email TEXT NOT NULL,
  organisation TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
)sql",
    R"sql(
ALTER TABLE organisations ADD COLUMN logo_type TEXT NOT NULL DEFAULT '';
-- Base64 text, as the API carries it.
ALTER TABLE organisations ADD COLUMN logo_data TEXT NOT NULL DEFAULT '';
CREATE TABLE projects(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  client_code TEXT NOT NULL REFERENCES organisations(code),
  jira_software_key TEXT NOT NULL,
  jira_service_desk_key TEXT NOT NULL,
  -- The project's own logo; empty when it shows its client's.
  logo_type TEXT NOT NULL DEFAULT '',
  logo_data TEXT NOT NULL DEFAULT '',
  service_status TEXT NOT NULL DEFAULT 'Healthy' CHECK(service_status IN ('Healthy', 'Degraded', 'Outage')),
  service_status_message TEXT NOT NULL DEFAULT '',
  -- Who set the status last; no foreign key, so the record outlives the account.
  service_status_updated_by TEXT,
  service_status_updated_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX projects_by_client ON projects(client_code);
-- Host staff who may see a project; clients see their organisation's projects without a grant.
CREATE TABLE project_access(
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  granted_at INTEGER NOT NULL,
  PRIMARY KEY(project_id, user_id)
);
CREATE INDEX project_access_by_user ON project_access(user_id);
-- Seed steps already applied, so a workspace made by an older server gets the newer seed data once.
CREATE TABLE seed_steps(
  name TEXT PRIMARY KEY,
  applied_at INTEGER NOT NULL
);
)sql",
    R"sql(
-- The e-mail domain that Google sign-in requires.
ALTER TABLE organisations ADD COLUMN google_domain TEXT NOT NULL DEFAULT '';
-- OpenID Connect settings; kept while the organisation signs in another way, so nothing typed is lost.
ALTER TABLE organisations ADD COLUMN sso_issuer TEXT NOT NULL DEFAULT '';
ALTER TABLE organisations ADD COLUMN sso_authorization_uri TEXT NOT NULL DEFAULT '';
ALTER TABLE organisations ADD COLUMN sso_token_uri TEXT NOT NULL DEFAULT '';
ALTER TABLE organisations ADD COLUMN sso_jwk_set_uri TEXT NOT NULL DEFAULT '';
ALTER TABLE organisations ADD COLUMN sso_user_info_uri TEXT NOT NULL DEFAULT '';
ALTER TABLE organisations ADD COLUMN sso_client_id TEXT NOT NULL DEFAULT '';
-- Sealed with the state folder's key (secrets.h); NULL when none is held.
ALTER TABLE organisations ADD COLUMN sso_client_secret TEXT;
ALTER TABLE organisations ADD COLUMN sso_authentication_method TEXT NOT NULL DEFAULT 'client_secret_basic'
  CHECK(sso_authentication_method IN ('client_secret_basic', 'client_secret_post'));
-- Platform integration credentials, each value sealed; a key without a value has no row.
CREATE TABLE orvane_settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  -- No foreign key, so the record outlives the account.
  updated_by TEXT
);
)sql",
    kNotificationsSchema,
};

// SQLite keeps only the message of the connection's latest call, so this must come straight after
// the failed one. A null handle means SQLite could not even allocate the connection.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  // The length is passed, so the view needs no terminating zero. The null last argument drops the
  // tail: just the first statement in the text is compiled, and scripts of several go through
  // execConstant.
  if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The source gives up its handle so that the statement is finalized once; finalizing the null left
// behind does nothing.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

// Parameters count from 1, while the columns read after a step count from 0. SQLITE_TRANSIENT
// makes SQLite copy the text at once, so the caller's string may be gone before step().
Statement& Statement::bind(int index, std::string_view value) {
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

// True means a row is ready to read, false that the statement has finished. Anything else throws,
// including a lock still held by another connection when the busy timeout runs out.
bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

// The text is fetched before its byte count, because fetching may convert the value and change its
// length. NULL comes back as an empty string; use optionalText() where the two must differ.
std::string Statement::text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
}

// NULL is tested first, since the column's type is no longer defined once text() has converted the
// value.
std::optional<std::string> Statement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

// NULL reads as 0 here, so ask isNull() where that matters.
int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Db::Db(const std::filesystem::path& file) {
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. It must be closed, and the
    // message copied first because it belongs to the handle.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DbError("cannot open " + file.string() + ": " + message);
  }
  // The revoke command may write while the server runs.
  sqlite3_busy_timeout(db_, 5000);
  execConstant("PRAGMA foreign_keys = ON");
  // With a write-ahead log, readers carry on while another process writes; writers still take
  // turns.
  execConstant("PRAGMA journal_mode = WAL");
  migrate();
}

// Statements must be destroyed before their Db: sqlite3_close refuses to close a connection that
// still has unfinalized ones.
Db::~Db() { sqlite3_close(db_); }

// Counts the rows changed directly by the latest INSERT, UPDATE or DELETE on this connection; rows
// removed by a foreign key cascade are not included.
int64_t Db::changes() const { return sqlite3_changes64(db_); }

// Runs every statement in the text, which is how one migration creates several tables. Nothing can
// be bound, so values from outside must go through prepare() and bind().
void Db::execConstant(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DbError(message);
  }
}

// The stored version is also the index of the next step: a file at version 2 with four steps runs
// indexes 2 and 3 and ends at version 4. A new file starts at 0 and runs them all.
void Db::migrate() {
  int64_t applied = 0;
  {
    // The block finalizes this statement before the first step, so no read stays open across the
    // migrations.
    auto version = prepare("PRAGMA user_version");
    if (version.step()) applied = version.integer(0);
  }
  const int64_t total = int64_t(std::size(kMigrations));
  if (applied > total) throw DbError("the database was written by a newer server");
  for (int64_t i = applied; i < total; ++i) {
    // The step and its new version number commit together. If the step fails, both roll back and
    // the next start tries it again, while earlier steps stay applied.
    Transaction tx(*this);
    execConstant(kMigrations[i]);
    // PRAGMA takes no bound parameters; the value is our own counter.
    execConstant(("PRAGMA user_version = " + std::to_string(i + 1)).c_str());
    tx.commit();
  }
}

// IMMEDIATE takes the write lock at once, so waiting for another writer happens here rather than
// halfway through the work. Transactions cannot nest: SQLite rejects a BEGIN inside another.
Db::Transaction::Transaction(Db& db) : db_(db) { db_.execConstant("BEGIN IMMEDIATE"); }

Db::Transaction::~Transaction() {
  // Calls SQLite directly and ignores the result, because execConstant could throw from a
  // destructor.
  if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Db::Transaction::commit() {
  // If COMMIT throws, done_ stays false and the destructor still rolls back.
  db_.execConstant("COMMIT");
  done_ = true;
}

}  // namespace orvane::server
