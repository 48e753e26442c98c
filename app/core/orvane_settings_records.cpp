/*
 * Describes the integration credentials as one fixed table and derives the rest from it. Groups
 * are not stored with the settings: a title yields a prefix, and the prefix picks the table rows
 * whose key begins with it. Saving walks the same table, so its rows decide which values are sent,
 * while the keys to clear travel in a separate list.
 */
#include "orvane_settings_records.h"

#include "api.h"

namespace orvane {

// A new key must begin with a prefix that orvaneSettingGroupPrefix can return, or it will be sent
// on saving yet appear in no group.
const std::vector<OrvaneSetting>& orvaneSettings() {
  static const std::vector<OrvaneSetting> settings = {
      {"roamClientId", "Client ID"},
      {"roamApiKey", "API Key"},
      {"roamWebhookSigningSecret", "Webhook Signing Secret"},
      {"roamPersonaCode", "Persona Code"},
      {"jiraApiKey", "API Key"},
      {"openaiApiKey", "API Key"},
      {"googleClientId", "Google OAuth client ID"},
      {"googleClientSecret", "Google OAuth client secret"},
      {"pushPublicConfig", "Firebase public configuration (JSON)"},
      {"pushServiceAccount", "Firebase service account (JSON)"},
  };
  return settings;
}

const QStringList& orvaneSettingGroups() {
  static const QStringList groups = {"Roam Integration", "Jira Integration", "OpenAI Integration", "Google Sign-in",
                                     "Push Notifications"};
  return groups;
}

QString orvaneSettingGroupPrefix(const QString& title) {
  for (const char* word : {"Roam", "Jira", "Push", "Google"})
    if (title.startsWith(QLatin1String(word))) return QString::fromLatin1(word).toLower();
  return QStringLiteral("openai");
}

std::vector<OrvaneSetting> orvaneSettingsOf(const QString& groupTitle) {
  const QString prefix = orvaneSettingGroupPrefix(groupTitle);
  std::vector<OrvaneSetting> members;
  for (const OrvaneSetting& setting : orvaneSettings())
    if (QString::fromLatin1(setting.key).startsWith(prefix)) members.push_back(setting);
  return members;
}

int orvaneSettingMaxLength(const QString& key) { return key.startsWith(QLatin1String("push")) ? 20000 : 0; }

bool orvaneSettingMasked(const QString& key) { return key != QLatin1String("pushPublicConfig"); }

bool orvaneSettingMultiLine(const QString& key) { return key == QLatin1String("pushPublicConfig"); }

QString orvaneSettingNote(bool configured) {
  return configured ? QStringLiteral("Saved · leave blank to keep") : QStringLiteral("Not configured");
}

std::set<QString> orvaneConfiguredKeys(const Json& answer) {
  std::set<QString> keys;
  for (const Json& key : listIn(answer, "configured")) {
    // One entry of another type rejects the whole answer; repeated keys merge in the set.
    if (!key.is_string()) throw ApiFormatError("A configured key is not a text");
    keys.insert(QString::fromStdString(key.get<std::string>()));
  }
  return keys;
}

Json orvaneSettingsPayload(const std::map<QString, QString>& values, const QStringList& clear) {
  Json entered = Json::object();
  // Looping over the table and not over values drops keys the table does not know. The clear list
  // below is passed on unfiltered.
  for (const OrvaneSetting& setting : orvaneSettings()) {
    const auto it = values.find(QString::fromLatin1(setting.key));
    entered[setting.key] = it == values.end() ? std::string() : it->second.toStdString();
  }
  Json cleared = Json::array();
  for (const QString& key : clear) cleared.push_back(key.toStdString());
  Json payload = Json::object();
  payload["values"] = std::move(entered);
  payload["clear"] = std::move(cleared);
  return payload;
}

QString googleRedirectUri(const QString& apiBaseUrl) {
  // The path brings its own leading slash, so the base has to come without a trailing one.
  return apiBaseUrl + QStringLiteral("/login/oauth2/code/_google");
}

}  // namespace orvane
