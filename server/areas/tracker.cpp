/*
 * Derives a project's releases and issues from its id and the current time, keeping nothing
 * between calls. scheduleOf draws the project's release plan, currentRelease turns today into an
 * index in that plan, and releaseRecord draws one release; addIssues draws one week of one of the
 * two trackers. Each draw comes from an Rng seeded with the project id, a stream name and an
 * index, so a release or a week can be made without those before it. The number and order of draws
 * are therefore part of the data: adding, removing or moving one changes what existing projects
 * show.
 */
#include "tracker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace orvane::server {
namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 7 * kDay;
constexpr int64_t kActivityWeeks = 6;
constexpr const char* kBrowseUrl = "https://jira.orvane-lumetra.example/browse/";

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last. For 2025-01-06 this gives y = 2024, era = 5, yoe = 24, doy = 311 and doe = 9077,
  // hence 5 * 146097 + 9077 - 719468 = 20094.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365, or the last days of a cycle would spill into
  // the next year. For day 20094, doe is 9077 and yoe is (9077 - 6) / 365 = 24.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March = 0, so doy 311 gives mp = 10, which is January; y then gets back
  // the year that daysFromCivil took off.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

// Rounds down where C++ division rounds toward zero: floorDiv(-1, 7) is -1, not 0. With plain
// division a moment just before kAnchorDay would land in week 0, and one before 1970 on the wrong
// day.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Every schedule counts from this Monday; changing it would reshuffle every project's history.
constexpr int64_t kAnchorDay = daysFromCivil(2025, 1, 6);

std::string isoDate(int64_t day) {
  int64_t y, m, d;
  civilFromDays(day, y, m, d);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", (long long)y, (long long)m, (long long)d);
  return text;
}

uint64_t fnv1a(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// splitmix64: small, fast and the same on every platform (unlike the standard distributions).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // Gives each project, stream and index a sequence of its own. The stream hash and the index are
  // multiplied by different constants before the XOR, so that neighbouring indexes start from
  // widely different states.
  Rng(const std::string& projectId, std::string_view stream, int64_t index)
      : state_(fnv1a(projectId) ^ (fnv1a(stream) * 0x9e3779b97f4a7c15ULL) ^ (uint64_t(index) * 0xbf58476d1ce4e5b9ULL)) {
    next();
  }
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int64_t below(int64_t n) { return int64_t(next() % uint64_t(n)); }
  // A pick uses up one draw, and the length of the array is the modulus, so adding an entry to a
  // list changes which items existing projects get. The array must not be empty, as below(0) would
  // divide by zero.
  template <class T, size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[size_t(below(int64_t(N)))];
  }

 private:
  uint64_t state_;
};

const std::array<const char*, 14> kReleaseNotes = {
    "Faster search and a simpler checkout.",     "Accessibility fixes across all forms.",
    "New reporting dashboard for managers.",     "Offline mode for field staff.",
    "Single sign-on for partner accounts.",      "Performance work on the order history.",
    "Security updates and dependency upgrades.", "Redesigned notification settings.",
    "Bulk import of customer records.",          "Audit log export and retention settings.",
    "Dark mode and refreshed typography.",       "Payment provider migration.",
    "Improved onboarding for new users.",        "Stability fixes after the last release.",
};

const std::array<const char*, 7> kVerbs = {"Fix", "Add", "Improve", "Refactor", "Investigate", "Update", "Document"};
const std::array<const char*, 14> kTopics = {
    "login timeout on slow networks",
    "CSV export of orders",
    "search results paging",
    "password reset e-mail",
    "invoice PDF layout",
    "dark mode contrast",
    "push notification settings",
    "order history filter",
    "session refresh after sleep",
    "accessibility labels on forms",
    "API rate limit handling",
    "image upload size check",
    "date format in reports",
    "error message for failed payments",
};
const std::array<const char*, 10> kRequests = {
    "User cannot sign in after password change",
    "Request access for a new colleague",
    "Report totals look wrong for last month",
    "Pages load slowly in the morning",
    "Password reset link has expired",
    "Question about the next release",
    "Export stops at 90 percent",
    "Error message after updating the app",
    "Please remove a former employee",
    "Invoice e-mail did not arrive",
};
// Repeated entries act as weights: about 3 issues in 8 are Done, 2 In Progress, 1 In Review and 2
// To Do.
const std::array<const char*, 8> kSoftwareStatuses = {"Done",        "Done",      "Done",  "In Progress",
                                                      "In Progress", "In Review", "To Do", "To Do"};
