/*
 * Signs desktop users in through the browser and lets invited users choose a password. The app
 * starts an attempt with a challenge and receives an id and a page address; the page's form checks
 * the password and marks the attempt completed; the app's poll proves that it knows the verifier
 * behind the challenge and collects the grant once. The steps share only the sign_in_attempts row.
 * Password hashing runs with the call unlocked, so what was read before it must be checked again
 * afterwards.
 */
#include "sso.h"

#include "auth.h"
#include "security.h"
#include "users.h"
#include "validation.h"

namespace orvane::server {
namespace {

// Wrong passwords allowed on one attempt before it fails for good.
constexpr int64_t kMaxFailures = 5;

// Not stored but worked out by findAttempt from the times in the row. The page takes a password
// only while Pending, and poll issues a grant only when Done.
enum class AttemptStatus { Pending, Done, Collected, Failed, Expired };

// A snapshot of one row with its organisation. It can go stale while the call is unlocked, which
// is why signInSubmit loads it a second time.
struct Attempt {
  std::string idHash;
  std::string organisation;
  std::string organisationName;
  bool google = false;
  // The SHA-256 digest of the app's verifier in URL-safe base64, the form in which poll compares
  // it.
  std::string challenge;
  // Written in the same UPDATE as completed_at, so poll may dereference it once the status is
  // Done.
  std::optional<std::string> userId;
  int64_t failures = 0;
  AttemptStatus status = AttemptStatus::Pending;
};

// Looks the attempt up by the digest of the id, since the id itself is not in the table.
std::optional<Attempt> findAttempt(Db& db, const std::string& id) {
  auto q = db.prepare(
      "SELECT a.id_hash, a.organisation, o.name, o.google AND NOT o.sso, "
      "a.challenge, a.user_id, a.failures, a.expires_at, a.completed_at, a.collected_at, a.failed_at "
      "FROM sign_in_attempts a JOIN organisations o ON o.code = a.organisation WHERE a.id_hash = ?1");
  q.bindAll(sha256Hex(id));
  if (!q.step()) return std::nullopt;
  Attempt a;
  a.idHash = q.text(0);
  a.organisation = q.text(1);
  a.organisationName = q.text(2);
  // True only without SSO: an organisation that has both switched on counts as SSO, and its page
  // gets the general heading.
  a.google = q.flag(3);
  a.challenge = q.text(4);
  a.userId = q.optionalText(5);
  a.failures = q.integer(6);
  // The order matters. A collected attempt has completed_at too, so collection is tested first.
  // Expiry comes before completion, so a sign-in that was completed but not collected in time is
  // Expired and yields no grant. With expires_at 1000, second 1000 already counts as expired.
  if (!q.isNull(9))
    a.status = AttemptStatus::Collected;
  else if (!q.isNull(10))
    a.status = AttemptStatus::Failed;
  else if (nowSeconds() >= q.integer(7))
    a.status = AttemptStatus::Expired;
  else if (!q.isNull(8))
    a.status = AttemptStatus::Done;
  return a;
}

void start(Call& call) {
  // Anyone may start one, and each is a row: bounded per source, and gone once expired.
  if (int64_t wait = call.services.throttles.desktopStarts.take(call.source()))
    call.tooManyRequests(wait, "Too many sign-ins started. Try again later.");
  std::string organisation = call.string("organisation");
  std::string challenge = call.string("challenge");
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character that takes 43 characters
  // without padding. A challenge of another length could never match in poll, so it is refused at
  // once.
  if (!isBase64Url43(challenge)) throw HttpError(400, "The challenge must be 43 characters of URL-safe base64.");
  // Google counts only when it is also configured. An unknown code and an organisation with
  // neither method get the same answer.
  auto q = call.db().prepare(
      std::string("SELECT 1 FROM organisations o WHERE o.code = ?1 AND (o.sso = 1 OR (o.google = 1 AND ") +
      kGoogleConfiguredSql + "))");
  q.bindAll(organisation);
  if (!q.step()) throw HttpError(400, "Browser sign-in is not available for this organisation.");

  int64_t now = nowSeconds();
  deleteExpiredSignIns(call.db(), now);
  std::string id = randomToken();
  // The columns left out stay NULL, and failures starts at 0, which findAttempt reads as Pending.
  call.db()
      .prepare(
          "INSERT INTO sign_in_attempts(id_hash, organisation, challenge, created_at, expires_at) "
          "VALUES(?1, ?2, ?3, ?4, ?5)")
      .bindAll(sha256Hex(id), organisation, challenge, now, now + call.config().ssoLifetime)
      .run();
  // The id is URL-safe base64, so it goes into the query as it is.
  call.json(Json{{"id", id}, {"url", call.config().origin() + "/sso/sign-in?attempt=" + id}});
}

// Called repeatedly by the app: an empty answer means the user has not finished yet, and the grant
// comes once.
void poll(Call& call) {
  std::string id = call.string("id");
  std::string verifier = call.string("verifier");
  // Expired rows go first, so an attempt past its time normally answers 404. The 410 for expiry is
  // left for one that runs out between this line and findAttempt.
  deleteExpiredSignIns(call.db(), nowSeconds());
  auto attempt = findAttempt(call.db(), id);
  if (!attempt) throw HttpError(404, "Unknown sign-in.");
  // Checked before the status is told. The id also stands in the page address, so knowing it alone
  // must be enough neither to follow the attempt nor to collect its grant.
  if (!equalSecrets(sha256Base64Url(verifier), attempt->challenge))
    throw HttpError(400, "The proof key does not match.");
  switch (attempt->status) {
    case AttemptStatus::Pending:
      call.noContent();
      return;
    case AttemptStatus::Collected:
      throw HttpError(410, "This sign-in was already completed.");
    case AttemptStatus::Failed:
      throw HttpError(410, "This sign-in failed.");
    case AttemptStatus::Expired:
      throw HttpError(410, "This sign-in expired.");
    case AttemptStatus::Done:
      break;
  }
  Db::Transaction tx(call.db());
  // Claims the attempt. Two polls may both have seen Done, but only one UPDATE finds collected_at
  // still NULL; the other changes no row and gets 410.
  call.db()
      .prepare("UPDATE sign_in_attempts SET collected_at = ?2 WHERE id_hash = ?1 AND collected_at IS NULL")
      .bindAll(attempt->idHash, nowSeconds())
      .run();
  if (call.db().changes() != 1) throw HttpError(410, "This sign-in was already completed.");
  // The account may have been disabled after the password was entered. Throwing here leaves the
  // transaction uncommitted, so the claim is not kept either.
  auto enabled = call.db().prepare("SELECT 1 FROM users WHERE id = ?1 AND enabled = 1");
  enabled.bindAll(*attempt->userId);
  if (!enabled.step()) throw HttpError(403, "This account is disabled.");
  // Issued before the commit: if this throws, the attempt does not stay marked as collected and
  // the app can poll again.
  Json grant = issueGrant(call, *attempt->userId);
  tx.commit();
  call.json(grant);
}

// ----- Browser pages -----

void securePage(Call& call) {
  auto& res = call.response;
  // Everything not named is blocked, scripts and images included. The style block in page() needs
  // 'unsafe-inline'. The app's scheme stands beside 'self' because some browsers apply form-action
  // to the redirect that answers a form as well.
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' orvane-lumetra:; "
                 "frame-ancestors 'none'; base-uri 'none'");
  // Says the same as frame-ancestors, for browsers that do not know that directive.
  res.set_header("X-Frame-Options", "DENY");
  // The page URL carries the attempt secret: never hand it to another site.
  res.set_header("Referrer-Policy", "same-origin");
  // The forms carry the attempt id or the invitation token in a hidden field, so no copy of them
  // should stay in a cache.
  res.set_header("Cache-Control", "no-store");
}

// Escapes the title but inserts bodyHtml as it is: callers must escape each value they build into
// it.
std::string page(const std::string& title, const std::string& bodyHtml) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<title>" +
         escapeHtml(title) +
         "</title><style>"
         "body{font-family:system-ui,sans-serif;background:#f4f5f7;color:#1b1d21;margin:0}"
         "main{max-width:380px;margin:10vh auto;background:#fff;border:1px solid #d8dbe0;"
         "border-radius:16px;padding:28px}"
         "h1{font-size:1.35rem;margin:0 0 .4rem}p{line-height:1.5}.muted{color:#5c6370;font-size:.9rem}"
         "label{display:block;margin:14px 0 4px;font-weight:600}"
         "input{width:100%;box-sizing:border-box;padding:10px;border:1px solid #b9bec7;border-radius:10px;"
         "font-size:1rem}"
         "button,.button{display:inline-block;margin-top:20px;width:100%;padding:11px;border:0;"
         "border-radius:12px;background:#2d4bd1;color:#fff;font-size:1rem;font-weight:700;"
         "text-align:center;text-decoration:none;cursor:pointer}"
         ".error{color:#b3261e;font-weight:600}"
         "</style></head><body><main>" +
         bodyHtml + "</main></body></html>\n";
}

