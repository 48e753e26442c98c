/*
 * Takes apart the answer that lists an organisation's accounts and prepares what is shown and sent
 * for them: the status line, the form's rules, the payload, the questions and the failure texts.
 * The functions keep no state between calls and share only constant tables and patterns. Input is
 * handled in two ways: organisationUserList throws on an answer it cannot use, while the display
 * helpers fall back to a default text and invitationLink to none. organisationUserPayload only
 * trims and packs, so the field checks belong before it.
 */
#include "organisations_users_records.h"

#include <QRegularExpression>
#include <QUrl>
#include <cmath>

#include "api.h"
#include "platform_services.h"

namespace orvane {

QString organisationUsersPath(const QString& code) {
  return QStringLiteral("/api/v1/organisations/") + pathSegment(code) + QStringLiteral("/users");
}

OrganisationUserList organisationUserList(const Json& answer) {
  OrganisationUserList list;
  list.users = recordsIn(answer, "users");
  const auto readOnly = answer.find("readOnly");
  // Required, unlike the permission keys, because the delete and edit permissions below are
  // derived from it.
  if (readOnly == answer.end() || !readOnly->is_boolean()) throw ApiFormatError("The answer holds no readOnly");
  list.readOnly = readOnly->get<bool>();
  list.mayChangeRoles = flag(answer, "canManageRoles");
  // A list that is not read-only grants deleting and editing whatever their flags say; a read-only
  // one needs the flag for each. With readOnly true and only canEditUsers set, editing is allowed
  // and deleting is not. Changing roles has no such fallback and depends on its flag alone.
  list.mayDelete = flag(answer, "canDeleteUsers") || !list.readOnly;
  list.mayEdit = flag(answer, "canEditUsers") || !list.readOnly;
  return list;
}

namespace {
// The count as the server sent it: digits for a whole number (also one sent as a real), the
// number's own text otherwise.
QString sessionsText(const Json& user) {
  // A user that is no object yields end() here, so it takes the same "0" path as a missing key.
  const auto it = user.is_object() ? user.find("sessions") : user.end();
  if (it == user.end()) return QStringLiteral("0");
  if (it->is_number_integer()) return QString::fromStdString(it->dump());
  if (it->is_number_float()) {
    const double value = it->get<double>();
    // A real such as 3.0 would be dumped as "3.0", so whole values go through an integer and read
    // "3"; 2.5 keeps its own text. The bound keeps the cast well inside the range of qint64,
    // outside which the conversion would be undefined.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
      return QString::number(static_cast<qint64>(value));
    return QString::fromStdString(it->dump());
  }
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  // Null, booleans, arrays and objects count as no sessions.
  return QStringLiteral("0");
}
}  // namespace

// Any role other than "administrator", a missing one included, reads as "User".
QString organisationUserStatusLine(const Json& user) {
  const QString role =
      text(user, "role") == QLatin1String("administrator") ? QStringLiteral("Administrator") : QStringLiteral("User");
  const QString state = flag(user, "enabled") ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
  return role + QStringLiteral(" · ") + state + QStringLiteral(" · ") + sessionsText(user) +
         QStringLiteral(" active sessions");
}

const std::vector<OrganisationUserField>& organisationUserFields() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference.
  static const std::vector<OrganisationUserField> fields = {
      {"firstName", "First name", 80, true},
      {"lastName", "Last name", 80, true},
      {"email", "Email address", 254, true},
      {"position", "Position (optional)", 120, false},
  };
  return fields;
}

QString organisationUserFieldError(const QString& key, const QString& value) {
  const QString trimmed = value.trimmed();
  // Decided by the key, not by the `required` member of the field table: a further optional field
  // has to be entered in both places. The table's maxLength is not looked at here either.
  const bool required = key != QLatin1String("position");
  if (trimmed.isEmpty()) return required ? QStringLiteral("Required") : QString();
  if (key == QLatin1String("email")) {
    // Whitespace in the Unicode sense, as the trimming above; anchored at the very end.
    static const QRegularExpression pattern(QStringLiteral(R"(\A[^\s@]+@[^\s@]+\.[^\s@]+\z)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (!pattern.match(trimmed).hasMatch()) return QStringLiteral("Enter a valid email address");
  }
  return {};
}

Json organisationUserPayload(const QString& firstName, const QString& lastName, const QString& email,
                             const QString& position, const QString& role, bool enabled) {
  Json payload = Json::object();
  payload["firstName"] = firstName.trimmed().toStdString();
  payload["lastName"] = lastName.trimmed().toStdString();
  payload["email"] = email.trimmed().toStdString();
  // An empty position is sent as an empty string, not left out.
  payload["position"] = position.trimmed().toStdString();
  payload["role"] = role.toStdString();
  payload["enabled"] = enabled;
  return payload;
}

QString deleteUserQuestion(const QString& email) {
  return QStringLiteral("Delete ") + email +
         QStringLiteral(
             " and immediately invalidate all their app sessions? This cannot be undone. Pending sign-ins will also "
             "be cancelled. This does not delete their identity-provider account or remove provider access; if "
             "still authorised, they may sign in again and create a new app account.");
}

QString endSessionsQuestion(const QString& email) {
  return QStringLiteral("Immediately invalidate all app sessions for ") + email +
         QStringLiteral(
             "? They may sign in again. Unlinked pending sign-ins in this organisation will also be cancelled. This "
             "does not log them out of their identity provider.");
}

// The tests run from cheap to costly: type, length, then parsing, origin and spelling. Any failure
// gives none, so the caller cannot tell a missing link from a refused one.
std::optional<QString> invitationLink(const Json& answer) {
  const auto it = answer.is_object() ? answer.find("invitationLink") : answer.end();
  if (it == answer.end() || !it->is_string()) return std::nullopt;
  // Far longer than any link the server makes; the owner will open it in a browser.
  constexpr std::size_t maxLength = 2048;
  // A reference into answer, so an overlong text is turned down by its byte count before anything
  // is copied or converted.
  const std::string& given = it->get_ref<const std::string&>();
  if (given.empty() || given.size() > maxLength) return std::nullopt;
  const QString link = QString::fromStdString(given);
  // Strict parsing leaves a malformed link invalid where the tolerant mode would repair it. The
  // comparison below then catches spellings that parse but get rewritten: an unencoded "é" in the
  // path comes back as "%C3%A9", differs from the text given, and yields none.
  const QUrl url(link, QUrl::StrictMode);
  // Shown and copied as it stands, so only a link that reads exactly as a browser will take it.
  if (!trusted(url, /*signIn=*/true) || url.toString(QUrl::FullyEncoded) != link) return std::nullopt;
  return link;
}

QString invitationSentence(const QString& who) {
  return (who.isEmpty() ? QStringLiteral("The new user") : who) +
         QStringLiteral(
             " needs to set a password with this link before signing in. The link is valid for 7 days and works "
             "once; pass it on yourself, no email is sent.");
}

// No status means that no answer arrived, so the text points to the connection. Only 409 has its
// own sentence; every other status, a server error such as 500 included, gets the one about
// permissions.
QString userChangeFailure(std::optional<qint64> status) {
  if (!status) return QStringLiteral("Action failed. Check your connection and retry.");
  if (*status == 409)
    return QStringLiteral("Email already exists or authentication changed. Refresh and check organisation settings.");
  return QStringLiteral("Action failed. Check permissions and retry.");
}

}  // namespace orvane
