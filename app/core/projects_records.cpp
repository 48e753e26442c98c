/*
 * Derives display texts, counts and request bodies from project and release data, without keeping
 * any state. Readers of JSON records tolerate missing or mistyped members and fall back to a
 * default. Release figures flow from releaseCounts, which makes the numbers consistent and formats
 * them with percentText, into releaseProgressLabel. For the project editor, projectFieldError
 * judges the trimmed text and projectPayload sends the same trimmed text.
 */
#include "projects_records.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "platform_services_iso8601.h"

namespace orvane {

bool isHostUser(const Json& user) {
  return text(user, "organisation") == "orvane.lumetra" && text(user, "organisationType") == "host";
}

int countOf(const Json& record, const char* key) {
  if (!record.is_object()) return 0;
  auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number_integer()) {
    // Unsigned values are read as such, because one above the signed 64-bit range would turn
    // negative and clamp to the wrong end.
    const auto value = it->is_number_unsigned() ? static_cast<long double>(it->get<std::uint64_t>())
                                                : static_cast<long double>(it->get<std::int64_t>());
    return static_cast<int>(
        std::clamp<long double>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  if (it->is_number_float()) {
    const double value = std::trunc(it->get<double>());
    // Must come before the clamp: NaN would pass through it, and converting NaN to int is
    // undefined. Infinities are clamped to the int limits.
    if (std::isnan(value)) return 0;
    return static_cast<int>(
        std::clamp<double>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  return 0;
}

QString dateText(int year, unsigned month, unsigned day) {
  return QStringLiteral("%1/%2/%3").arg(day, 2, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

QString releaseDate(const Json& release) {
  const QString value = text(release, "releaseDate");
  if (value.isEmpty()) return QStringLiteral("No release date");
  const std::optional<Instant> instant = parseIso8601(value.toStdString());
  // Text that does not parse is shown unchanged rather than hidden.
  if (!instant) return value;
  // The reader keeps a value without a zone as written and turns one with a zone into UTC, so
  // the UTC calendar day is the day to show.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(*instant)};
  return dateText(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
}

Json projectLogo(const Json& project) {
  auto value = [&](const char* key) -> Json {
    if (!project.is_object()) return nullptr;
    auto it = project.find(key);
    return it == project.end() ? Json(nullptr) : *it;
  };
  // The logo data alone decides, and both members then come from the same side, so a type is never
  // paired with the other side's data. An own logoType without own data is ignored.
  const bool own = !text(project, "logoData").isEmpty();
  Json logo = Json::object();
  logo["logoType"] = value(own ? "logoType" : "clientLogoType");
  logo["logoData"] = value(own ? "logoData" : "clientLogoData");
  return logo;
}

}  // namespace orvane

namespace orvane {

QString percentText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0.0");
  // The exact decimal expansion of the double decides, so a value printed as 6.25 that is
  // really 6.2499… stays below the halfway point, and a true 6.25 goes up.
  char digits[512];
  // The largest double has 309 digits before the point, so with 60 decimals the text fits the
  // buffer. The sign is left out here and added at the end, so -6.25 gives "-6.3".
  std::snprintf(digits, sizeof digits, "%.60f", std::fabs(value));
  std::string whole(digits);
  const auto point = whole.find('.');
  std::string integer = whole.substr(0, point);
  int tenth = whole[point + 1] - '0';
  // The second decimal settles the rounding by itself: 6.25 has tenth 2 and next digit 5, giving
  // "6.3".
  const bool up = whole[point + 2] >= '5';
  // A tenth that reaches 10 carries into the integer text: 99.96 turns "99" into "00", runs out of
  // digits and gets a leading 1, giving "100.0".
  if (up && ++tenth == 10) {
    tenth = 0;
    int i = static_cast<int>(integer.size()) - 1;
    while (i >= 0 && integer[i] == '9') integer[i--] = '0';
    if (i < 0)
      integer.insert(integer.begin(), '1');
    else
      ++integer[i];
  }
  // A value that rounds to zero loses its sign, so -0.04 gives "0.0".
  const bool negative = value < 0 && (integer != "0" || tenth != 0);
  return QString::fromStdString((negative ? "-" : "") + integer + "." + char('0' + tenth));
}

ReleaseCounts releaseCounts(int totalIssues, int done, int inProgress) {
  ReleaseCounts c;
  c.total = std::max(0, totalIssues);
  c.done = std::clamp(done, 0, c.total);
  // Done is limited first and so takes precedence: total 10, done 7 and in progress 5 become 7, 3
  // and 0 remaining. Each upper bound is at least 0, as clamp requires.
  c.inProgress = std::clamp(inProgress, 0, c.total - c.done);
  c.remaining = c.total - c.done - c.inProgress;
  if (c.total == 0) {
    c.donePercent = c.inProgressPercent = QStringLiteral("0.0");
  } else {
    // 100.0 keeps the division real: 1 of 3 gives "33.3". The two percentages are rounded
    // separately.
    c.donePercent = percentText(c.done * 100.0 / c.total);
    c.inProgressPercent = percentText(c.inProgress * 100.0 / c.total);
  }
  return c;
}

QString releaseProgressLabel(const ReleaseCounts& c) {
  if (c.total == 0) return QStringLiteral("No issues assigned");
  // The first arg fills %1 and %2 together; the later ones each take the lowest marker left, so
  // their order matters.
  return QStringLiteral("%1% done, %2% in progress, %3 of %4 remaining")
      .arg(c.donePercent, c.inProgressPercent)
      .arg(c.remaining)
      .arg(c.total);
}

}  // namespace orvane

namespace orvane {

bool isJiraKey(const QString& key) {
  // The empty test also protects front() and begin() + 1 below. A single uppercase letter passes.
  if (key.isEmpty() || key.size() > jiraKeyLimit) return false;
  auto upper = [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); };
  if (!upper(key.front())) return false;
  return std::all_of(key.begin() + 1, key.end(), [&](QChar c) {
    return upper(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
  });
}

QString projectFieldError(ProjectField field, const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Required");
  // The name only has to be non-blank; the key format applies to the two Jira fields.
  if (field != ProjectField::name && !isJiraKey(trimmed)) return QStringLiteral("Use an uppercase Jira project key");
  return {};
}

Json projectPayload(const ProjectForm& form) {
  const bool ownLogo = !form.logoData.isEmpty();
  Json body = Json::object();
  body["name"] = form.name.trimmed().toStdString();
  body["jiraSoftwareKey"] = form.jiraSoftwareKey.trimmed().toStdString();
  body["jiraServiceDeskKey"] = form.jiraServiceDeskKey.trimmed().toStdString();
  body["clientCode"] = form.clientCode.toStdString();
  // The type is sent only along with data, so a type left in the form without data is dropped.
  body["logoType"] = ownLogo ? form.logoType.toStdString() : std::string();
  body["logoData"] = form.logoData.toStdString();
  return body;
}

QString logoTypeForFile(const QString& fileName) {
  return fileName.toLower().endsWith(QStringLiteral(".svg")) ? QStringLiteral("image/svg+xml")
                                                             : QStringLiteral("image/png");
}

bool matchesOrganisationSearch(const Json& organisation, const QString& search) {
  // Name and code are joined by a space, so a search may span both: "acme ac1" finds name Acme
  // with code AC1. The search text is not trimmed.
  const QString haystack = (text(organisation, "name") + QLatin1Char(' ') + text(organisation, "code")).toLower();
  return haystack.contains(search.toLower());
}

}  // namespace orvane