// Takes plain text for both title and text; markup in them would appear on the page as typed.
void messagePage(Call& call, int status, const std::string& title, const std::string& text) {
  securePage(call);
  call.html(page(title, "<h1>" + escapeHtml(title) + "</h1><p>" + escapeHtml(text) + "</p>"), status);
}

// Shows the form the first time and again after a refusal, with the status saying which: 200, 401
// or 429. The email is filled in again, the password is not.
void formPage(Call& call, const Attempt& attempt, const std::string& attemptId, bool returnNative,
              const std::string& email, const std::string& error, int status) {
  std::string heading = attempt.google ? "Sign in with Google" : "Sign in to " + attempt.organisationName;
  std::string body = "<h1>" + escapeHtml(heading) + "</h1>";
  body += "<p class=\"muted\">" + escapeHtml(attempt.organisationName) + " (" + escapeHtml(attempt.organisation) +
          ") · Orvane Lumetra desktop app. Continue only if you started this sign-in in the app "
          "yourself.</p>";
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + escapeHtml(error) + "</p>";
  body += "<form method=\"post\" action=\"/sso/sign-in\">";
  // Hands the attempt id to signInSubmit, as the form's action carries no query.
  body += "<input type=\"hidden\" name=\"attempt\" value=\"" + escapeHtml(attemptId) + "\">";
  if (returnNative) body += "<input type=\"hidden\" name=\"returnTo\" value=\"native\">";
  body +=
      "<label for=\"email\">Email</label><input id=\"email\" name=\"email\" type=\"email\" "
      "autocomplete=\"username\" required autofocus value=\"" +
      escapeHtml(email) + "\">";
  body +=
      "<label for=\"password\">Password</label><input id=\"password\" name=\"password\" "
      "type=\"password\" autocomplete=\"current-password\" required>";
  body += "<button type=\"submit\">Sign in</button></form>";
  securePage(call);
  call.html(page(heading, body), status);
}

