/*
 * Fills an empty workspace with organisations, accounts, projects and sign-in settings, and prints
 * how each organisation signs in. seedIfEmpty chooses between two paths: an empty database gets
 * everything in one transaction, one with organisations gets only the steps it lacks. Both paths
 * share seedProjectData, seedSignInSettings and grantAdministrators, which work in the caller's
 * transaction and record themselves in seed_steps there, so a step and its record are committed
 * together. Projects must come before the administrator grants, which cover the projects present
 * at that moment. The seed_steps table from seedSchema has to exist before either path runs.
 */
#include "seed.h"

#include <future>
#include <nlohmann/json.hpp>
#include <vector>

#include "auth.h"
#include "files.h"
#include "logos.h"
#include "router.h"
#include "security.h"
#include "seed_logos.h"
#include "settings.h"

namespace orvane::server {
namespace {

struct SeedUser {
  const char* firstName;
  const char* lastName;
  const char* email;
  const char* role;
  const char* position;
};

// The tables below fill these structs by position. Swapping two of the flags would still compile
// and silently change how an organisation signs in.
struct SeedOrganisation {
  const char* code;
  const char* name;
  const char* kind;
  bool demo, passwordLogin, sso, google, googleConfigured;
  std::vector<SeedUser> users;
};

const std::vector<SeedOrganisation>& seedOrganisations() {
  // Between them the entries cover each result of signInMethod except "none". Their order is the
  // order of insertion, which printSignInSummary follows through rowid.
  static const std::vector<SeedOrganisation> all = {
      {"orvane.lumetra",
       "Orvane Lumetra",
       "host",
       false,
       true,
       false,
       false,
       false,
       {{"Ada", "Marsh", "ada.marsh@orvane-lumetra.example", "administrator", "Head of Delivery"},
        {"Sam", "Okafor", "sam.okafor@orvane-lumetra.example", "user", "Project Manager"}}},
      {"northwind",
       "Northwind Traders",
       "client",
       false,
       true,
       false,
       false,
       false,
       {{"Nora", "Lind", "nora.lind@northwind.example", "administrator", "IT Lead"},
        {"Nils", "Berg", "nils.berg@northwind.example", "user", "Buyer"}}},
      {"bluepeak",
       "Bluepeak Health",
       "client",
       false,
       false,
       true,
       false,
       false,
       {{"Bea", "Quinn", "bea.quinn@bluepeak.example", "administrator", "Operations Director"},
        {"Ben", "Cole", "ben.cole@bluepeak.example", "user", "Clinic Coordinator"}}},
      {"lumen.studio",
       "Lumen Studio",
       "client",
       false,
       false,
       false,
       true,
       true,
       {{"Lena", "Vos", "lena.vos@lumen-studio.example", "administrator", "Studio Lead"},
        {"Leo", "Park", "leo.park@lumen-studio.example", "user", "Designer"}}},
      {"harbour",
       "Harbour Logistics",
       "client",
       false,
       false,
       false,
       true,
       false,
       {{"Hana", "Reid", "hana.reid@harbour.example", "administrator", "Logistics Manager"},
        {"Hugo", "Diaz", "hugo.diaz@harbour.example", "user", "Dispatcher"}}},
      {"demo",
       "Demo Organisation",
       "client",
       true,
       false,
       false,
       false,
       false,
       {{"Demo", "Visitor", "demo@demo.example", "user", ""}}},
  };
  return all;
}

// Holds a function instead of the image, so the bytes are only made when a seed step asks for
// them.
struct SeedLogo {
  const char* type;
  std::string (*bytes)();
};

// Organisations' logos; the host and harbour have none.
const std::vector<std::pair<const char*, SeedLogo>>& seedOrganisationLogos() {
  static const std::vector<std::pair<const char*, SeedLogo>> all = {
      {"northwind", {kSvgType, seed_logos::northwindSvg}},
      {"bluepeak", {kPngType, seed_logos::bluepeakPng}},
      {"lumen.studio", {kPngType, seed_logos::lumenWidePng}},
      {"demo", {kSvgType, seed_logos::demoSvg}},
  };
  return all;
}

struct SeedProject {
  const char* id;
  const char* name;
  const char* client;
  const char* softwareKey;
  const char* serviceDeskKey;
  std::optional<SeedLogo> logo;  // none: the client's logo is shown
  const char* status;
  const char* message;
  bool staffAccess;  // granted to the host's seeded staff user
};

// Has to match an address among the host's users above. If the two differ, the grant in
// seedProjectData selects no row and reports nothing.
constexpr const char* kSeedStaffEmail = "sam.okafor@orvane-lumetra.example";

const std::vector<SeedProject>& seedProjects() {
  static const SeedLogo warehouse{kPngType, seed_logos::warehousePng};
  static const SeedLogo broken{kPngType, seed_logos::notAnImage};
  // The notification seed refers to these ids in its own target list and skips one it cannot find,
  // so a changed id has to be changed there too.
  static const std::vector<SeedProject> all = {
      {"northwind-portal", "Customer Portal", "northwind", "NWCP", "NWCS", std::nullopt, "Healthy", "", true},
      {"northwind-warehouse", "Warehouse Mobile", "northwind", "NWWM", "NWWS", warehouse, "Degraded",
       "Barcode scanning is slow on older handhelds. A fix is being rolled out.", true},
      {"northwind-suppliers", "Supplier Hub", "northwind", "NWSH", "NWSS", warehouse, "Healthy", "", false},
      {"bluepeak-patient-app", "Patient App", "bluepeak", "BPPA", "BPSD", std::nullopt, "Healthy", "", true},
      {"lumen-brand-site", "Brand Site", "lumen.studio", "LSBS", "LSSD", std::nullopt, "Healthy", "", false},
      {"lumen-render-farm", "Render Farm", "lumen.studio", "LSRF", "LSRS", broken, "Outage",
       "Render nodes are offline after a storage failure.\nNext update at 14:00 UTC.", false},
      {"harbour-fleet", "Fleet Tracker", "harbour", "HLFT", "HLSD", std::nullopt, "Healthy", "", true},
      {"demo-storefront", "Demo Storefront", "demo", "DEMO", "DEMOSD", std::nullopt, "Healthy", "", false},
  };
  return all;
}

// How the client organisations' users sign in beyond the method flags. The identity providers
// are fictitious: this server's /sso/ pages stand in for them.
struct SeedSignIn {
  const char* code;
  const char* googleDomain;
  const char* ssoHost;  // none: no OpenID Connect settings
};

const std::vector<SeedSignIn>& seedSignIns() {
  static const std::vector<SeedSignIn> all = {
      {"bluepeak", "", "login.bluepeak.example"},
      {"lumen.studio", "lumen-studio.example", nullptr},
      {"harbour", "harbour.example", nullptr},
  };
  return all;
}

// Only the presence of the row counts; the time it was applied is not looked at.
bool seedStepApplied(Db& db, const char* name) {
  auto q = db.prepare("SELECT 1 FROM seed_steps WHERE name = ?1");
  q.bindAll(name);
  return q.step();
}

// A plain INSERT on the primary key: a step can be recorded once, which is why
// applyMissingSeedSteps asks seedStepApplied first.
void recordSeedStep(Db& db, const char* name, int64_t now) {
  db.prepare("INSERT INTO seed_steps(name, applied_at) VALUES(?1, ?2)").bindAll(name, now).run();
}

// Logos, projects and staff grants. Runs inside the caller's transaction; a workspace made by an
// older server gets them once, skipping whatever its organisations and accounts no longer have.
void seedProjectData(Db& db, int64_t now) {
  // The condition on logo_data keeps a logo that is already set, and a code that no longer exists
  // updates no row.
  for (const auto& [code, logo] : seedOrganisationLogos())
    db.prepare("UPDATE organisations SET logo_type = ?2, logo_data = ?3 WHERE code = ?1 AND logo_data = ''")
        .bindAll(code, logo.type, base64Encode(logo.bytes()))
        .run();
  // Gives each project a creation time one second after the previous one, so sorting by time keeps
  // the order of the table.
  int64_t order = 0;
  for (const auto& p : seedProjects()) {
    // No logo is stored as two empty strings, not as NULL.
    std::string logoType = p.logo ? p.logo->type : "";
    std::string logoData = p.logo ? base64Encode(p.logo->bytes()) : "";
    // Two cases insert nothing: a project that is already there is left as it is by OR IGNORE, and
    // a client that is gone makes the SELECT yield no row.
    db.prepare(
          "INSERT OR IGNORE INTO projects(id, name, client_code, jira_software_key, jira_service_desk_key, "
          "logo_type, logo_data, service_status, service_status_message, created_at) "
          "SELECT ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10 WHERE EXISTS (SELECT 1 FROM organisations WHERE code = ?3)")
        .bindAll(p.id, p.name, p.client, p.softwareKey, p.serviceDeskKey, logoType, logoData, p.status, p.message,
                 now + order++)
        .run();
    // Comes after the insert because it selects from projects. A missing project or user yields no
    // row, and the organisation is compared too, so the address alone is not enough for a grant.
    if (p.staffAccess)
      db.prepare(
            "INSERT OR IGNORE INTO project_access(project_id, user_id, granted_at) "
            "SELECT p.id, u.id, ?3 FROM projects p, users u WHERE p.id = ?1 AND u.email = ?2 AND u.organisation = ?4")
          .bindAll(p.id, kSeedStaffEmail, now, kHostOrganisation)
          .run();
  }
  recordSeedStep(db, "projects", now);
}

// Google domains and OpenID Connect settings, each with a client secret made here and sealed.
// Runs inside the caller's transaction; leaves alone what an administrator already set.
void seedSignInSettings(Db& db, const SecretBox& secrets, int64_t now) {
  for (const auto& seed : seedSignIns()) {
    // An empty domain in the table, as for bluepeak, changes nothing: it replaces empty with
    // empty.
    db.prepare("UPDATE organisations SET google_domain = ?2 WHERE code = ?1 AND google_domain = ''")
        .bindAll(seed.code, seed.googleDomain)
        .run();
    if (!seed.ssoHost) continue;
    std::string base = std::string("https://") + seed.ssoHost;
    // Written only when neither an issuer nor a secret is there, so a half-finished setup is not
    // mixed with seed values. The new secret goes straight into seal; its plain text is not kept
    // here or written to the credentials file.
    db.prepare(
          "UPDATE organisations SET sso_issuer = ?2, sso_authorization_uri = ?3, sso_token_uri = ?4, "
          "sso_jwk_set_uri = ?5, sso_user_info_uri = ?6, sso_client_id = ?7, sso_client_secret = ?8 "
          "WHERE code = ?1 AND sso_issuer = '' AND sso_client_secret IS NULL")
        .bindAll(seed.code, base, base + "/oauth2/authorize", base + "/oauth2/token", base + "/oauth2/keys",
                 base + "/oauth2/userinfo", "orvane-lumetra",
                 secrets.seal(randomToken(), clientSecretPurpose(seed.code)))
        .run();
  }
  recordSeedStep(db, "sign-in-settings", now);
}

// Host administrators saw every project before seeing became a matter of grants; they keep
// seeing the projects there are now. Runs inside the caller's transaction.
void grantAdministrators(Db& db, int64_t now) {
  // Pairs each project with each host administrator: the eight seeded projects and one
  // administrator give eight rows. Projects made later are not covered.
  db.prepare(
        "INSERT OR IGNORE INTO project_access(project_id, user_id, granted_at) "
        "SELECT p.id, u.id, ?2 FROM projects p, users u WHERE u.organisation = ?1 AND u.role = 'administrator'")
      .bindAll(kHostOrganisation, now)
      .run();
  recordSeedStep(db, "administrator-grants", now);
}

// The steps a workspace made by an older server lacks, each once.
void applyMissingSeedSteps(Db& db, const SecretBox& secrets) {
  // One transaction for all the missing steps: if one throws, none of them is recorded and the
  // next start tries again.
  Db::Transaction tx(db);
  int64_t now = nowSeconds();
  if (!seedStepApplied(db, "projects")) seedProjectData(db, now);
  if (!seedStepApplied(db, "sign-in-settings")) seedSignInSettings(db, secrets, now);
  if (!seedStepApplied(db, "administrator-grants")) grantAdministrators(db, now);
  tx.commit();
}

// How the organisation's users sign in: demo, password, sso, google, google-unconfigured or none.
std::string signInMethod(bool demo, bool passwordLogin, bool sso, bool google, bool googleConfigured) {
  // The first match wins when several flags are set: demo, then Google, SSO and password. Harbour
  // has google without googleConfigured and becomes "google-unconfigured"; without google that
  // second flag is ignored.
  if (demo) return "demo";
  if (google) return googleConfigured ? "google" : "google-unconfigured";
  if (sso) return "sso";
  if (passwordLogin) return "password";
  return "none";
}

// The remaining methods, "google-unconfigured" among them, get no remark.
const char* describe(const std::string& method) {
  if (method == "demo") return " (no credentials)";
  if (method == "sso" || method == "google") return " (browser sign-in at /sso/)";
  return "";
}

}  // namespace

// Used for writing the file and for printing its place, so the two cannot drift apart.
std::filesystem::path seedCredentialsPath(const std::filesystem::path& stateDir) {
  return stateDir / "seed-credentials.json";
}

Schema seedSchema() {
  return {
      {2, "seed", R"sql(
-- Seed steps already applied, so a workspace made by an older server gets the newer seed data once.
CREATE TABLE seed_steps(
  name TEXT PRIMARY KEY,
  applied_at INTEGER NOT NULL
);
)sql"},
  };
}

// Returns true only when it filled an empty workspace; applying missing steps to an existing one
// still returns false.
bool seedIfEmpty(Db& db, const Config& config, const SecretBox& secrets) {
  bool seeded = false;
  {
    auto q = db.prepare("SELECT COUNT(*) FROM organisations");
    seeded = q.step() && q.integer(0) > 0;
  }
  if (seeded) {
    applyMissingSeedSteps(db, secrets);
    return false;
  }
  // Slow hashes by design: make them side by side so a first start stays quick.
  std::vector<std::optional<std::string>> passwords;
  // Runs parallel to `passwords`, one entry per user in table order; `index` below walks both.
  std::vector<std::future<std::string>> hashes;
  for (const auto& org : seedOrganisations())
    for (size_t i = 0; i < org.users.size(); ++i) {
      // The demo account signs in without credentials and is read-only.
      if (org.demo) {
        // Empty entries keep the two vectors in step with the users. The default-made future is
        // not valid(), which is how the insert below recognises an account without a password.
        passwords.emplace_back();
        hashes.emplace_back();
        continue;
      }
      // 20 characters of base64url at 6 bits each keep 120 random bits.
      passwords.push_back(randomToken().substr(0, 20));
      // The lambda takes its own copy of the password, because `passwords` may move its elements
      // as it grows while the thread is running. launch::async makes the work start now and not at
      // get().
      hashes.push_back(std::async(std::launch::async, [p = *passwords.back()] { return hashPassword(p); }));
    }

  Db::Transaction tx(db);
  int64_t now = nowSeconds();
  Json credentials{{"organisations", Json::array()}, {"users", Json::array()}};
  // Counts users across all organisations and is not reset for each one.
  size_t index = 0;
  for (const auto& org : seedOrganisations()) {
    db.prepare(
          "INSERT INTO organisations(code, name, kind, demo, password_login, sso, google, "
          "google_configured, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bindAll(org.code, org.name, org.kind, org.demo, org.passwordLogin, org.sso, org.google, org.googleConfigured,
                 now)
        .run();
    credentials["organisations"].push_back(
        Json{{"code", org.code},
             {"name", org.name},
             {"signIn", signInMethod(org.demo, org.passwordLogin, org.sso, org.google, org.googleConfigured)}});
    for (const auto& user : org.users) {
      std::string id = randomHex(16);
      const auto& password = passwords[index];
      std::optional<std::string> hash;
      // Waits for the thread and rethrows what it threw, so a failed hash ends the seeding before
      // the commit. For the demo account `hash` stays empty.
      if (hashes[index].valid()) hash = hashes[index].get();
      // created_at keeps the seed order stable for listings.
      db.prepare(
            "INSERT INTO users(id, organisation, email, first_name, last_name, position, role, enabled, "
            "read_only, password_hash, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9, ?10)")
          .bindAll(id, org.code, user.email, user.firstName, user.lastName, user.position, user.role, org.demo, hash,
                   now + int64_t(index))
          .run();
      ++index;
      // Leaves out the demo account. Users of SSO and Google organisations are listed too, since
      // they also get a password.
      if (password)
        credentials["users"].push_back(Json{{"organisation", org.code},
                                            {"id", id},
                                            {"email", user.email},
                                            {"displayName", std::string(user.firstName) + " " + user.lastName},
                                            {"role", user.role},
                                            {"password", *password}});
    }
  }
  // These three update and select from the organisations and users inserted above, so they cannot
  // move up.
  seedProjectData(db, now);
  seedSignInSettings(db, secrets, now);
  grantAdministrators(db, now);
  // Written before the commit: if it throws, no accounts are committed whose passwords nobody
  // knows, and the next start seeds afresh. It holds the passwords in plain text, hence mode 0600,
  // readable and writable by the owner only.
  writeFileAtomically(seedCredentialsPath(config.stateDir), credentials.dump(2) + "\n", 0600);
  tx.commit();
  return true;
}

void printSignInSummary(Db& db, const Config& config, std::ostream& out) {
  // kGoogleConfiguredSql is pasted in as the seventh column, read below as flag(6), so this state
  // comes from that expression and not from a fixed seed flag.
  auto orgs = db.prepare(std::string("SELECT o.code, o.name, o.demo, o.password_login, o.sso, o.google, ") +
                         kGoogleConfiguredSql + " FROM organisations o ORDER BY o.rowid");
  while (orgs.step()) {
    std::string code = orgs.text(0);
    std::string method = signInMethod(orgs.flag(2), orgs.flag(3), orgs.flag(4), orgs.flag(5), orgs.flag(6));
    out << "organisation " << code << " (" << orgs.text(1) << "): " << method << describe(method) << "\n";
    // Seeded users have creation times one second apart, so they appear in table order; the
    // address settles ties.
    auto users = db.prepare("SELECT email, role FROM users WHERE organisation = ?1 ORDER BY created_at, email");
    users.bindAll(code);
    while (users.step()) out << "  " << users.text(1) << " " << users.text(0) << "\n";
    // NOCASE keeps names that start with a small letter from sorting behind all the capitals.
    auto projects = db.prepare("SELECT name FROM projects WHERE client_code = ?1 ORDER BY name COLLATE NOCASE");
    projects.bindAll(code);
    std::string names;
    while (projects.step()) names += (names.empty() ? "" : ", ") + projects.text(0);
    if (!names.empty()) out << "  projects: " << names << "\n";
  }
  // Prints where the passwords are, not the passwords themselves.
  out << "seed passwords: " << seedCredentialsPath(config.stateDir).string()
      << " (or: orvane_server credentials --state " << config.stateDir.string() << ")\n";
}

}  // namespace orvane::server
