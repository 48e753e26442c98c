// Project and release records read in place: release dates, logos, counts, progress figures and
// the role predicates.
#include "projects_records.h"

#include <gtest/gtest.h>

#include "fixtures/logo_fixtures.h"
#include "organisations_records.h"

namespace orvane::test {
namespace {

// Each record is formatted once for every zone in the list, so any use of local time would shift a
// day and fail. 23:30 at -05:00 is 04:30 UTC on the next day, hence 01/01/2026; 01:00 at +02:00 is
// 23:00 UTC on the day before, hence 31/12/2025. Years lose their leading zeros (0007 gives 7). A
// missing, null or empty date gives the placeholder, while text that is no real date, such as
// 2025-02-30 or one with a leading blank, comes back unchanged.
TEST(ReleaseDate, SameTextInEveryTimeZone) {
  struct Case {
    Json release;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{{"releaseDate", "2025-03-07"}}, "07/03/2025"},
      {{{"releaseDate", "2025-12-31T23:30:00Z"}}, "31/12/2025"},
      {{{"releaseDate", "2025-12-31T23:30:00"}}, "31/12/2025"},
      // A value with an offset is taken in UTC.
      {{{"releaseDate", "2025-12-31T23:30:00-05:00"}}, "01/01/2026"},
      {{{"releaseDate", "2026-01-01T01:00:00+02:00"}}, "31/12/2025"},
      {{{"releaseDate", "2025-06-01T10:00:00.123456Z"}}, "01/06/2025"},
      {{{"releaseDate", "0999-01-02"}}, "02/01/999"},
      {{{"releaseDate", "0007-11-30"}}, "30/11/7"},
      {{{"releaseDate", ""}}, "No release date"},
      {{{"releaseDate", nullptr}}, "No release date"},
      {Json::object(), "No release date"},
      {{{"releaseDate", "Q3"}}, "Q3"},
      {{{"releaseDate", "2025-02-30"}}, "2025-02-30"},
      {{{"releaseDate", " 2025-03-07"}}, " 2025-03-07"},
  };
  for (const char* zone : timeZones) {
    TimeZone tz(zone);
    for (const Case& c : cases) EXPECT_EQ(releaseDate(c.release), c.expected) << zone << " " << c.release.dump();
  }
}

// Type and data are taken as a pair from one source, and non-empty data alone picks that source.
// In the third case the project's own "iVBO" has no type, and borrowing the client's
// "image/svg+xml" would mislabel it, so the type stays null. The result holds both keys even when
// there is no logo.
TEST(ProjectLogo, DataDecidesTheSourceAndTheTypeFollowsIt) {
  struct Case {
    const char* name;
    Json project;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"own logo",
       {{"logoType", "image/svg+xml"},
        {"logoData", "PHN2Zz4="},
        {"clientLogoType", "image/png"},
        {"clientLogoData", "iVBO"}},
       {{"logoType", "image/svg+xml"}, {"logoData", "PHN2Zz4="}}},
      {"empty own data falls back to the client's",
       {{"logoType", "image/svg+xml"}, {"logoData", ""}, {"clientLogoType", "image/png"}, {"clientLogoData", "iVBO"}},
       {{"logoType", "image/png"}, {"logoData", "iVBO"}}},
      {"own data without a type keeps the missing type",
       {{"logoData", "iVBO"}, {"clientLogoType", "image/svg+xml"}},
       {{"logoType", nullptr}, {"logoData", "iVBO"}}},
      {"neither", {{"name", "P"}, {"code", "orvane.lumetra"}}, {{"logoType", nullptr}, {"logoData", nullptr}}},
  };
  for (const Case& c : cases) EXPECT_EQ(projectLogo(c.project), c.expected) << c.name;
}

// Only JSON numbers count: the text "5" and the value true give 0, just like null and a missing
// key. 1e12 does not fit an int, and converting it directly would be undefined in C++, so it must
// be capped at the largest int.
TEST(Counts, IntegersAndRealsTruncateTowardZero) {
  const Json record = {{"int", 7},    {"real", 2.9},  {"negative", -2.9}, {"null", nullptr},
                       {"text", "5"}, {"huge", 1e12}, {"bool", true}};
  EXPECT_EQ(countOf(record, "int"), 7);
  EXPECT_EQ(countOf(record, "real"), 2);
  EXPECT_EQ(countOf(record, "negative"), -2);
  EXPECT_EQ(countOf(record, "null"), 0);
  EXPECT_EQ(countOf(record, "missing"), 0);
  EXPECT_EQ(countOf(record, "text"), 0);
  EXPECT_EQ(countOf(record, "bool"), 0);
  EXPECT_EQ(countOf(record, "huge"), std::numeric_limits<int>::max());
}