// Shows the page for an attempt that can no longer take a sign-in; false when it still can.
bool finishedPage(Call& call, const std::optional<Attempt>& attempt) {
  // After true, a page has been sent and the caller must return. After false, the attempt exists
  // and is Pending, so callers may dereference it.
  if (!attempt) {
    messagePage(call, 404, "Sign-in link not valid",
                "This sign-in link is not valid. Start a new sign-in from the Orvane Lumetra app.");
    return true;
  }
  switch (attempt->status) {
    case AttemptStatus::Pending:
      return false;
    // For the browser both mean the same: its part ended with the right password, whether or not
    // the app has collected the grant.
    case AttemptStatus::Done:
    case AttemptStatus::Collected:
      messagePage(call, 409, "Sign-in already complete",
                  "This sign-in is already complete. You can return to the Orvane Lumetra app.");
      return true;
    case AttemptStatus::Failed:
      messagePage(call, 410, "Sign-in failed",
                  "This sign-in was stopped after too many failed tries. Start a new sign-in from "
                  "the Orvane Lumetra app.");
      return true;
    case AttemptStatus::Expired:
      messagePage(call, 410, "Sign-in expired",
                  "This sign-in has expired. Start a new sign-in from the Orvane Lumetra app.");
      return true;
  }
  // Each state above returns by itself; this line gives the function a value on the path the
  // compiler still sees.
  return true;
}

