/*
 * Turns an organisation record into the editor's form and the form back into a request body.
 * organisationForm fills the texts through organisationField, which also looks inside the nested
 * `sso` map; organisationFieldError judges one text at a time; the two payload builders assemble
 * the JSON. The builders check nothing themselves, so a caller has to run the field checks before
 * it sends a body.
 */
#include "organisations_records.h"

#include <QRegularExpression>
#include <QUrl>

#include "projects_records.h"

namespace orvane {

bool canManageOrganisations(const Json& user) { return isHostUser(user) && text(user, "role") == "administrator"; }

namespace {
// A missing key, a JSON null and a map that is no object all give nullptr. The pointer refers into
// map, so it is valid only while that record lives unchanged.
const Json* present(const Json& map, const char* key) {
  if (!map.is_object()) return nullptr;
  auto it = map.find(key);
  return it == map.end() || it->is_null() ? nullptr : &*it;
}

QString std2q(const std::string& s) { return QString::fromStdString(s); }
std::string q2std(const QString& s) { return s.toStdString(); }
}  // namespace

QString organisationField(const Json& record, const char* key) {
  // A null at the top level counts as absent: {"issuer": null, "sso": {"issuer": "x"}} gives "x".
  const Json* value = present(record, key);
  if (!value) {
    if (const Json* sso = present(record, "sso")) value = present(*sso, key);
  }
  if (!value) return {};
  // dump() would put quotes around a string, so strings are taken out directly.
  return value->is_string() ? std2q(value->get<std::string>()) : std2q(value->dump());
}

QString OrganisationForm::text(const char* key) const {
  auto it = texts.find(key);
  return it == texts.end() ? QString() : it->second;
}

OrganisationForm organisationForm(const Json* record) {
  OrganisationForm form;
  for (const char* key : organisationFormKeys)
    form.texts[key] = record && std::string_view(key) != "clientSecret" ? organisationField(*record, key) : QString();
  if (!record) return form;
  // Only a non-empty value replaces the form's default, so a record without one stays at "sso".
  if (const QString authentication = orvane::text(*record, "authentication"); !authentication.isEmpty())
    form.authentication = authentication;
  if (const Json* sso = present(*record, "sso")) {
    if (const QString method = orvane::text(*sso, "authenticationMethod"); !method.isEmpty())
      form.authenticationMethod = method;
  }
  form.logoType = orvane::text(*record, "logoType");
  form.logoData = orvane::text(*record, "logoData");
  return form;
}

// `optional` excuses only an empty text; anything typed is still checked. Keys without a branch
// below, such as clientId, need only be non-empty.
QString organisationFieldError(const char* key, const QString& text, bool optional) {
  const QString value = text.trimmed();
  const std::string_view name(key);
  if (value.isEmpty()) return optional ? QString() : QStringLiteral("Required");
  if (name == "code") {
    // One leading character plus up to 62 more gives the 63 allowed: "acme-1" passes, "-acme" and
    // "Acme" do not.
    static const QRegularExpression code(QRegularExpression::anchoredPattern("[a-z0-9][a-z0-9.-]{0,62}"));
    return code.match(value).hasMatch() ? QString() : QStringLiteral("Enter a valid organisation code");
  }
  if (name == "googleDomain") {
    static const QRegularExpression domain(QRegularExpression::anchoredPattern(
        "[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)+"));
    // The pattern limits each label to 63 characters but not their number, hence the separate
    // total. It needs at least two labels, so "localhost" fails.
    if (value.size() > 253 || !domain.match(value).hasMatch())
      return QStringLiteral("Enter one domain, e.g. example.com (no @ or wildcard)");
    return {};
  }
  if (name == "issuer" || name.ends_with("Uri")) {
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
      return QStringLiteral("Use a public HTTPS URL");
  }
  return {};
}

Json clientOrganisationPayload(const OrganisationForm& form) {
  Json body = Json::object();
  body["name"] = q2std(form.text("name").trimmed());
  body["code"] = q2std(form.text("code").trimmed());
  body["authentication"] = q2std(form.authentication);
  body["logoType"] = q2std(form.logoType);
  body["logoData"] = q2std(form.logoData);
  body["googleDomain"] = q2std(form.text("googleDomain").trimmed());
  // With any other authentication the `sso` key is left out, and the texts typed for it are not
  // sent, except googleDomain, which is also a top-level key.
  if (form.authentication == "sso") {
    Json sso = Json::object();
    for (const char* key : organisationSsoKeys) sso[key] = q2std(form.text(key).trimmed());
    // Exactly as typed: a secret may begin or end with a space.
    sso["clientSecret"] = q2std(form.text("clientSecret"));
    sso["authenticationMethod"] = q2std(form.authenticationMethod);
    body["sso"] = std::move(sso);
  }
  return body;
}

Json hostOrganisationPayload(const OrganisationForm& form) {
  Json body = Json::object();
  body["name"] = q2std(form.text("name").trimmed());
  body["logoType"] = q2std(form.logoType);
  body["logoData"] = q2std(form.logoData);
  return body;
}

// Judged by the name's ending alone: "Logo.SVG" is SVG, and every other name counts as PNG.
QString logoTypeOf(const QString& fileName) {
  return fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ? QStringLiteral("image/svg+xml")
                                                                       : QStringLiteral("image/png");
}

}  // namespace orvane
