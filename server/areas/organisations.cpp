/*
 * Lets host administrators list, create and change client organisations, and edit their own: the
 * name, the logo and, for clients, the way users sign in. A save reads the JSON body into plain
 * structs, checking fields on the way, writes them to the organisations table and reads the row
 * back, so the answer shows what was stored. Reads go through one column list and one row reader,
 * which must agree by position. Looking up SSO host names gives up the handlers' lock, so it has
 * to come before a save loads the stored organisation. Client answers also carry sign-in
 * instructions for the administrator to pass on.
 */
#include "organisations.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "auth.h"
#include "logos.h"
#include "settings.h"
#include "sso.h"
#include "validation.h"

namespace orvane::server {
namespace {

// These three limits are applied through characters(), the name and client ID after trimming, the
// secret as typed.
constexpr size_t kMaxOrganisationName = 200;
constexpr size_t kMaxClientId = 1024;
constexpr size_t kMaxClientSecret = 4096;
// Codes that would read as another route under organisations/.
constexpr std::array<std::string_view, 1> kReservedCodes = {"own"};

// readOrganisation takes these columns by number, 0 to 18, so a new one belongs at the end or
// shifts every index after it. The query must name the table "o". The last column tells only
// whether a secret is held, so the sealed text does not enter an Organisation.
std::string organisationColumns() {
  return std::string("o.code, o.name, o.kind, o.demo, o.password_login, o.sso, o.google, ") + kGoogleConfiguredSql +
         ", o.logo_type, o.logo_data, o.google_domain, o.sso_issuer, o.sso_authorization_uri, o.sso_token_uri, "
         "o.sso_jwk_set_uri, o.sso_user_info_uri, o.sso_client_id, o.sso_authentication_method, "
         "o.sso_client_secret IS NOT NULL";
}

// The statement must stand on a row, after a step() that returned true.
Organisation readOrganisation(const Statement& q) {
  Organisation o;
  o.code = q.text(0);
  o.name = q.text(1);
  o.kind = q.text(2);
  o.demo = q.flag(3);
  o.passwordLogin = q.flag(4);
  o.sso = q.flag(5);
  o.google = q.flag(6);
  o.googleConfigured = q.flag(7);
  o.logoType = q.text(8);
  o.logoData = q.text(9);
  o.googleDomain = q.text(10);
  o.issuer = q.text(11);
  o.authorizationUri = q.text(12);
  o.tokenUri = q.text(13);
  o.jwkSetUri = q.text(14);
  o.userInfoUri = q.text(15);
  o.clientId = q.text(16);
  o.authenticationMethod = q.text(17);
  o.hasClientSecret = q.flag(18);
  return o;
}

// The client secret is write-only: records say whether one is held, never what it is.
Json organisationRecord(const Organisation& o) {
  // The host organisation gets no "sso" object at all; a client gets one whatever its present
  // method, so settings kept from earlier can be shown again. It may hold empty strings.
  Json record{{"name", o.name}, {"code", o.code}, {"kind", o.kind}, {"authentication", o.authentication()}};
  if (!o.host())
    record["sso"] = Json{{"issuer", o.issuer},           {"authorizationUri", o.authorizationUri},
                         {"tokenUri", o.tokenUri},       {"jwkSetUri", o.jwkSetUri},
                         {"userInfoUri", o.userInfoUri}, {"googleDomain", o.googleDomain},
                         {"clientId", o.clientId},       {"authenticationMethod", o.authenticationMethod}};
  record["googleDomain"] = o.googleDomain;
  record["hasClientSecret"] = o.hasClientSecret;
  record["logoType"] = o.logoType;
  record["logoData"] = o.logoData;
  return record;
}

// What an organisation's users do to sign in, for the administrator to pass on.
std::string instructions(const Organisation& o, const Config& config) {
  // The sentence is left open here and finished by the branch of the organisation's method; SSO is
  // tested first, then Google, and password is what remains.
  std::string text = "Users of " + o.name + " sign in to Orvane Lumetra with the organisation code \"" + o.code + "\"";
  if (o.sso) {
    text += ": they enter the code on the sign-in screen, the app opens their browser and they sign in with " + o.name +
            "'s identity provider (OpenID Connect).\n\n"
            "Register this redirect URI with the identity provider for the client ID \"" +
            o.clientId + "\":\n" + providerRedirectUri(config, o.code) +
            "\n\nApp accounts are created at their first sign-in; roles and enabled status are managed in the Users "
            "tab.";
  } else if (o.google) {
    text +=
        ": they enter the code on the sign-in screen, the app opens their browser and they sign in with a Google "
        "account of the domain " +
        o.googleDomain +
        ".\n\nApp accounts are created at their first sign-in; roles and enabled status are managed in the Users "
        "tab.";
    // Google's client ID and secret are entered once, at the host organisation, so this redirect
    // URI is built from "_google" instead of the organisation's code as for SSO.
    if (!o.googleConfigured)
      text +=
          "\n\nGoogle sign-in is not configured yet: enter the Google OAuth client ID and secret under Orvane "
          "Settings of the host organisation, and register this authorized redirect URI with Google:\n" +
          providerRedirectUri(config, "_google");
  } else {
    text += ", their email address and their password.\n\nAdd and manage their accounts in the Users tab.";
  }
  return text;
}

// --- payloads

std::string requiredName(Call& call) {
  // Trimmed before the checks, so a name of spaces counts as missing and outer space is not
  // counted against the limit. The trimmed form is what gets stored.
  std::string name = trimmed(call.string("name"));
  if (name.empty()) throw HttpError(400, "Field \"name\" is required.");
  if (characters(name) > kMaxOrganisationName)
    throw HttpError(400, "Field \"name\" may hold at most " + std::to_string(kMaxOrganisationName) + " characters.");
  return name;
}

// Both strings are empty when there is no logo. The data is the Base64 text of the request, stored
// as it came.
struct Logo {
  std::string type, data;
};

// Empty data means no logo; anything else must be a landscape SVG or PNG.
Logo readLogo(Call& call, bool required) {
  // A type sent without data is dropped below, so a stored type does not outlive its picture.
  Logo logo{call.optionalString("logoType").value_or(""), call.optionalString("logoData").value_or("")};
  if (logo.data.empty()) {
    // Clients must have a logo; for the host organisation it may be left out, and saving without
    // one removes the logo held before.
    if (required) throw HttpError(400, "A landscape SVG or PNG logo is required.");
    logo.type.clear();
    return logo;
  }
  if (auto problem = call.logoProblem(logo.type, logo.data, /*landscape=*/true)) throw HttpError(400, *problem);
  return logo;
}

// Filled by readSso alone, and complete except for clientSecret, whose absence tells
// saveClientFields to leave that column untouched.
struct SsoFields {
  std::string issuer, authorizationUri, tokenUri, jwkSetUri, userInfoUri, clientId, authenticationMethod;
  std::optional<std::string> clientSecret;  // none keeps the stored one
};

// sso is set only when the authentication is "sso". For the other methods its absence makes
// saveClientFields skip the SSO columns.
struct ClientFields {
  std::string name, code, authentication, googleDomain;
  Logo logo;
  std::optional<SsoFields> sso;
};

// A missing key and a null both read as "", leaving it to readSso to decide which fields may be
// empty. A value of another type is refused instead of being converted.
std::string ssoString(const Json& sso, const char* key) {
  auto it = sso.find(key);
  if (it == sso.end() || it->is_null()) return {};
  if (!it->is_string()) throw HttpError(400, std::string("Field \"sso.") + key + "\" must be a string.");
  const auto& text = it->get_ref<const std::string&>();
  // The client secret is taken exactly as typed.
  if (std::string_view(key) != "clientSecret" && hasControlCharacters(text))
    throw HttpError(400, std::string("Field \"sso.") + key + "\" must not hold control characters.");
  return text;
}

// `existing` is null for a new organisation. It is consulted only to learn whether a secret is
// already held, since the others are taken from the payload and not filled in from the stored row.
SsoFields readSso(Call& call, const Organisation* existing) {
  auto it = call.body().find("sso");
  if (it == call.body().end() || !it->is_object()) throw HttpError(400, "Field \"sso\" must be an object.");
  const Json& sso = *it;
  SsoFields f;
  // Each tuple gives the JSON key, the member to fill and whether it may be blank. A new URL field
  // also belongs in the key list of refuseSsoNamesInside, or its host name would go without the
  // lookup.
  for (auto [key, target, optional] :
       {std::tuple{"issuer", &f.issuer, false}, std::tuple{"authorizationUri", &f.authorizationUri, false},
        std::tuple{"tokenUri", &f.tokenUri, false}, std::tuple{"jwkSetUri", &f.jwkSetUri, false},
        std::tuple{"userInfoUri", &f.userInfoUri, true}}) {
    *target = trimmed(ssoString(sso, key));
    // Only userInfoUri can get here blank; the empty string is then saved and clears an earlier
    // value.
    if (target->empty() && optional) continue;
    if (!validPublicHttpsUrl(*target))
      throw HttpError(400, std::string("Field \"sso.") + key + "\" must be a public HTTPS URL.");
  }
  f.clientId = trimmed(ssoString(sso, "clientId"));
  if (f.clientId.empty()) throw HttpError(400, "Field \"sso.clientId\" is required.");
  if (characters(f.clientId) > kMaxClientId) throw HttpError(400, "Field \"sso.clientId\" is too long.");
  // Taken exactly as typed; only a blank one means "keep".
  std::string secret = ssoString(sso, "clientSecret");
  // Trimming serves only to tell whether the secret is blank. A secret typed as " abc " is kept
  // with both spaces, as the identity provider compares it literally.
  if (!trimmed(secret).empty()) {
    if (characters(secret) > kMaxClientSecret) throw HttpError(400, "Field \"sso.clientSecret\" is too long.");
    f.clientSecret = std::move(secret);
  } else if (!existing || !existing->hasClientSecret) {
    // A blank secret cannot mean "keep" when none is held, which is so for a new organisation and
    // for one that has not used SSO before.
    throw HttpError(400, "Field \"sso.clientSecret\" is required.");
  }
  f.authenticationMethod = ssoString(sso, "authenticationMethod");
  // Applies to an update as well: a payload without the method saves client_secret_basic, even
  // where client_secret_post was stored. The accepted pair must match the CHECK on
  // sso_authentication_method.
  if (f.authenticationMethod.empty()) f.authenticationMethod = "client_secret_basic";
  if (f.authenticationMethod != "client_secret_basic" && f.authenticationMethod != "client_secret_post")
    throw HttpError(400,
                    "Field \"sso.authenticationMethod\" must be \"client_secret_basic\" or \"client_secret_post\".");
  return f;
}

// Endpoints whose host is a name are looked up as they are saved: a name whose every address is
// inside (a private network, this machine) is refused as that address would be. A name that
// does not resolve now is taken; it may be set up later. The lookup waits without the
// handlers' lock.
void refuseSsoNamesInside(Call& call) {
  // Runs before readClientFields, on a body nobody has checked yet. Whatever is missing or of the
  // wrong type is therefore passed over in silence and left for readSso to report with its proper
  // message.
  const Json& body = call.body();
  auto authentication = body.find("authentication"), sso = body.find("sso");
  if (authentication == body.end() || *authentication != "sso" || sso == body.end() || !sso->is_object()) return;
  std::vector<std::pair<std::string, std::string>> names;  // field, host name
  for (const char* key : {"issuer", "authorizationUri", "tokenUri", "jwkSetUri", "userInfoUri"}) {
    auto it = sso->find(key);
    if (it == sso->end() || !it->is_string()) continue;
    auto host = publicHttpsUrlHost(trimmed(it->get_ref<const std::string&>()));
    // A URL that names an address directly needs no lookup, and one that publicHttpsUrlHost cannot
    // take is refused by readSso. The host is copied, so the lookup below does not depend on the
    // request body.
    if (host && !host->address) names.emplace_back(key, host->host);
  }
  if (names.empty()) return;
  const HostResolver& resolve = call.services.resolveHost;
  // While the lock is given up, the lambda uses just the copied names and the resolver. Keep
  // database access out of it: other handlers may be running meanwhile.
  std::optional<std::string> inside = call.unlocked([&]() -> std::optional<std::string> {
    // Remembers the verdict for each name. The endpoints of a provider often share one host, so
    // five fields on it cost a single lookup.
    std::map<std::string, bool> known;
    for (const auto& [key, name] : names) {
      auto it = known.find(name);
      if (it == known.end()) {
        auto addresses = resolve(name);
        // True only if the lookup gave at least one address and none of them is public. A failed
        // lookup and an empty list both give false, and so does a name with one private and one
        // public address.
        bool onlyInside =
            addresses && !addresses->empty() &&
            std::none_of(addresses->begin(), addresses->end(), [](const std::string& a) { return publicAddress(a); });
        it = known.emplace(name, onlyInside).first;
      }
      // Stops at the first field in the order of the key list, which is the one the error names.
      if (it->second) return key;
    }
    return std::nullopt;
  });
  // The session may have ended while the names were looked up.
  requireAdministrator(call);
  // Reported only after the administrator check is repeated, so a session that ended during the
  // lookup gets that answer and not the result for the name.
  if (inside)
    throw HttpError(
        400, "Field \"sso." + *inside + "\" must be a public HTTPS URL: its host resolves to a private address.");
}

// The client payload; `existing` is the organisation being updated (none when creating).
ClientFields readClientFields(Call& call, const Organisation* existing) {
  // Checks fields in a fixed order and throws at the first problem, so a request with several
  // mistakes is told of one at a time. Nothing is written here.
  ClientFields f;
  f.name = requiredName(call);
  if (existing) {
    // The code is fixed after creation; the payload repeats it.
    auto code = call.optionalString("code");
    // The code may be left out of an update; if it is sent, it must equal the stored one after
    // trimming.
    if (code && trimmed(*code) != existing->code) throw HttpError(400, "The organisation code cannot change.");
    f.code = existing->code;
  } else {
    f.code = trimmed(call.string("code"));
    if (!validOrganisationCode(f.code)) throw HttpError(400, "Field \"code\" must be a valid organisation code.");
  }
  f.authentication = call.string("authentication");
  if (f.authentication != "sso" && f.authentication != "google" && f.authentication != "password")
    throw HttpError(400, "Field \"authentication\" must be \"sso\", \"google\" or \"password\".");
  f.logo = readLogo(call, /*required=*/true);
  // Settings of the other methods are kept as they are, so switching back loses nothing.
  if (f.authentication == "google") {
    // Required when Google is chosen: a missing domain becomes "" and is left to validDomain to
    // judge.
    f.googleDomain = trimmed(call.optionalString("googleDomain").value_or(""));
    if (!validDomain(f.googleDomain))
      throw HttpError(400, "Field \"googleDomain\" must be one domain, e.g. example.com.");
  } else if (existing) {
    // saveClientFields writes google_domain whatever the method, so the stored value has to be
    // carried along here or the save would blank it. A new organisation without Google starts with
    // an empty one.
    f.googleDomain = existing->googleDomain;
  }
  // The SSO settings need no such carrying: with f.sso unset their columns are not written.
  if (f.authentication == "sso") f.sso = readSso(call, existing);
  return f;
}

// Runs up to four statements and relies on the caller's transaction to make them one change.
// Exactly one of the three flags is true, since readClientFields admits no other authentication.
void saveClientFields(Call& call, const ClientFields& f, bool create) {
  bool sso = f.authentication == "sso", google = f.authentication == "google";
  bool password = f.authentication == "password";
  // A new row is first inserted with all methods off, and the updates below then fill it as they
  // do for an existing one. That keeps a single place where the fields are written.
  if (create)
    call.db()
        .prepare(
            "INSERT INTO organisations(code, name, kind, demo, password_login, sso, google, google_configured, "
            "created_at) VALUES(?1, ?2, 'client', 0, 0, 0, 0, 0, ?3)")
        .bindAll(f.code, f.name, nowSeconds())
        .run();
  call.db()
      .prepare(
          "UPDATE organisations SET name = ?2, password_login = ?3, sso = ?4, google = ?5, logo_type = ?6, "
          "logo_data = ?7, google_domain = ?8 WHERE code = ?1")
      .bindAll(f.code, f.name, password, sso, google, f.logo.type, f.logo.data, f.googleDomain)
      .run();
  // Skipped for Google and password, which leaves the earlier SSO settings and the secret in place
  // for a switch back.
  if (f.sso) {
    call.db()
        .prepare(
            "UPDATE organisations SET sso_issuer = ?2, sso_authorization_uri = ?3, sso_token_uri = ?4, "
            "sso_jwk_set_uri = ?5, sso_user_info_uri = ?6, sso_client_id = ?7, sso_authentication_method = ?8 "
            "WHERE code = ?1")
        .bindAll(f.code, f.sso->issuer, f.sso->authorizationUri, f.sso->tokenUri, f.sso->jwkSetUri, f.sso->userInfoUri,
                 f.sso->clientId, f.sso->authenticationMethod)
        .run();
    // Written apart from the other settings because an absent secret means the stored one stays.
    // The purpose it is sealed for comes from the organisation's code, which is fixed after
    // creation, so it remains the same for a secret once stored.
    if (f.sso->clientSecret)
      call.db()
          .prepare("UPDATE organisations SET sso_client_secret = ?2 WHERE code = ?1")
          .bindAll(f.code, call.secrets().seal(*f.sso->clientSecret, clientSecretPurpose(f.code)))
          .run();
  }
}

// --- organisations

void listOrganisations(Call& call) {
  requireAdministrator(call);
  // Clients only; the host organisation is read through ownOrganisation. The code settles the
  // order of organisations with the same name.
  auto q = call.db().prepare("SELECT " + organisationColumns() +
                             " FROM organisations o WHERE o.kind = 'client' ORDER BY o.name COLLATE NOCASE, o.code");
  Json organisations = Json::array();
  while (q.step()) organisations.push_back(organisationRecord(readOrganisation(q)));
  call.json(Json{{"organisations", std::move(organisations)}});
}

void ownOrganisation(Call& call) {
  requireAdministrator(call);
  call.json(organisationRecord(existingOrganisation(call, kHostOrganisation)));
}

// Sets just the name and the logo. How host staff sign in is not touched here, whatever the
// request holds.
void saveOwnOrganisation(Call& call) {
  requireAdministrator(call);
  std::string name = requiredName(call);
  Logo logo = readLogo(call, /*required=*/false);
  call.db()
      .prepare("UPDATE organisations SET name = ?2, logo_type = ?3, logo_data = ?4 WHERE code = ?1")
      .bindAll(kHostOrganisation, name, logo.type, logo.data)
      .run();
  call.json(Json{{"organisation", organisationRecord(existingOrganisation(call, kHostOrganisation))}});
}

void createOrganisation(Call& call) {
  requireAdministrator(call);
  // Comes ahead of the code check below, because other requests may run while the lock is given up
  // and a result obtained earlier could be out of date.
  refuseSsoNamesInside(call);
  ClientFields f = readClientFields(call, nullptr);
  Db::Transaction tx(call.db());
  // A reserved code answers like one that is taken. An organisation called "own" could not be
  // updated, as organisations/own leads to the host's handler.
  bool reserved = std::find(kReservedCodes.begin(), kReservedCodes.end(), f.code) != kReservedCodes.end();
  if (reserved || findOrganisation(call.db(), f.code))
    throw HttpError(409, "That organisation code is already in use.");
  saveClientFields(call, f, /*create=*/true);
  tx.commit();
  // Read back instead of built from the payload, so the record and the instructions include what
  // the payload lacks, such as whether Google sign-in is configured and a secret is held.
  Organisation saved = existingOrganisation(call, f.code);
  call.json(Json{{"organisation", organisationRecord(saved)}, {"instructions", instructions(saved, call.config())}},
            201);
}

void updateOrganisation(Call& call) {
  requireAdministrator(call);
  // Before the organisation is loaded, for the same reason as in createOrganisation: the copy in
  // `existing` must not date from before the lock was given up.
  refuseSsoNamesInside(call);
  Organisation existing = existingOrganisation(call, call.param(1));
  // The host and demo organisations are turned away before the payload is read, so they get these
  // answers whatever the fields contain.
  if (existing.host()) throw HttpError(400, "The host organisation is saved through organisations/own.");
  if (existing.demo) throw HttpError(403, "The demo organisation cannot be changed.");
  ClientFields f = readClientFields(call, &existing);
  // Covers the ending of open sign-ins too, so the new method and the failed attempts take effect
  // together. `existing` was copied before the save and still tells the old method afterwards.
  Db::Transaction tx(call.db());
  saveClientFields(call, f, /*create=*/false);
  // A browser sign-in begun under the old method must not finish under the new one.
  if (f.authentication != existing.authentication())
    call.db()
        .prepare(
            "UPDATE sign_in_attempts SET failed_at = ?2 WHERE organisation = ?1 AND collected_at IS NULL "
            "AND failed_at IS NULL")
        .bindAll(existing.code, nowSeconds())
        .run();
  tx.commit();
  Organisation saved = existingOrganisation(call, existing.code);
  call.json(Json{{"organisation", organisationRecord(saved)}, {"instructions", instructions(saved, call.config())}});
}

}  // namespace

// Finds an organisation of any kind, the host and the demo one included; callers that must not
// touch those check for themselves. An unknown code gives nullopt.
std::optional<Organisation> findOrganisation(Db& db, const std::string& code) {
  auto q = db.prepare("SELECT " + organisationColumns() + " FROM organisations o WHERE o.code = ?1");
  q.bindAll(code);
  if (!q.step()) return std::nullopt;
  return readOrganisation(q);
}

// For handlers that cannot go on without the organisation: an unknown code becomes a 404. The
// result is a copy and does not follow later changes to the row.
Organisation existingOrganisation(Call& call, const std::string& code) {
  auto found = findOrganisation(call.db(), code);
  if (!found) throw HttpError(404, "No such organisation.");
  return *found;
}

// Called first in each handler here and once more after the unlocked lookup. Someone not signed in
// is dealt with by authenticate; the 403 is for users who are signed in without being host
// administrators.
Principal requireAdministrator(Call& call) {
  Principal who = authenticate(call);
  if (!who.isHostAdministrator()) throw HttpError(403, "Only Orvane host administrators can manage organisations.");
  return who;
}

// Each step builds on the table left by the one before. ADD COLUMN fails in SQLite if the column
// exists, so a step must not run twice on a database, and a further change belongs in a new step.
// The added NOT NULL columns need their defaults, because existing rows have to be given a value.
Schema organisationsSchema() {
  return {
      {1, "organisations", R"sql(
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
)sql"},
      {2, "organisations", R"sql(
ALTER TABLE organisations ADD COLUMN logo_type TEXT NOT NULL DEFAULT '';
-- Base64 text, as the API carries it.
ALTER TABLE organisations ADD COLUMN logo_data TEXT NOT NULL DEFAULT '';
)sql"},
      {3, "organisations", R"sql(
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
)sql"},
  };
}

void registerOrganisationRoutes(Router& router) {
  // "own" before the pattern that would take it for a code.
  router.get(Router::api("organisations"), listOrganisations);
  router.get(Router::api("organisations/own"), ownOrganisation);
  router.post(Router::api("organisations"), createOrganisation);
  // Registered after the pattern below, this path would reach updateOrganisation, which would look
  // for an organisation with the code "own" and answer 404, as createOrganisation does not allow
  // that code.
  router.post(Router::api("organisations/own"), saveOwnOrganisation);
  router.post(Router::api("organisations/([^/]+)"), updateOrganisation);
}

}  // namespace orvane::server
