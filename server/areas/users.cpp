/*
 * Lets administrators list, add, edit and delete the accounts of an organisation, end their
 * sessions and work as one of them, and handles the invitations through which new accounts choose
 * a password. Most changes follow one path: target checks the caller and loads the account, a
 * transaction writes the change and calls endSessions, and userOf reads the record again for the
 * answer. An invitation goes from issueInvitation, which stores a digest and a sealed link,
 * through openInvitation, which only looks it up, to acceptInvitation, which uses it up and sets
 * the password.
 */
#include "users.h"

#include <optional>
#include <string>

#include "auth.h"
#include "organisations.h"
#include "security.h"
#include "validation.h"

namespace orvane::server {
namespace {

constexpr size_t kMaxFirstName = 80, kMaxLastName = 80, kMaxEmail = 254, kMaxPosition = 120;

// What a host administrator may do with an organisation's accounts:
// - organisations that sign in through an identity provider (sso, google) get their accounts at
//   first sign-in, so none are added here (readOnly); the app's own side of an account (names,
//   e-mail, role, enabled) stays editable, and an app account may be deleted (the provider may
//   make a new one at the next sign-in);
// - password organisations (and the host) are managed here entirely;
// - the demo organisation's accounts are shared by every visitor: nobody changes them.
// Nobody changes their own role, disables or deletes their own account (it would lock them out).
struct UserRules {
  bool readOnly, canManageRoles, canDeleteUsers, canEditUsers;
};

// listUsers sends these flags to the client, while the handlers enforce them separately: addUser
// tests readOnly, and refuseDemo stands for the other three. A new rule has to be added in both
// places.
UserRules rulesFor(const Organisation& o) {
  bool change = !o.demo;
  return {o.demo || o.sso || o.google, change, change, change};
}

void refuseDemo(const Organisation& o) {
  if (o.demo) throw HttpError(403, "The demo organisation's accounts cannot be changed.");
}

// The columns are read by position in organisationUserRecord, so the two lists must change
// together. The subquery takes the current time as ?2, which leaves ?1 and ?3 for the query around
// it; the count covers sessions neither revoked nor expired.
std::string userColumns() {
  return "u.id, u.first_name, u.last_name, u.email, u.position, u.role, u.enabled, "
         "(SELECT COUNT(*) FROM sessions s WHERE s.user_id = u.id AND s.revoked_at IS NULL AND s.expires_at > ?2)";
}

Json organisationUserRecord(const Statement& q) {
  return Json{{"id", q.text(0)},         {"displayName", displayName(q.text(1), q.text(2), q.text(3))},
              {"email", q.text(3)},      {"firstName", q.text(1)},
              {"lastName", q.text(2)},   {"position", q.text(4)},
              {"role", q.text(5)},       {"enabled", q.flag(6)},
              {"sessions", q.integer(7)}};
}

Json userOf(Call& call, const std::string& organisation, const std::string& id) {
  // Matching the organisation as well as the id makes an account of another organisation a 404,
  // even when its id is right.
  auto q = call.db().prepare("SELECT " + userColumns() + " FROM users u WHERE u.organisation = ?1 AND u.id = ?3");
  q.bindAll(organisation, nowSeconds(), id);
  if (!q.step()) throw HttpError(404, "No such user in this organisation.");
  return organisationUserRecord(q);
}

void listUsers(Call& call) {
  requireAdministrator(call);
  Organisation o = existingOrganisation(call, call.param(1));
  auto q = call.db().prepare("SELECT " + userColumns() +
                             " FROM users u WHERE u.organisation = ?1 "
                             "ORDER BY u.first_name COLLATE NOCASE, u.last_name COLLATE NOCASE, u.email, u.id");
  q.bindAll(o.code, nowSeconds());
  Json users = Json::array();
  while (q.step()) users.push_back(organisationUserRecord(q));
  UserRules rules = rulesFor(o);
  call.json(Json{{"users", std::move(users)},
                 {"readOnly", rules.readOnly},
                 {"canManageRoles", rules.canManageRoles},
                 {"canDeleteUsers", rules.canDeleteUsers},
                 {"canEditUsers", rules.canEditUsers}});
}

struct UserFields {
  std::string firstName, lastName, email, position, role;
  bool enabled = true;
};

// Trims before checking, so a required field of spaces counts as empty and padding does not count
// toward the limit. An optional field that is missing comes back as an empty string.
std::string boundedText(Call& call, const char* key, size_t limit, bool required) {
  std::string text = trimmed(required ? call.string(key) : call.optionalString(key).value_or(""));
  if (required && text.empty()) throw HttpError(400, std::string("Field \"") + key + "\" is required.");
  if (characters(text) > limit)
    throw HttpError(400,
                    std::string("Field \"") + key + "\" may hold at most " + std::to_string(limit) + " characters.");
  return text;
}

// The two values mirror the CHECK on users.role; testing them here answers with a 400 instead of a
// database error.
std::string readRole(Call& call) {
  std::string role = call.string("role");
  if (role != "user" && role != "administrator")
    throw HttpError(400, "Field \"role\" must be \"user\" or \"administrator\".");
  return role;
}

// Adding and editing share this, so an edit replaces the whole set of fields: leaving out position
// clears the stored one, and the other fields must be sent even when they stay the same.
UserFields readUserFields(Call& call) {
  UserFields f;
  f.firstName = boundedText(call, "firstName", kMaxFirstName, true);
  f.lastName = boundedText(call, "lastName", kMaxLastName, true);
  f.email = boundedText(call, "email", kMaxEmail, true);
  if (!validEmail(f.email)) throw HttpError(400, "Field \"email\" must be an email address.");
  f.position = boundedText(call, "position", kMaxPosition, false);
  f.role = readRole(call);
  f.enabled = call.boolean("enabled");
  return f;
}

void refuseEmailInUse(Call& call, const std::string& organisation, const std::string& email,
                      const std::optional<std::string>& exceptId) {
  // The email column is NOCASE, so addresses differing only in ASCII case clash. exceptId leaves
  // out the account being edited, which may keep its own address; without an id every account
  // counts. UNIQUE(organisation, email) would refuse the write too, but without this readable 409.
  auto q = call.db().prepare("SELECT 1 FROM users WHERE organisation = ?1 AND email = ?2 AND (?3 IS NULL OR id <> ?3)");
  q.bindAll(organisation, email, exceptId);
  if (q.step()) throw HttpError(409, "An account with this email address already exists in the organisation.");
}

// Every session of the account ends, and so do the Login-As sessions it opened and its browser
// sign-ins that have not handed out a session yet; with `unlinked`, also the organisation's
// pending browser sign-ins that nobody has completed (they could be the same person's).
void endSessions(Call& call, const std::string& userId, const std::string& organisation, bool unlinked) {
  // Opens no transaction itself: its callers hold one, so the revocation and the change to the
  // account take effect together.
  int64_t now = nowSeconds();
  call.db()
      .prepare(
          "UPDATE sessions SET revoked_at = ?2 WHERE revoked_at IS NULL AND (user_id = ?1 OR impersonator_id = ?1)")
      .bindAll(userId, now)
      .run();
  // Attempts already collected are left alone, as their sessions were revoked just above, and
  // failed ones keep their first failure time.
  call.db()
      .prepare(
          "UPDATE sign_in_attempts SET failed_at = ?2 WHERE collected_at IS NULL AND failed_at IS NULL "
          "AND (user_id = ?1 OR (?4 AND user_id IS NULL AND organisation = ?3))")
      .bindAll(userId, now, organisation, unlinked)
      .run();
}

}  // namespace

// Works by address and not by id, so it covers the accounts with this email in every organisation.
// The result counts the revoked sessions, Login-As ones opened by these accounts included, but not
// the failed sign-in attempts.
int64_t revokeAccountSessions(Db& db, const std::string& email, int64_t now) {
  Db::Transaction tx(db);
  db.prepare(
        "UPDATE sessions SET revoked_at = ?2 WHERE revoked_at IS NULL "
        "AND (user_id IN (SELECT id FROM users WHERE email = ?1) "
        "OR impersonator_id IN (SELECT id FROM users WHERE email = ?1))")
      .bindAll(email, now)
      .run();
  // Has to be read before the next UPDATE, which would replace the count.
  int64_t sessions = db.changes();
  db.prepare(
        "UPDATE sign_in_attempts SET failed_at = ?2 WHERE collected_at IS NULL AND failed_at IS NULL "
        "AND user_id IN (SELECT id FROM users WHERE email = ?1)")
      .bindAll(email, now)
      .run();
  tx.commit();
  return sessions;
}

namespace {

struct Target {
  Principal actor;
  Organisation organisation;
  Json user;
  std::string id() const { return user["id"].get<std::string>(); }
  bool self() const { return id() == actor.userId; }
};

// The shared entry of editUser, changeRole, deleteUser and endUserSessions. The caller's rights
// are checked before anything is looked up, and each failed step throws, so a returned Target has
// an administrator as actor and an existing account outside the demo organisation.
Target target(Call& call) {
  Principal actor = requireAdministrator(call);
  Organisation o = existingOrganisation(call, call.param(1));
  Json user = userOf(call, o.code, call.param(2));
  refuseDemo(o);
  return {std::move(actor), std::move(o), std::move(user)};
}

void addUser(Call& call) {
  requireAdministrator(call);
  Organisation o = existingOrganisation(call, call.param(1));
  // Comes before the readOnly test, which also holds for the demo organisation and would give the
  // wrong reason.
  refuseDemo(o);
  if (rulesFor(o).readOnly)
    throw HttpError(403,
                    "Accounts of this organisation are made at their first sign-in through its identity provider.");
  UserFields f = readUserFields(call);
  Db::Transaction tx(call.db());
  refuseEmailInUse(call, o.code, f.email, std::nullopt);
  std::string id = randomHex(16);
  int64_t now = nowSeconds();
  // No password: the account chooses its own through the invitation link, which the answer
  // carries this once (no e-mail is sent).
  call.db()
      .prepare(
          "INSERT INTO users(id, organisation, email, first_name, last_name, position, role, enabled, read_only, "
          "created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9)")
      .bindAll(id, o.code, f.email, f.firstName, f.lastName, f.position, f.role, f.enabled, now)
      .run();
  std::optional<std::string> link;
  // Other kinds of organisation get an account without a link, and the answer then has no
  // invitationLink. The invitation is written in the same transaction as the account, so neither
  // is stored without the other.
  if (o.authentication() == "password")
    link = issueInvitation(call.db(), call.secrets(), call.config().origin(), id, now);
  tx.commit();
  Json answer{{"user", userOf(call, o.code, id)}};
  if (link) answer["invitationLink"] = *link;
  call.json(answer, 201);
}

void editUser(Call& call) {
  Target t = target(call);
  UserFields f = readUserFields(call);
  // Administrators may edit their own name, email and position, as long as the request repeats
  // their current role and keeps enabled true.
  if (t.self() && (f.role != t.user["role"].get<std::string>() || !f.enabled))
    throw HttpError(403, "You cannot change your own role or disable your own account.");
  Db::Transaction tx(call.db());
  refuseEmailInUse(call, t.organisation.code, f.email, t.id());
  call.db()
      .prepare(
          "UPDATE users SET first_name = ?2, last_name = ?3, email = ?4, position = ?5, role = ?6, enabled = ?7 "
          "WHERE id = ?1")
      .bindAll(t.id(), f.firstName, f.lastName, f.email, f.position, f.role, f.enabled)
      .run();
  // Runs on every edit, even one that only corrects a name, so the person has to sign in again;
  // that includes administrators who edit themselves.
  endSessions(call, t.id(), t.organisation.code, /*unlinked=*/false);
  tx.commit();
  call.json(Json{{"user", userOf(call, t.organisation.code, t.id())}});
}

void changeRole(Call& call) {
  Target t = target(call);
  std::string role = readRole(call);
  // Stricter than editUser: on one's own account even a request for the role already held is
  // refused.
  if (t.self()) throw HttpError(403, "You cannot change your own role.");
  Db::Transaction tx(call.db());
  call.db().prepare("UPDATE users SET role = ?2 WHERE id = ?1").bindAll(t.id(), role).run();
  endSessions(call, t.id(), t.organisation.code, /*unlinked=*/false);
  tx.commit();
  call.json(Json{{"user", userOf(call, t.organisation.code, t.id())}});
}

void deleteUser(Call& call) {
  Target t = target(call);
  if (t.self()) throw HttpError(403, "You cannot delete your own account.");
  Db::Transaction tx(call.db());
  // The cascade below cannot reach pending sign-ins without a user_id, so they are failed here,
  // before one begun earlier could be completed after the deletion.
  endSessions(call, t.id(), t.organisation.code, /*unlinked=*/true);
  // Sessions, Login-As sessions it opened, sign-ins and project grants go with it (ON DELETE CASCADE).
  call.db().prepare("DELETE FROM users WHERE id = ?1").bindAll(t.id()).run();
  tx.commit();
  call.noContent();
}

// Has no self check, so administrators may end their own sessions too. The account stays enabled
// and can sign in again at once.
void endUserSessions(Call& call) {
  Target t = target(call);
  Db::Transaction tx(call.db());
  endSessions(call, t.id(), t.organisation.code, /*unlinked=*/true);
  tx.commit();
  call.json(Json{{"user", userOf(call, t.organisation.code, t.id())}});
}

// A host administrator works as one of a client organisation's users, with that user's real
// permissions, in a session of its own.
void loginAs(Call& call) {
  // Does its own checks and lookup instead of calling target, so the demo organisation is not
  // refused here; no field of the account is changed.
  Principal actor = authenticate(call);
  if (!actor.isHostAdministrator()) throw HttpError(403, "Only host administrators may use Login-As.");
  std::string organisation = call.param(1);
  std::string targetId = call.param(2);

  std::string targetEmail, kind;
  bool enabled = false;
  {
    // The block ends the read before the transaction begins, and the values needed later are
    // copied out of it.
    auto q = call.db().prepare(
        "SELECT u.email, u.enabled, o.kind FROM users u JOIN organisations o ON o.code = u.organisation "
        "WHERE u.id = ?1 AND u.organisation = ?2");
    q.bindAll(targetId, organisation);
    if (!q.step()) throw HttpError(404, "No such user in this organisation.");
    targetEmail = q.text(0);
    enabled = q.flag(1);
    kind = q.text(2);
  }
  // Staff of the host organisation are colleagues, not customers: nobody acts as them.
  if (kind == "host") throw HttpError(403, "Login-As is only available for client organisations.");
  if (!enabled) throw HttpError(409, "This account is disabled.");

  // The audit row and the new session share one transaction, so no Login-As session starts without
  // a record of who opened it.
  Db::Transaction tx(call.db());
  call.db()
      .prepare(
          "INSERT INTO login_as_audit(actor_id, actor_email, target_id, target_email, organisation, "
          "created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bindAll(actor.userId, actor.email, targetId, targetEmail, organisation, nowSeconds())
      .run();
  Json grant = issueGrant(call, targetId, actor.userId);
  tx.commit();
  call.json(grant);
}

// issueInvitation seals a link under this text and openInvitationLinks opens it under the same
// one, rebuilt from the row's token_hash, so the two must stay in step.
std::string invitationPurpose(const std::string& tokenHash) { return "invitation " + tokenHash; }

}  // namespace

// Leaves the transaction to its caller; addUser and inviteAccountsWithoutPassword both hold one,
// so an old invitation is not lost if storing the new one fails.
std::string issueInvitation(Db& db, const SecretBox& secrets, const std::string& origin, const std::string& userId,
                            int64_t now) {
  std::string token = randomToken();
  std::string hash = sha256Hex(token);
  // The token is URL-safe base64, so it goes into the query as it is.
  std::string link = origin + kSetPasswordPath + "?invitation=" + token;
  // user_id is UNIQUE in invitations, so the insert would fail while an older row exists. Removing
  // that row also ends the earlier link.
  db.prepare("DELETE FROM invitations WHERE user_id = ?1").bindAll(userId).run();
  db.prepare(
        "INSERT INTO invitations(token_hash, user_id, sealed_link, created_at, expires_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5)")
      .bindAll(hash, userId, secrets.seal(link, invitationPurpose(hash)), now, now + kInvitationLifetime)
      .run();
  return link;
}

// Does not use the invitation up, so the same link can be opened again until acceptInvitation
// succeeds or it expires. Expired rows are cleared on each call, whatever the token.
std::optional<Invitation> openInvitation(Db& db, std::string_view token, int64_t now) {
  db.prepare("DELETE FROM invitations WHERE expires_at <= ?1").bindAll(now).run();
  if (!isBase64Url43(token)) return std::nullopt;
  // The organisation is checked again at this point, so a link issued earlier finds nothing once
  // password login has been turned off there.
  auto q = db.prepare(
      "SELECT i.token_hash, u.id, u.email, o.code, o.name FROM invitations i "
      "JOIN users u ON u.id = i.user_id JOIN organisations o ON o.code = u.organisation "
      "WHERE i.token_hash = ?1 AND i.expires_at > ?2 AND o.password_login = 1 AND o.demo = 0");
  q.bindAll(sha256Hex(token), now);
  if (!q.step()) return std::nullopt;
  return Invitation{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4)};
}

bool acceptInvitation(Db& db, const Invitation& invitation, const std::string& passwordHash) {
  Db::Transaction tx(db);
  // The delete decides who wins: if two requests opened the same link, one removes the row and the
  // other sees 0 changes and returns false with the password untouched. Expiry is not tested
  // again, so the Invitation should come fresh from openInvitation.
  db.prepare("DELETE FROM invitations WHERE token_hash = ?1 AND user_id = ?2")
      .bindAll(invitation.tokenHash, invitation.userId)
      .run();
  if (db.changes() != 1) return false;
  db.prepare("UPDATE users SET password_hash = ?2 WHERE id = ?1").bindAll(invitation.userId, passwordHash).run();
  tx.commit();
  return true;
}

// Can be repeated: accounts with an unexpired invitation are passed over, and those whose
// invitation ran out get a new one. Returns how many were issued.
int64_t inviteAccountsWithoutPassword(Db& db, const SecretBox& secrets, const std::string& origin, int64_t now) {
  Db::Transaction tx(db);
  // The ids are gathered first because issueInvitation writes to the table this query reads; the
  // query is finished before the first write.
  std::vector<std::string> uninvited;
  {
    auto q = db.prepare(
        "SELECT u.id FROM users u JOIN organisations o ON o.code = u.organisation "
        "WHERE o.password_login = 1 AND o.demo = 0 AND o.sso = 0 AND o.google = 0 AND u.password_hash IS NULL "
        "AND NOT EXISTS (SELECT 1 FROM invitations i WHERE i.user_id = u.id AND i.expires_at > ?1)");
    q.bindAll(now);
    while (q.step()) uninvited.push_back(q.text(0));
  }
  for (const std::string& id : uninvited) issueInvitation(db, secrets, origin, id, now);
  tx.commit();
  return int64_t(uninvited.size());
}

std::vector<InvitationLink> openInvitationLinks(Db& db, const SecretBox& secrets, int64_t now) {
  std::vector<InvitationLink> links;
  auto q = db.prepare(
      "SELECT i.token_hash, i.sealed_link, i.expires_at, u.organisation, u.email FROM invitations i "
      "JOIN users u ON u.id = i.user_id WHERE i.expires_at > ?1 ORDER BY u.organisation, u.email");
  q.bindAll(now);
  // A link that secrets cannot open is left out and the rest are still listed.
  while (q.step())
    if (auto link = secrets.open(q.text(1), invitationPurpose(q.text(0))))
      links.push_back({q.text(3), q.text(4), *link, q.integer(2)});
  return links;
}

// NOCASE on email also applies to the UNIQUE pair, so one organisation cannot hold two spellings
// that differ only in case. A NULL password_hash marks an account that has not chosen a password,
// which inviteAccountsWithoutPassword looks for.
Schema usersSchema() {
  return {
      {1, "users", R"sql(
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
)sql"},
      {1, "users", R"sql(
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
)sql"},
      {5, "users", R"sql(
-- One open invitation per account, to choose its first password; spent, replaced or gone with the
-- account. The token is kept only as its SHA-256 digest, the link only sealed (secrets.h).
CREATE TABLE invitations(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE REFERENCES users(id) ON DELETE CASCADE,
  sealed_link TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
);
)sql"},
  };
}

// In each pattern the first group is the organisation's code and the second the user's id, which
// the handlers read as param(1) and param(2).
void registerUserRoutes(Router& router) {
  router.get(Router::api("organisations/([^/]+)/users"), listUsers);
  router.post(Router::api("organisations/([^/]+)/users"), addUser);
  router.post(Router::api("organisations/([^/]+)/users/([^/]+)/login-as"), loginAs);
  router.post(Router::api("organisations/([^/]+)/users/([^/]+)/role"), changeRole);
  router.post(Router::api("organisations/([^/]+)/users/([^/]+)/delete"), deleteUser);
  router.post(Router::api("organisations/([^/]+)/users/([^/]+)/end-session"), endUserSessions);
  router.post(Router::api("organisations/([^/]+)/users/([^/]+)"), editUser);
}

}  // namespace orvane::server
