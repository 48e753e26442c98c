#pragma once
// Reading project and release records in place, and the texts several pages share. No widgets.
#include <QString>

#include "api_json.h"

namespace orvane {

// Staff of the host organisation, whatever their role.
bool isHostUser(const Json& user);

// A count that may arrive as an integer or a real: truncated toward zero; 0 when missing, null
// or not a number. Values beyond the int range are clamped.
int countOf(const Json& record, const char* key);

// Day and month with two digits, the year as a plain number: 07/03/2025, 01/01/999.
QString dateText(int year, unsigned month, unsigned day);

// The display text of a release's date: "No release date", the date as written (UTC for a
// value with a zone), or the text itself when it is no ISO 8601 date.
QString releaseDate(const Json& release);

// The logo a project shows: its own when it has logo data, else its client's. Always exactly
// the keys logoType and logoData (null when missing), never an organisation code.
Json projectLogo(const Json& project);

}  // namespace orvane

namespace orvane {

// The split of a release's issues that the progress bar draws: done and in progress limited to
// what the total allows, the rest remaining; percentages with one decimal.
struct ReleaseCounts {
  int total = 0;
  int done = 0;
  int inProgress = 0;
  int remaining = 0;
  QString donePercent;
  QString inProgressPercent;
};
ReleaseCounts releaseCounts(int totalIssues, int done, int inProgress);

// One digit after the point, a value exactly halfway rounded up: 6.25 gives "6.3".
QString percentText(double value);

// "30.0% done, 20.0% in progress, 5 of 10 remaining", or "No issues assigned".
QString releaseProgressLabel(const ReleaseCounts& counts);

}  // namespace orvane
