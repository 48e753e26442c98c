#pragma once
// Reading organisation records in place, the organisation form's rules and its payloads. No
// widgets.
#include <QString>
#include <map>
#include <string>

#include "api_json.h"

namespace orvane {

// Administrators of the host organisation.
bool canManageOrganisations(const Json& user);

// A record's value for a form field: the key at the top level, else inside its `sso` map, else
// the empty string. Strings as they stand, other values in their JSON text form.
QString organisationField(const Json& record, const char* key);

// What the organisation editor holds between loading a record and saving it.
struct OrganisationForm {
  // One text per key: name, code, issuer, authorizationUri, tokenUri, jwkSetUri, userInfoUri,
  // googleDomain, clientId, clientSecret.
  std::map<std::string, QString> texts;
  QString authentication = QStringLiteral("sso");
  QString authenticationMethod = QStringLiteral("client_secret_basic");
  QString logoType;
  QString logoData;

  QString text(const char* key) const;
};

// The keys of the form's text fields, in the order the editor shows them.
inline constexpr const char* organisationFormKeys[] = {"name",     "code",        "issuer",      "authorizationUri",
                                                       "tokenUri", "jwkSetUri",   "userInfoUri", "googleDomain",
                                                       "clientId", "clientSecret"};
// The OpenID Connect keys of the `sso` map, in payload order (the secret and method follow).
inline constexpr const char* organisationSsoKeys[] = {"issuer",      "authorizationUri", "tokenUri", "jwkSetUri",
                                                      "userInfoUri", "googleDomain",     "clientId"};

// The form as a record fills it; an empty form for none. The client secret always starts empty:
// it is write-only, and one that a record happens to carry is never put in a field.
OrganisationForm organisationForm(const Json* record);

// The message a field shows when saving, empty when the text is valid.
QString organisationFieldError(const char* key, const QString& text, bool optional = false);

// The body that creates or updates a client organisation.
Json clientOrganisationPayload(const OrganisationForm& form);
// The body that updates the host organisation.
Json hostOrganisationPayload(const OrganisationForm& form);

// The logo type of a picked file, by its name.
QString logoTypeOf(const QString& fileName);

}  // namespace orvane
