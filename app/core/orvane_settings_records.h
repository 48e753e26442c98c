#pragma once
// The platform's integration credentials: which there are, how their groups are formed and what
// a save sends. The values are write-only; the server only says which ones it holds. No widgets.
#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <vector>

#include "api_json.h"

namespace orvane {

inline constexpr const char* orvaneSettingsPath = "/api/v1/orvane-settings";

struct OrvaneSetting {
  const char* key;
  const char* label;
};
// The ten settings in display and payload order.
const std::vector<OrvaneSetting>& orvaneSettings();

// The group titles in display order.
const QStringList& orvaneSettingGroups();
// The key prefix of a group, from its title: "Roam", "Jira", "Push" or "Google" at its start
// give that word in lower case, any other title "openai".
QString orvaneSettingGroupPrefix(const QString& title);
// The settings of a group, in table order.
std::vector<OrvaneSetting> orvaneSettingsOf(const QString& groupTitle);

// The push settings hold whole JSON documents, bounded; the others have no limit (0).
int orvaneSettingMaxLength(const QString& key);
// Every value is masked but the public push configuration, which is no secret.
bool orvaneSettingMasked(const QString& key);
bool orvaneSettingMultiLine(const QString& key);

// "Saved · leave blank to keep" or "Not configured".
QString orvaneSettingNote(bool configured);

// The keys listed under `configured`; ApiFormatError when it is not a list of texts.
std::set<QString> orvaneConfiguredKeys(const Json& answer);

// values: every key with its text exactly as typed (missing ones as ""), clear: the keys in the
// order given.
Json orvaneSettingsPayload(const std::map<QString, QString>& values, const QStringList& clear);

// Where Google sends its sign-in answer on the API server the client talks to.
QString googleRedirectUri(const QString& apiBaseUrl);

}  // namespace orvane