// The user id and password hash of an enabled account of the organisation.
std::optional<std::pair<std::string, std::string>> formAccount(Db& db, const std::string& organisation,
                                                               const std::string& email) {
  // Unknown, disabled and passwordless accounts all give no row, so the form answers them with the
  // same message as a wrong password.
  auto q = db.prepare(
      "SELECT id, password_hash FROM users WHERE organisation = ?1 AND email = ?2 AND enabled = 1 "
      "AND password_hash IS NOT NULL");
  q.bindAll(organisation, email);
  if (!q.step()) return std::nullopt;
  return std::pair{q.text(0), q.text(1)};
}

// One value of a form or query parameter; a repeated one counts as missing.
std::optional<std::string> singleParam(const httplib::Request& req, const char* key) {
  // Missing and repeated both give nullopt, while a single empty value gives an empty string.
  if (req.get_param_value_count(key) != 1) return std::nullopt;
  return req.get_param_value(key);
}

// Shown while the guess throttle holds the account or the source.
std::string waitMessage(int64_t retryAfter) {
  // Rounds up, so nobody is told to return too early: 60 seconds give (60 + 59) / 60 = 1 minute,
  // 61 seconds give 2.
  int64_t minutes = (retryAfter + 59) / 60;
  return "Too many failed sign-ins. Try again in " + std::to_string(minutes) +
         (minutes == 1 ? " minute." : " minutes.");
}

bool formEncoded(const httplib::Request& req) {
  // Compares only the beginning, because a charset may follow the media type.
  return req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0;
}

// A browser names the page a form was posted from; none (curl) is let through.
bool sentFromHere(Call& call) {
  if (!call.request.has_header("Origin")) return true;
  std::string origin = call.request.get_header_value("Origin");
  // The configured origin and the loopback address with the server's port both count as this
  // server. The match is exact, so an Origin of "null" is refused.
  return origin == call.config().origin() || origin == "https://127.0.0.1:" + std::to_string(call.config().port);
}

void signInPage(Call& call) {
  deleteExpiredSignIns(call.db(), nowSeconds());
  auto id = singleParam(call.request, "attempt");
  // A missing or repeated id is handled like an unknown attempt and gets the 404 page.
  auto attempt = id ? findAttempt(call.db(), *id) : std::nullopt;
  if (finishedPage(call, attempt)) return;
  bool returnNative = singleParam(call.request, "returnTo").value_or("") == "native";
  formPage(call, *attempt, *id, returnNative, "", "", 200);
}

