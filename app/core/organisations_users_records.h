#pragma once
// The accounts of one organisation: the list answer, the form's rules and payload, and the texts
// the users tab shows. No widgets.
#include <QString>
#include <optional>
#include <vector>

#include "api_json.h"

namespace orvane {

// "/api/v1/organisations/<code>/users", the code as one path segment (throws
// std::invalid_argument for a code that can be none).
QString organisationUsersPath(const QString& code);

// The user list answer taken apart. Throws ApiFormatError when `users` is not a list or
// `readOnly` is not a boolean; the permission keys are optional.
struct OrganisationUserList {
  std::vector<SharedJson> users;
  bool readOnly = true;
  bool mayChangeRoles = false;
  bool mayDelete = false;
  bool mayEdit = false;
};
OrganisationUserList organisationUserList(const Json& answer);

// "Administrator · Enabled · 3 active sessions".
QString organisationUserStatusLine(const Json& user);

// The form's fields, in the order shown and sent.
struct OrganisationUserField {
  const char* key;
  const char* label;
  int maxLength;
  bool required;
};
const std::vector<OrganisationUserField>& organisationUserFields();

// The message under a field for the text typed (trimmed first); empty when it is valid.
QString organisationUserFieldError(const QString& key, const QString& value);

// firstName, lastName, email, position (each trimmed), role, enabled.
Json organisationUserPayload(const QString& firstName, const QString& lastName, const QString& email,
                             const QString& position, const QString& role, bool enabled);

QString deleteUserQuestion(const QString& email);
QString endSessionsQuestion(const QString& email);

// The link an added account's owner sets a password with, from the add answer's
// `invitationLink`: only a link to the API server's own sign-in pages, none otherwise.
std::optional<QString> invitationLink(const Json& answer);
// What the administrator is told with the link; `who` names the account, may be empty.
QString invitationSentence(const QString& who);

// The sentence for a change that failed: with the HTTP status of a refusal, or none when the
// request did not complete.
QString userChangeFailure(std::optional<qint64> status);

}  // namespace orvane
