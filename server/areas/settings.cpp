/*
 * Keeps the platform's credentials as sealed rows, one per key, and tells the API's callers only
 * which keys have a row. saveSettings checks the whole request before it opens a transaction, then
 * seals each text under a purpose made from its key. The startup-style check in
 * warnAboutUnreadableSecrets opens stored values with the same purpose functions, so sealing and
 * opening must agree on those strings.
 */
#include "settings.h"

#include <algorithm>
#include <array>
#include <vector>

#include "auth.h"
#include "validation.h"

namespace orvane::server {
namespace {

// In the order the settings page shows them.
constexpr std::array<std::string_view, 10> kKeys = {
    "roamClientId", "roamApiKey",     "roamWebhookSigningSecret", "roamPersonaCode",  "jiraApiKey",
    "openaiApiKey", "googleClientId", "googleClientSecret",       "pushPublicConfig", "pushServiceAccount"};
// Firebase documents are long; the other credentials are short, but nobody's key is cut off.
constexpr size_t kMaxPushCharacters = 20'000;
constexpr size_t kMaxOtherCharacters = 65'536;

// An exact match, used on both lists in saveSettings, so that handler cannot create a row under
// another key.
bool knownKey(std::string_view key) { return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end(); }

// Returns the principal because saveSettings records its userId beside each value.
Principal requireAdministrator(Call& call) {
  Principal who = authenticate(call);
  if (!who.isHostAdministrator()) throw HttpError(403, "Only Orvane host administrators can manage Orvane Settings.");
  return who;
}

// Walks kKeys and not the table, so the answer follows the order of the settings page and leaves
// out a stored row whose key is not in the list.
Json configured(Db& db) {
  Json keys = Json::array();
  for (auto key : kKeys)
    if (settingConfigured(db, key)) keys.push_back(std::string(key));
  return Json{{"configured", std::move(keys)}};
}

void getSettings(Call& call) {
  requireAdministrator(call);
  call.json(configured(call.db()));
}

// values: key → text as typed, blank keeps the stored value; clear: keys whose value goes. A key
// both cleared and given a value ends up with the new value.
void saveSettings(Call& call) {
  Principal who = requireAdministrator(call);
  const Json& body = call.body();
  auto values = body.find("values");
  if (values == body.end() || !values->is_object()) throw HttpError(400, "Field \"values\" must be an object.");
  std::vector<std::pair<std::string, std::string>> updates;
  for (const auto& [key, value] : values->items()) {
    // Neither the key nor the value is echoed: either may be a secret pasted in the wrong place.
    if (!knownKey(key)) throw HttpError(400, "Field \"values\" holds an unknown setting.");
    if (!value.is_string()) throw HttpError(400, "Every member of \"values\" must be a string.");
    const auto& text = value.get_ref<const std::string&>();
    // Of the present keys, pushPublicConfig and pushServiceAccount get 20,000 characters and the
    // rest 65,536. A new key starting with "push" would fall under the smaller limit as well.
    size_t limit = key.rfind("push", 0) == 0 ? kMaxPushCharacters : kMaxOtherCharacters;
    if (characters(text) > limit)
      throw HttpError(400, "A value of \"" + key + "\" may hold at most " + std::to_string(limit) + " characters.");
    // Trimming only decides whether the text is blank. A value with spaces around it is sealed
    // with those spaces.
    if (!trimmed(text).empty()) updates.emplace_back(key, text);
  }
  std::vector<std::string> clear;
  // Unlike "values", "clear" may be left out.
  if (auto it = body.find("clear"); it != body.end()) {
    if (!it->is_array()) throw HttpError(400, "Field \"clear\" must be an array of setting names.");
    for (const auto& key : *it) {
      if (!key.is_string()) throw HttpError(400, "Field \"clear\" must be an array of setting names.");
      if (!knownKey(key.get_ref<const std::string&>()))
        throw HttpError(400, "Field \"clear\" holds an unknown setting.");
      clear.push_back(key.get<std::string>());
    }
  }
  int64_t now = nowSeconds();
  Db::Transaction tx(call.db());
  // Deleting before inserting is what lets a key found in both lists end up with its new value.
  // Clearing a key that has no row changes nothing.
  for (const auto& key : clear) call.db().prepare("DELETE FROM orvane_settings WHERE key = ?1").bindAll(key).run();
  for (const auto& [key, text] : updates)
    call.db()
        .prepare(
            "INSERT INTO orvane_settings(key, value, updated_at, updated_by) VALUES(?1, ?2, ?3, ?4) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at, "
            "updated_by = excluded.updated_by")
        .bindAll(key, call.secrets().seal(text, settingPurpose(key)), now, who.userId)
        .run();
  tx.commit();
  call.json(configured(call.db()));
}

}  // namespace

// Changing this text, or renaming a key, would keep values sealed earlier from opening.
std::string settingPurpose(std::string_view key) { return "orvane-settings/" + std::string(key); }

// Containing the code, it ties a client secret to one organisation: moved to another
// organisation's row, the secret would not open.
std::string clientSecretPurpose(std::string_view organisationCode) {
  return "organisations/" + std::string(organisationCode) + "/clientSecret";
}

// Tests only that the row exists, so a value that no longer opens still counts as configured.
bool settingConfigured(Db& db, std::string_view key) {
  auto q = db.prepare("SELECT 1 FROM orvane_settings WHERE key = ?1");
  q.bindAll(key);
  return q.step();
}

// Tries each stored value and looks only at whether it opened; the opened text is neither kept nor
// printed.
void warnAboutUnreadableSecrets(Db& db, const SecretBox& secrets, std::ostream& out) {
  std::vector<std::string> unreadable;
  auto settings = db.prepare("SELECT key, value FROM orvane_settings ORDER BY key");
  while (settings.step())
    if (!secrets.open(settings.text(1), settingPurpose(settings.text(0))))
      unreadable.push_back("setting " + settings.text(0));
  auto organisations =
      db.prepare("SELECT code, sso_client_secret FROM organisations WHERE sso_client_secret IS NOT NULL ORDER BY code");
  while (organisations.step())
    if (!secrets.open(organisations.text(1), clientSecretPurpose(organisations.text(0))))
      unreadable.push_back("client secret of " + organisations.text(0));
  if (unreadable.empty()) return;
  out << "warning: " << unreadable.size()
      << " stored secret(s) do not open with secrets.key and must be entered again:";
  // Puts a space before the first name and a comma before the others, as in ": setting a, setting
  // b".
  for (size_t i = 0; i < unreadable.size(); ++i) out << (i ? ", " : " ") << unreadable[i];
  out << std::endl;
}

Schema settingsSchema() {
  return {
      {3, "settings", R"sql(
-- Platform integration credentials, each value sealed; a key without a value has no row.
CREATE TABLE orvane_settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  -- No foreign key, so the record outlives the account.
  updated_by TEXT
);
)sql"},
  };
}

void registerSettingsRoutes(Router& router) {
  router.get(Router::api("orvane-settings"), getSettings);
  router.post(Router::api("orvane-settings"), saveSettings);
}

}  // namespace orvane::server
