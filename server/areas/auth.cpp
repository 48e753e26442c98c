/*
 * Turns credentials into sessions and sessions back into a signed-in user. Password and demo
 * sign-in both end in issueGrant(), which stores a token's digest and hands the token itself to
 * the client. Later requests bring that token back, and authenticate() hashes it again to find the
 * session row and build a Principal. The sessions table is the state they share, so revoking a row
 * there ends the session from the next request on.
 */
#include "auth.h"

#include <cctype>

#include "security.h"
#include "validation.h"

namespace orvane::server {
namespace {

// The scheme is matched without regard to case, and spaces or tabs around the token are trimmed:
// "BEARER  abc " gives "abc". A missing header, another scheme and a blank token give none alike.
std::optional<std::string> bearerToken(const httplib::Request& req) {
  std::string header = req.get_header_value("Authorization");
  constexpr std::string_view prefix = "bearer ";
  // Also keeps header[i] in range in the loop below.
  if (header.size() <= prefix.size()) return std::nullopt;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != prefix[i]) return std::nullopt;
  std::string token = header.substr(prefix.size());
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
  while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.erase(0, 1);
  if (token.empty()) return std::nullopt;
  return token;
}

void options(Call& call) {
  if (!call.request.has_param("organisation")) throw HttpError(400, "Query parameter \"organisation\" is required.");
  std::string code = call.request.get_param_value("organisation");
  Json answer{
      {"demo", false}, {"google", false}, {"googleConfigured", false}, {"sso", false}, {"passwordLogin", false}};
  // A malformed or unknown code is not an error: the five flags stay false.
  if (validOrganisationCode(code)) {
    auto q = call.db().prepare(std::string("SELECT o.demo, o.google, ") + kGoogleConfiguredSql +
                               ", o.sso, o.password_login FROM organisations o WHERE o.code = ?1");
    q.bindAll(code);
    if (q.step()) {
      answer["demo"] = q.flag(0);
      answer["google"] = q.flag(1);
      answer["googleConfigured"] = q.flag(2);
      answer["sso"] = q.flag(3);
      answer["passwordLogin"] = q.flag(4);
    }
  }
  call.json(answer);
}

// Signs in without a password as the oldest enabled user of a demo organisation; the id settles
// ties in creation time, so the choice is stable.
void demo(Call& call) {
  auto q = call.db().prepare(
      "SELECT u.id FROM users u JOIN organisations o ON o.code = u.organisation "
      "WHERE o.demo = 1 AND u.enabled = 1 ORDER BY u.created_at, u.id LIMIT 1");
  if (!q.step()) throw HttpError(404, "No demo organisation is available.");
  std::string userId = q.text(0);
  call.json(issueGrant(call, userId));
}

// Equality covers both the id and the hash, which is what lets login() notice a changed password.
struct PasswordAccount {
  std::string userId;
  std::string hash;
  bool operator==(const PasswordAccount&) const = default;
};

// An unknown address, a disabled user, an account without a password and an organisation with
// password sign-in turned off give the same empty result, so login() answers them alike.
std::optional<PasswordAccount> passwordAccount(Db& db, const std::string& organisation, const std::string& email) {
  auto q = db.prepare(
      "SELECT u.id, u.password_hash FROM users u JOIN organisations o ON o.code = u.organisation "
      "WHERE o.code = ?1 AND o.password_login = 1 AND u.email = ?2 AND u.enabled = 1 "
      "AND u.password_hash IS NOT NULL");
  q.bindAll(organisation, email);
  if (!q.step()) return std::nullopt;
  return PasswordAccount{q.text(0), q.text(1)};
}

void login(Call& call) {
  std::string organisation = call.string("organisation");
  std::string email = call.string("email");
  std::string password = call.string("password", Text::Secret);

  auto admission = admitPasswordGuess(call, organisation, email);
  // The lines below dereference the guess, so they rely on this call not returning.
  if (!admission.guess) call.tooManyRequests(admission.retryAfter, kTooManyGuesses);
  auto account = passwordAccount(call.db(), organisation, email);
  std::optional<std::string> stored;
  if (account) stored = account->hash;
  // The check runs even when no account was found, with an empty stored hash. It works on copied
  // strings, so no query stays open meanwhile.
  bool ok = call.unlocked([&] { return call.services.passwordCheck(password, stored); });
  // The account may have been disabled or given a new password while the hash ran.
  if (ok && passwordAccount(call.db(), organisation, email) != account) ok = false;
  if (!ok) {
    admission.guess->failed();
    throw HttpError(401, "Invalid credentials.");
  }
  // The grant comes before succeeded(), so if creating the session throws, the guess is not
  // recorded as a success.
  Json grant = issueGrant(call, account->userId);
  admission.guess->succeeded();
  call.json(grant);
}

void me(Call& call) {
  Principal who = authenticate(call);
  call.json(userRecord(call.db(), who.userId));
}

// Ends only the session whose token was presented; the user's other sessions go on. The row is
// marked rather than deleted.
void logout(Call& call) {
  Principal who = authenticate(call);
  call.db()
      .prepare("UPDATE sessions SET revoked_at = ?2 WHERE token_hash = ?1 AND revoked_at IS NULL")
      .bindAll(who.tokenHash, nowSeconds())
      .run();
  call.noContent();
}

}  // namespace

