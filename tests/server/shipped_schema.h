/*
 * Fixes the reference that the workspace tests compare against: SQL batches in version order,
 * where the string at index i takes a file from version i to version i + 1. The store test runs
 * the first n of them on a new SQLite file, sets user_version to n, and so gets a workspace as it
 * stood at version n. It then opens that file with the schema registered by the areas and expects
 * the same tables, indexes and version as a file built from all the batches. The strings build on
 * each other, since later ones alter or reference tables that earlier ones create, so they only
 * work when run from the front.
 */
#pragma once
// The schema versions as they shipped, one string each, before the areas brought their own steps:
// a workspace written by an older server holds exactly these.
namespace orvane::server::testing {

// Position is the version number, so inserting, removing or reordering a string renumbers those
// after it; a lost comma would join two literals into one version. With n = 2 the first two
// strings run: organisations has its logo columns and projects exists, but google_domain comes
// only with the third. SQLite keeps the text of each CREATE statement, and the test compares that
// text, so spacing and comments inside a table's parentheses count as much as its columns, while
// comments between statements are not kept. Columns added by ALTER TABLE go at the end, and a NOT
// NULL one needs a default that is not NULL.
inline const char* const kShippedSchema[] = {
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
    R"sql(
-- One notification as host staff sent it. The request id, unique per sender, makes a retried send
-- the same send; payload is the send's canonical form, to tell a retry from a different send.
-- No foreign keys to the sender or the target: the record outlives both.
CREATE TABLE IF NOT EXISTS notification_sends(
  id TEXT PRIMARY KEY,
  sender_id TEXT NOT NULL,
  request_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  target_type TEXT NOT NULL CHECK(target_type IN ('project', 'organisation')),
  target_id TEXT NOT NULL,
  -- The target's name when it was sent.
  target_name TEXT NOT NULL,
  severity TEXT NOT NULL CHECK(severity IN ('neutral', 'warning', 'alert')),
  title TEXT NOT NULL,
  message TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  recipient_count INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE(sender_id, request_id)
);
-- Each recipient's own record of a send; seq orders records of the same second.
CREATE TABLE IF NOT EXISTS notifications(
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  send_id TEXT NOT NULL REFERENCES notification_sends(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  read_at INTEGER,
  dismissed_at INTEGER,
  UNIQUE(send_id, user_id)
);
CREATE INDEX IF NOT EXISTS notifications_by_user ON notifications(user_id, created_at, seq);
)sql",
    R"sql(
-- One open invitation per account, to choose its first password; spent, replaced or gone with the
-- account. The token is kept only as its SHA-256 digest, the link only sealed (secrets.h).
CREATE TABLE invitations(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  sealed_link TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
)sql",
};

}  // namespace orvane::server::testing