// The counts are cut to fit before anything is derived from them: total to at least 0, done to
// 0..total, and in progress to what done leaves. With 10, 12, 5, done becomes 10 and nothing is
// left for progress; with 10, -3, 12, done becomes 0 and progress 10. Done, in progress and
// remaining therefore add up to the total.
TEST(ReleaseCountsTest, SplitsPercentagesAndLabel) {
  struct Case {
    int total, done, inProgress;
    int expectDone, expectInProgress, expectRemaining;
    const char* donePercent;
    const char* inProgressPercent;
    const char* label;
  };
  // Exact halves round up: 1 of 16 is 6.25, which doubles hold exactly, and it shows as 6.3, where
  // rounding half to even would give 6.2.
  const std::vector<Case> cases = {
      {10, 3, 2, 3, 2, 5, "30.0", "20.0", "30.0% done, 20.0% in progress, 5 of 10 remaining"},
      {0, 0, 0, 0, 0, 0, "0.0", "0.0", "No issues assigned"},
      {-4, 3, 1, 0, 0, 0, "0.0", "0.0", "No issues assigned"},
      {10, 12, 5, 10, 0, 0, "100.0", "0.0", "100.0% done, 0.0% in progress, 0 of 10 remaining"},
      {10, -3, 12, 0, 10, 0, "0.0", "100.0", "0.0% done, 100.0% in progress, 0 of 10 remaining"},
      {3, 1, 0, 1, 0, 2, "33.3", "0.0", "33.3% done, 0.0% in progress, 2 of 3 remaining"},
      {3, 2, 0, 2, 0, 1, "66.7", "0.0", "66.7% done, 0.0% in progress, 1 of 3 remaining"},
      {16, 1, 1, 1, 1, 14, "6.3", "6.3", "6.3% done, 6.3% in progress, 14 of 16 remaining"},
      // 299 / 2000 is 14.95 in decimal but just below it as a double: it stays at 14.9.
      {2000, 299, 1, 299, 1, 1700, "14.9", "0.1", "14.9% done, 0.1% in progress, 1700 of 2000 remaining"},
      {8, 1, 3, 1, 3, 4, "12.5", "37.5", "12.5% done, 37.5% in progress, 4 of 8 remaining"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << "/" << c.done << "/" << c.inProgress);
    const ReleaseCounts counts = releaseCounts(c.total, c.done, c.inProgress);
    EXPECT_EQ(counts.done, c.expectDone);
    EXPECT_EQ(counts.inProgress, c.expectInProgress);
    EXPECT_EQ(counts.remaining, c.expectRemaining);
    EXPECT_EQ(counts.donePercent, c.donePercent);
    EXPECT_EQ(counts.inProgressPercent, c.inProgressPercent);
    // The label is built from the adjusted counts, not from the raw input, so an overfull release
    // reads "0 of 10 remaining" and not a negative number.
    EXPECT_EQ(releaseProgressLabel(counts), c.label);
  }
  // Rounding may carry into a new digit, so text for a value below 100 can still read "100.0".
  EXPECT_EQ(percentText(99.95), "100.0");
  EXPECT_EQ(percentText(0.25), "0.3");
  EXPECT_EQ(percentText(0.05), "0.1");  // the double 0.05 lies just above the halfway point
  EXPECT_EQ(percentText(0.0), "0.0");
}

// A host user needs both the organisation code orvane.lumetra and the type "host"; neither is
// enough alone, as the northwind and "no type" cases show. Managing organisations needs the
// administrator role on top of that. A record that is an array answers false to both instead of
// throwing.
TEST(Roles, HostStaffAndAdministrators) {
  struct Case {
    const char* name;
    Json user;
    bool host;
    bool admin;
  };
  const std::vector<Case> cases = {
      {"host user", {{"organisation", "orvane.lumetra"}, {"organisationType", "host"}, {"role", "user"}}, true, false},
      {"host administrator",
       {{"organisation", "orvane.lumetra"}, {"organisationType", "host"}, {"role", "administrator"}},
       true,
       true},
      {"client administrator claiming host type",
       {{"organisation", "northwind"}, {"organisationType", "host"}, {"role", "administrator"}},
       false,
       false},
      {"no type", {{"organisation", "orvane.lumetra"}, {"role", "administrator"}}, false, false},
      {"not an object", Json::array(), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isHostUser(c.user), c.host) << c.name;
    EXPECT_EQ(canManageOrganisations(c.user), c.admin) << c.name;
  }
}

}  // namespace
}  // namespace orvane::test