// Tests the form, its origin, the attempt and the throttle before it spends time on the password
// hash. The outcome is then recorded twice: with the throttle, which outlasts the attempt, and in
// the attempt's own row.
void signInSubmit(Call& call) {
  const auto& req = call.request;
  if (!formEncoded(req)) {
    messagePage(call, 400, "Sign-in failed", "The sign-in form was not sent correctly.");
    return;
  }
  // A form posted from another site is refused; the attempt id in it is the main guard.
  if (!sentFromHere(call)) {
    messagePage(call, 403, "Sign-in refused", "This sign-in form was sent from another site.");
    return;
  }
  auto id = singleParam(req, "attempt");
  auto attempt = id ? findAttempt(call.db(), *id) : std::nullopt;
  if (finishedPage(call, attempt)) return;
  bool returnNative = singleParam(req, "returnTo").value_or("") == "native";
  std::string email = singleParam(req, "email").value_or("");
  std::string password = singleParam(req, "password").value_or("");

  // Failures count per account and source across attempts: a new attempt is free to start.
  auto admission = admitPasswordGuess(call, attempt->organisation, email);
  // While held, the password is not looked at and the attempt's failure count stays as it is, so
  // waiting does not use up tries.
  if (!admission.guess) {
    call.response.set_header("Retry-After", std::to_string(admission.retryAfter));
    formPage(call, *attempt, *id, returnNative, email, waitMessage(admission.retryAfter), 429);
    return;
  }
  const std::string organisation = attempt->organisation;
  auto account = formAccount(call.db(), organisation, email);
  // Stays empty when there is no such account; the check below runs all the same, so an unknown
  // email takes the same path as a known one.
  std::optional<std::string> stored;
  if (account) stored = account->second;
  bool ok = call.unlocked([&] { return call.services.passwordCheck(password, stored); });
  // Relocked: the account or the attempt may have changed while the hash ran. A wrong guess
  // counts even when its attempt ended meanwhile.
  if (ok && formAccount(call.db(), organisation, email) != account) ok = false;
  // A right password also lands here if the account changed during the hash, for example because
  // it was disabled or given another password.
  if (!ok) admission.guess->failed();
  // Another form for the same attempt may have failed or finished it meanwhile. The fresh copy
  // keeps the count below right and stops a late sign-in on an ended attempt.
  attempt = findAttempt(call.db(), *id);
  if (finishedPage(call, attempt)) return;
  std::string userId = account ? account->first : std::string();
  int64_t now = nowSeconds();
  if (!ok) {
    // The stored count does not include this failure yet: with 3 stored, 3 + 1 is below 5 and the
    // form returns; with 4 stored, 4 + 1 reaches 5 and the attempt ends.
    bool stop = attempt->failures + 1 >= kMaxFailures;
    // Count and failed_at change in one statement. Before the last try the CASE keeps failed_at as
    // it was.
    call.db()
        .prepare(
            "UPDATE sign_in_attempts SET failures = failures + 1, "
            "failed_at = CASE WHEN ?2 THEN ?3 ELSE failed_at END WHERE id_hash = ?1")
        .bindAll(attempt->idHash, stop, now)
        .run();
    if (stop) {
      // Sets the state by hand on the snapshot, which was read before the UPDATE, so that
      // finishedPage shows the failure page.
      attempt->status = AttemptStatus::Failed;
      finishedPage(call, attempt);
    } else {
      formPage(call, *attempt, *id, returnNative, email, "Email or password is incorrect.", 401);
    }
    return;
  }
  admission.guess->succeeded();
  // Repeats in SQL what finishedPage tested on the snapshot, so a completed or failed attempt is
  // not completed over again.
  call.db()
      .prepare(
          "UPDATE sign_in_attempts SET user_id = ?2, completed_at = ?3 "
          "WHERE id_hash = ?1 AND completed_at IS NULL AND failed_at IS NULL")
      .bindAll(attempt->idHash, userId, now)
      .run();
  securePage(call);
  // A redirect with a body: the browser is sent to the app by the Location header set below, and
  // the page with its button remains for one that does not follow it.
  call.html(
      page("Sign-in complete", std::string("<h1>Sign-in complete</h1><p>You can close this page and return to the "
                                           "Orvane Lumetra app.</p><a class=\"button\" href=\"") +
                                   kAppCompletionLink + "\">Open Orvane Lumetra</a>"),
      302);
  call.response.set_header("Location", kAppCompletionLink);
}

// ----- Choosing the password of an invitation -----

