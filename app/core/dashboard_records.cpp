/*
 * Turns an activity's timestamp into a short age or a date, and a project's colour and key into
 * avatar lettering. An age is found by parsing the text, subtracting it from the given moment and
 * picking the largest whole unit that fits. The lettering colour follows from the background's
 * luminance. Nothing here keeps state between calls.
 */
#include "dashboard_records.h"

#include <QTextBoundaryFinder>
#include <cmath>
#include <ctime>

#include "platform_services_iso8601.h"
#include "projects_records.h"

namespace orvane {

QString activityDate(const QString& timestamp, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // An activity time without a zone is the local time of the user's machine.
  const std::optional<Instant> updated = parseIso8601(timestamp.toStdString(), Unzoned::local);
  if (!updated) return {};
  // Elapsed time, so a change of daylight saving time in between does not shift the age.
  const auto ageMicros =
      duration_cast<microseconds>(now.time_since_epoch()).count() - updated->time_since_epoch().count();
  const long long minute = 60'000'000LL;
  const long long hour = 60 * minute;
  const long long day = 24 * hour;
  // Division drops the remainder and the units are tried from the smallest up: 90 minutes is 1
  // whole hour, so "1h ago". A future time has a negative age and ends here.
  if (ageMicros / minute < 1) return QStringLiteral("Just now");
  if (ageMicros / hour < 1) return QStringLiteral("%1m ago").arg(ageMicros / minute);
  if (ageMicros / day < 1) return QStringLiteral("%1h ago").arg(ageMicros / hour);
  if (ageMicros / day < 7) return QStringLiteral("%1d ago").arg(ageMicros / day);
  const std::optional<std::tm> local = localCalendar(*updated);
  if (!local) return {};
  return dateText(local->tm_year + 1900, static_cast<unsigned>(local->tm_mon + 1),
                  static_cast<unsigned>(local->tm_mday));
}

QString activityDate(const QString& timestamp) { return activityDate(timestamp, std::chrono::system_clock::now()); }

double relativeLuminance(const QColor& colour) {
  auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

QColor avatarTextColour(const QColor& background) {
  // Near 0.179 black and white contrast equally: 1.05 / 0.229 and 0.229 / 0.05 are both about
  // 4.58.
  return relativeLuminance(background) > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

QString avatarLetters(const QString& projectKey) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, projectKey);
  int end = 0;
  for (int i = 0; i < 2; ++i) {
    const qsizetype next = graphemes.toNextBoundary();
    // A key of one character keeps the boundary already found, and an empty key gives an empty
    // text.
    if (next < 0) break;
    end = static_cast<int>(next);
  }
  return projectKey.left(end);
}

}  // namespace orvane