const std::array<const char*, 6> kDeskStatuses = {
    "Done", "Done", "Waiting for support", "In Progress", "Waiting for customer", "Waiting for support"};

struct Schedule {
  int64_t cadence;        // days between releases
  int64_t firstDay;       // day of release 0
  int64_t major;          // version of release 0 is major.0.0
  int64_t releasedShown;  // how many shipped releases the list keeps
  int64_t upcoming;       // how many unreleased releases are planned (0 for a project in upkeep)
};

Schedule scheduleOf(const std::string& projectId) {
  Rng rng(projectId, "release-plan", 0);
  Schedule s;
  static constexpr std::array<int64_t, 3> cadences = {14, 21, 28};
  s.cadence = rng.pick(cadences);
  // Release 0 falls within one cadence of the anchor, so projects with the same cadence still ship
  // on different days.
  s.firstDay = kAnchorDay + rng.below(s.cadence);
  s.major = 1 + rng.below(4);
  s.releasedShown = 4 + rng.below(3);
  // About one project in six plans nothing; the others plan 2 or 3 releases. This has to stay the
  // last draw, because the second below runs only for some projects and would shift whatever was
  // drawn after it.
  s.upcoming = rng.below(6) == 0 ? 0 : 2 + rng.below(2);
  return s;
}

// Index of the first release whose day is today or later.
int64_t currentRelease(const Schedule& s, int64_t today) {
  if (today <= s.firstDay) return 0;
  // Rounds up, so a release is still the current one on its own day. With firstDay 100 and cadence
  // 14, day 114 gives (14 + 13) / 14 = 1, the release of that very day, and day 115 gives 28 / 14
  // = 2.
  return floorDiv(today - s.firstDay + s.cadence - 1, s.cadence);
}

Json releaseRecord(const std::string& projectId, const Schedule& s, int64_t index, int64_t position) {
  // Every value is drawn, in the same order, whatever the release's role, so a release keeps its
  // name, notes and size while it moves from planned to next to shipped.
  Rng rng(projectId, "release", index);
  int64_t total = 6 + rng.below(30);
  const char* notes = rng.pick(kReleaseNotes);
  bool withNotes = rng.below(4) != 0;
  int64_t donePercent = rng.below(100), progressPercent = rng.below(100), shape = rng.below(3);
  bool dated = rng.below(3) != 0;

  // position is the distance from the current release: negative is shipped, 0 is next, 1 and above
  // are planned later. Shipped releases keep done = total and nothing in progress.
  bool released = position < 0;
  int64_t done = total, inProgress = 0;
  if (position == 0) {
    // The next release is 45 to 84 percent done, with 30 to 69 percent of the rest in progress.
    // For total 20 and both percentages 50, done is 20 * 65 / 100 = 13 and inProgress is 7 * 50 /
    // 100 = 3. Taking inProgress from the remainder keeps the two from exceeding total.
    done = total * (45 + donePercent * 40 / 100) / 100;
    inProgress = (total - done) * (30 + progressPercent * 40 / 100) / 100;
  } else if (position == 1) {
    done = total * (donePercent * 25 / 100) / 100;
    inProgress = (total - done) * (10 + progressPercent * 30 / 100) / 100;
  } else if (position >= 2) {
    // One in three of these far releases has no issues yet; the others have 1 or 2 in progress.
    if (shape == 0) total = 0;
    done = 0;
    inProgress = std::min<int64_t>(total, shape);
  }

  // Eight releases share a major version: with major 2, index 13 becomes 3.5.0.
  std::string name = std::to_string(s.major + index / 8) + "." + std::to_string(index % 8) + ".0";
  Json release{{"id", std::to_string(10000 + int64_t(fnv1a(projectId) % 80000) + index)},
               {"name", name},
               {"description", withNotes ? notes : ""}};
  // The furthest planned release may not have a date yet.
  bool last = position == s.upcoming - 1 && position >= 1;
  // The date is left out for about one in three of the furthest releases. It appears once the
  // release moves nearer, since the draw stays the same but last becomes false.
  if (!last || dated) release["releaseDate"] = isoDate(s.firstDay + index * s.cadence);
  release["released"] = released;
  release["totalIssues"] = total;
  release["done"] = done;
  release["inProgress"] = inProgress;
  return release;
}