constexpr size_t kMinPasswordLength = 12;

// One text for all cases: openInvitation returns no reason, so the page cannot tell a used link
// from an expired or unknown one.
void invitationGonePage(Call& call) {
  messagePage(call, 404, "Link not valid",
              "This link is not valid: it was used already, replaced by a newer one, or it has expired. Ask your "
              "administrator for a new invitation.");
}

// The email field has no name and so is not posted; the account comes from the invitation alone.
// The token travels in the hidden field.
void setPasswordForm(Call& call, const Invitation& invitation, const std::string& token, const std::string& error,
                     int status) {
  const std::string heading = "Choose your password";
  std::string body = "<h1>" + escapeHtml(heading) + "</h1>";
  body += "<p class=\"muted\">" + escapeHtml(invitation.organisationName) + " (" + escapeHtml(invitation.organisation) +
          ") · Orvane Lumetra. Choose a password of at least " + std::to_string(kMinPasswordLength) +
          " characters to sign in with " + escapeHtml(invitation.email) + ".</p>";
  if (!error.empty()) body += "<p class=\"error\" role=\"alert\">" + escapeHtml(error) + "</p>";
  body += "<form method=\"post\" action=\"" + std::string(kSetPasswordPath) + "\">";
  body += "<input type=\"hidden\" name=\"invitation\" value=\"" + escapeHtml(token) + "\">";
  // For password managers: the account the new password belongs to.
  body +=
      "<label for=\"email\">Email</label><input id=\"email\" type=\"email\" autocomplete=\"username\" "
      "readonly value=\"" +
      escapeHtml(invitation.email) + "\">";
  // minlength only helps the user in the browser. setPasswordSubmit checks the length itself, as a
  // form can be sent without it.
  body +=
      "<label for=\"password\">New password</label><input id=\"password\" name=\"password\" type=\"password\" "
      "autocomplete=\"new-password\" minlength=\"" +
      std::to_string(kMinPasswordLength) + "\" required autofocus>";
  body +=
      "<label for=\"confirmation\">Confirm password</label><input id=\"confirmation\" name=\"confirmation\" "
      "type=\"password\" autocomplete=\"new-password\" minlength=\"" +
      std::to_string(kMinPasswordLength) + "\" required>";
  body += "<button type=\"submit\">Set password</button></form>";
  securePage(call);
  call.html(page(heading, body), status);
}

// Showing the form does not spend the invitation, so the link may be opened or reloaded until
// setPasswordSubmit accepts it.
void setPasswordPage(Call& call) {
  auto token = singleParam(call.request, "invitation");
  auto invitation = token ? openInvitation(call.db(), *token, nowSeconds()) : std::nullopt;
  if (!invitation) {
    invitationGonePage(call);
    return;
  }
  setPasswordForm(call, *invitation, *token, "", 200);
}

