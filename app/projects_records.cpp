/*
 * Reads loosely typed JSON records and turns them into plain values: a yes/no check, counts,
 * day-first dates, a logo and an encoded path segment. The functions share no state, and absent
 * fields lead to a fallback value.
 */
#include "projects_records.h"

#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform_services_iso8601.h"

namespace orvane {

bool isHostUser(const Json& user) {
  return text(user, "organisation") == "orvane.lumetra" && text(user, "organisationType") == "host";
}

// A number stored as a string gives 0, just like a missing key; negative numbers are kept.
int countOf(const Json& record, const char* key) {
  if (!record.is_object()) return 0;
  auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number_integer()) {
    // Reading by signedness keeps huge unsigned values from turning negative; 3000000000 then
    // clamps to 2147483647.
    const auto value = it->is_number_unsigned() ? static_cast<long double>(it->get<std::uint64_t>())
                                                : static_cast<long double>(it->get<std::int64_t>());
    return static_cast<int>(std::clamp<long double>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  if (it->is_number_float()) {
    const double value = std::trunc(it->get<double>());
    // std::clamp lets NaN through, and casting it to int is undefined; infinities clamp to the int
    // limits.
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp<double>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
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
  // Text that does not parse is shown as it stands.
  if (!instant) return value;
  // The reader keeps a value without a zone as written and turns one with a zone into UTC, so
  // the UTC calendar day is the day to show.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(*instant)};
  return dateText(static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

Json projectLogo(const Json& project) {
  auto value = [&](const char* key) -> Json {
    if (!project.is_object()) return nullptr;
    auto it = project.find(key);
    return it == project.end() ? Json(nullptr) : *it;
  };
  // One flag picks both fields, so the type always comes from the same source as the data.
  const bool own = !text(project, "logoData").isEmpty();
  Json logo = Json::object();
  logo["logoType"] = value(own ? "logoType" : "clientLogoType");
  logo["logoData"] = value(own ? "logoData" : "clientLogoData");
  return logo;
}

// Slashes are encoded too: "a/b" becomes "a%2Fb" and remains one segment.
QString pathSegment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

}  // namespace orvane