// The guess is counted under two keys, so changing the address tried doesn't escape the source's
// limit, nor changing the source the account's.
GuessLimiter::Admission admitPasswordGuess(Call& call, const std::string& organisation, const std::string& email) {
  return call.services.throttles.guesses.admit(
      {GuessLimiter::accountKey(organisation, email), GuessLimiter::sourceKey(call.source())});
}

// User and organisation are joined in afresh on each call, so a changed role or a disabled account
// takes effect at the next request without touching the session. Expiry is strict: a session with
// expires_at 1000 is already refused at second 1000.
Principal authenticate(Call& call) {
  auto token = bearerToken(call.request);
  if (!token) throw HttpError(401, "A bearer token is required.");
  auto q = call.db().prepare(
      "SELECT s.user_id, s.impersonator_id, u.email, u.organisation, o.kind, u.role, u.read_only "
      "FROM sessions s JOIN users u ON u.id = s.user_id JOIN organisations o ON o.code = u.organisation "
      "WHERE s.token_hash = ?1 AND s.revoked_at IS NULL AND s.expires_at > ?2 AND u.enabled = 1");
  std::string tokenHash = sha256Hex(*token);
  q.bindAll(tokenHash, nowSeconds());
  if (!q.step()) throw HttpError(401, "The session is not valid.");
  Principal who;
  who.userId = q.text(0);
  who.impersonatorId = q.optionalText(1);
  who.email = q.text(2);
  who.organisation = q.text(3);
  who.organisationKind = q.text(4);
  who.role = q.text(5);
  who.readOnly = q.flag(6);
  who.tokenHash = tokenHash;
  return who;
}

std::string displayName(const std::string& firstName, const std::string& lastName, const std::string& email) {
  std::string name = firstName;
  // The space goes in only between two names, so a single name has none at either end.
  if (!name.empty() && !lastName.empty()) name += ' ';
  name += lastName;
  return name.empty() ? email : name;
}

// Does not look at whether the user is enabled; callers that need that must check it first, as the
// sign-in queries and authenticate() do.
Json userRecord(Db& db, const std::string& userId) {
  auto q = db.prepare(
      "SELECT u.id, u.first_name, u.last_name, u.email, u.role, u.organisation, o.name, o.kind "
      "FROM users u JOIN organisations o ON o.code = u.organisation WHERE u.id = ?1");
  q.bindAll(userId);
  if (!q.step()) throw HttpError(404, "No such user.");
  return Json{{"id", q.text(0)},
              {"displayName", displayName(q.text(1), q.text(2), q.text(3))},
              {"email", q.text(3)},
              {"role", q.text(4)},
              {"organisation", q.text(5)},
              {"organisationName", q.text(6)},
              {"organisationType", q.text(7)}};
}

// Does no credential check of its own. The user record is read first, so an unknown id ends in 404
// before a session is stored. The returned token can't be recovered later, since only its digest
// is kept. With now at 1000 and a lifetime of 3600, expires_at is 4600 while the client is told
// 3600.
Json issueGrant(Call& call, const std::string& userId, const std::optional<std::string>& impersonatorId) {
  Json user = userRecord(call.db(), userId);
  std::string token = randomToken();
  int64_t now = nowSeconds();
  int64_t lifetime = call.config().tokenLifetime;
  call.db()
      .prepare(
          "INSERT INTO sessions(token_hash, user_id, impersonator_id, created_at, expires_at) "
          "VALUES(?1, ?2, ?3, ?4, ?5)")
      .bindAll(sha256Hex(token), userId, impersonatorId, now, now + lifetime)
      .run();
  return Json{{"token", token}, {"expiresIn", lifetime}, {"user", std::move(user)}};
}

// Both user columns cascade, so deleting a user takes along sessions opened as that user and those
// the user opened as impersonator.
Schema authSchema() {
  return {
      {1, "auth", R"sql(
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
)sql"},
  };
}

// The me and logout handlers call authenticate() themselves; the other three work without a
// session.
void registerAuthRoutes(Router& router) {
  router.get(Router::api("auth/options"), options);
  router.post(Router::api("auth/demo"), demo);
  router.post(Router::api("auth/login"), login);
  router.get(Router::api("auth/me"), me);
  router.post(Router::api("auth/logout"), logout);
}

}  // namespace orvane::server