void setPasswordSubmit(Call& call) {
  const auto& req = call.request;
  if (!formEncoded(req)) {
    messagePage(call, 400, "Password not set", "The form was not sent correctly.");
    return;
  }
  if (!sentFromHere(call)) {
    messagePage(call, 403, "Password not set", "This form was sent from another site.");
    return;
  }
  auto token = singleParam(req, "invitation");
  auto invitation = token ? openInvitation(call.db(), *token, nowSeconds()) : std::nullopt;
  // Held like a password guess: a wrong token counts against its source, and while the account
  // or the source waits after failed sign-ins, no password is set either.
  std::vector<std::string> keys;
  // Without a valid invitation no account is known, and only the source can be held or counted.
  if (invitation) keys.push_back(GuessLimiter::accountKey(invitation->organisation, invitation->email));
  keys.push_back(GuessLimiter::sourceKey(call.source()));
  auto admission = call.services.throttles.guesses.admit(std::move(keys));
  if (!admission.guess) {
    call.response.set_header("Retry-After", std::to_string(admission.retryAfter));
    // With a good invitation the form stays on the page, so the user can send it again after the
    // wait.
    if (invitation)
      setPasswordForm(call, *invitation, *token, waitMessage(admission.retryAfter), 429);
    else
      messagePage(call, 429, "Password not set", waitMessage(admission.retryAfter));
    return;
  }
  if (!invitation) {
    // Counts against the source alone, the only key present when there is no invitation.
    admission.guess->failed();
    invitationGonePage(call);
    return;
  }
  // A form that is not filled in right is no guess: the invitation was good.
  std::string password = singleParam(req, "password").value_or("");
  std::string confirmation = singleParam(req, "confirmation").value_or("");
  // A missing or repeated field has become an empty string and fails here. Returning spends
  // neither the invitation nor a guess.
  if (characters(password) < kMinPasswordLength) {
    setPasswordForm(call, *invitation, *token,
                    "Choose a password of at least " + std::to_string(kMinPasswordLength) + " characters.", 400);
    return;
  }
  if (password != confirmation) {
    setPasswordForm(call, *invitation, *token, "The two passwords do not match. Type the same password twice.", 400);
    return;
  }
  // Runs unlocked like the password check in signInSubmit, so the slow hash does not hold the
  // lock.
  std::string hash = call.unlocked([&] { return hashPassword(password); });
  // Relocked: a second form with the same link may have spent it while the hash ran.
  if (!acceptInvitation(call.db(), *invitation, hash)) {
    invitationGonePage(call);
    return;
  }
  // Reported only once the invitation has been accepted; a link spent by another form has already
  // returned above.
  admission.guess->succeeded();
  securePage(call);
  call.html(page("Password set", "<h1>Password set</h1><p>Your password is set. Sign in to " +
                                     escapeHtml(invitation->organisationName) +
                                     " in the Orvane Lumetra app with "
                                     "organisation code <strong>" +
                                     escapeHtml(invitation->organisation) + "</strong>, your email " +
                                     escapeHtml(invitation->email) + " and your new password.</p>"));
}

// Where the instructions send an identity provider's answer. This server's own sign-in pages
// stand in for every provider, so no answer is expected; the page says so rather than a bare 404.
void providerCallback(Call& call) {
  messagePage(call, 404, "Sign-in not available here",
              "This workspace server signs users in on its own pages and takes no answers from an "
              "identity provider. Start the sign-in from the Orvane Lumetra app.");
}

}  // namespace

// Uses the same boundary as findAttempt: a row counts as expired from the second expires_at on.
// Completed attempts that were never collected are deleted too.
void deleteExpiredSignIns(Db& db, int64_t now) {
  db.prepare("DELETE FROM sign_in_attempts WHERE expires_at <= ?1").bindAll(now).run();
}

// Must keep matching the callback pattern in registerSsoRoutes, which accepts a single path
// segment after "code/". The client "acme" gives the origin followed by "/login/oauth2/code/acme".
std::string providerRedirectUri(const Config& config, const std::string& client) {
  return config.origin() + "/login/oauth2/code/" + client;
}

// Deleting an organisation or a user takes their attempts along, so an open sign-in cannot outlive
// its account.
Schema ssoSchema() {
  return {
      {1, "sso", R"sql(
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
)sql"},
  };
}

// The app uses the two API routes. The browser pages have paths of their own and take posts
// through postForm, since an HTML form sends URL-encoded fields and not JSON.
void registerSsoRoutes(Router& router) {
  router.post(Router::api("auth/desktop/start"), start);
  router.post(Router::api("auth/desktop/poll"), poll);
  router.get("/sso/sign-in", signInPage);
  router.postForm("/sso/sign-in", signInSubmit);
  router.get(kSetPasswordPath, setPasswordPage);
  router.postForm(kSetPasswordPath, setPasswordSubmit);
  router.get("/login/oauth2/code/([^/]+)", providerCallback);
}

}  // namespace orvane::server