void addIssues(std::vector<ActivityItem>& out, const TrackerProject& project, int64_t week, int64_t now,
               bool serviceDesk) {
  Rng rng(project.id, serviceDesk ? "desk" : "software", week);
  const std::string& key = serviceDesk ? project.serviceDeskKey : project.softwareKey;
  int64_t count = serviceDesk ? rng.below(3) : 2 + rng.below(4);
  int64_t weekStart = (kAnchorDay + week * 7) * kDay;
  for (int64_t i = 0; i < count; ++i) {
    int64_t updated = weekStart + rng.below(kWeek);
    std::string summary =
        serviceDesk ? std::string(rng.pick(kRequests)) : std::string(rng.pick(kVerbs)) + " " + rng.pick(kTopics);
    // Drawn before the test below, so an issue that is not due yet uses up the same draws and the
    // later ones of the week do not change when it appears.
    const char* status = serviceDesk ? rng.pick(kDeskStatuses) : rng.pick(kSoftwareStatuses);
    if (updated > now) continue;
    // Numbers grow week by week and never repeat, so every issue appears at most once.
    std::string issueKey = key + "-" + std::to_string(serviceDesk ? 10 + week * 4 + i : 100 + week * 10 + i);
    out.push_back({updated, Json{{"projectKey", key},
                                 {"projectName", project.name},
                                 {"key", issueKey},
                                 {"summary", summary},
                                 {"status", status},
                                 {"updated", isoDateTime(updated)},
                                 {"url", kBrowseUrl + issueKey}}});
  }
}

}  // namespace

std::string isoDateTime(int64_t seconds) {
  // rest is 0 to 86399 even before 1970: -1 second is day -1 with rest 86399, or
  // 1969-12-31T23:59:59Z.
  int64_t day = floorDiv(seconds, kDay), rest = seconds - day * kDay;
  char text[32];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02dZ", int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  return isoDate(day) + text;
}

std::vector<Json> trackerReleases(const TrackerProject& project, int64_t now) {
  Schedule s = scheduleOf(project.id);
  int64_t current = currentRelease(s, floorDiv(now, kDay));
  std::vector<Json> releases;
  for (int64_t position = 0; position < s.upcoming; ++position)
    releases.push_back(releaseRecord(project.id, s, current + position, position));
  // Stops at release 0, so a young schedule lists fewer than releasedShown: with current = 3 it
  // gives 2, 1 and 0.
  for (int64_t index = current - 1; index >= 0 && index >= current - s.releasedShown; --index)
    releases.push_back(releaseRecord(project.id, s, index, index - current));
  return releases;
}

Json trackerNextRelease(const TrackerProject& project, int64_t now) {
  Schedule s = scheduleOf(project.id);
  if (s.upcoming == 0) return nullptr;
  // Position 0 makes this the same record as the first one of trackerReleases, and one that has a
  // date.
  return releaseRecord(project.id, s, currentRelease(s, floorDiv(now, kDay)), 0);
}

std::vector<ActivityItem> trackerActivity(const TrackerProject& project, int64_t now) {
  std::vector<ActivityItem> items;
  int64_t currentWeek = floorDiv(now - kAnchorDay * kDay, kWeek);
  // The running week counts as one of the six. Before the anchor Monday currentWeek is negative
  // and the list stays empty.
  for (int64_t week = currentWeek; week >= 0 && week > currentWeek - kActivityWeeks; --week) {
    addIssues(items, project, week, now, false);
    addIssues(items, project, week, now, true);
  }
  return items;
}

}  // namespace orvane::server
