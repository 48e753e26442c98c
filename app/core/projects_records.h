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

namespace orvane {

// What the project editor may hold: characters per text field, bytes per picked logo file
// (decimal, 2 MB rather than 2 MiB).
inline constexpr int projectNameLimit = 120;
inline constexpr int jiraKeyLimit = 64;
inline constexpr qint64 projectLogoFileLimit = 2000000;

// A Jira project key: an uppercase letter, then up to 63 uppercase letters, digits or
// underscores (ASCII only).
bool isJiraKey(const QString& key);

enum class ProjectField { name, jiraSoftwareKey, jiraServiceDeskKey };

// The message shown under a field when the form is saved, empty when the text passes: "Required"
// for a text that is empty once trimmed, "Use an uppercase Jira project key" for a key field whose
// trimmed text is no key.
QString projectFieldError(ProjectField field, const QString& text);

// What a project create or update sends, as the editor holds it.
struct ProjectForm {
  QString name;
  QString jiraSoftwareKey;
  QString jiraServiceDeskKey;
  QString clientCode;
  QString logoType;
  QString logoData;
};

// The body of the create and update calls, keys in the order the server documents: the three
// texts trimmed, the client code, and the project's own logo. Without logo data both logo texts
// are empty, which removes an own logo the project had.
Json projectPayload(const ProjectForm& form);

// The media type of a picked logo, judged by the file name alone: "image/svg+xml" for a name
// ending in ".svg" in any case, else "image/png". The server judges the contents.
QString logoTypeForFile(const QString& fileName);

// An organisation option matches a search when the lower-cased "name code" contains the
// lower-cased search text; every option matches an empty search.
bool matchesOrganisationSearch(const Json& organisation, const QString& search);

}  // namespace orvane
