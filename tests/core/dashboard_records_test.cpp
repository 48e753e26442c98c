// What an activity card derives from an item: its age against an injected clock in several time
// zones, its avatar letters and their colour.
#include "dashboard_records.h"

#include <gtest/gtest.h>

#include <chrono>

#include "fixtures/logo_fixtures.h"
#include "platform_services_iso8601.h"

namespace orvane::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

system_clock::time_point at(const char* iso) { return time_point_cast<system_clock::duration>(*parseIso8601(iso)); }

TEST(ActivityDate, AgeBoundariesInEveryTimeZone) {
  const char* updated = "2025-03-01T23:30:00Z";
  const auto base = at(updated);
  struct Case {
    system_clock::duration age;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {59s, "Just now"},        {-26h, "Just now"},  // tomorrow
      {60s, "1m ago"},          {59min + 59s, "59m ago"}, {60min, "1h ago"},
      {23h + 59min, "23h ago"}, {24h, "1d ago"},          {6 * 24h + 23h, "6d ago"},
  };
  for (const char* zone : timeZones) {
    TimeZone tz(zone);
    for (const Case& c : cases)
      EXPECT_EQ(activityDate(updated, base + c.age), c.expected)
          << zone << " " << duration_cast<seconds>(c.age).count();
  }
}

TEST(ActivityDate, FromSevenDaysTheLocalDate) {
  struct Case {
    const char* zone;
    const char* expected;
  };
  // 23:30 UTC is already the next day east of Greenwich.
  const std::vector<Case> cases = {{"UTC", "01/03/2025"},
                                   {"America/New_York", "01/03/2025"},
                                   {"Asia/Tokyo", "02/03/2025"},
                                   {"Pacific/Kiritimati", "02/03/2025"},
                                   {"Pacific/Pago_Pago", "01/03/2025"}};
  for (const Case& c : cases) {
    TimeZone tz(c.zone);
    EXPECT_EQ(activityDate("2025-03-01T23:30:00Z", at("2025-03-01T23:30:00Z") + 7 * 24h), c.expected) << c.zone;
    EXPECT_EQ(activityDate("2025-03-01T23:30:00Z", at("2025-03-01T23:30:00Z") + 400 * 24h), c.expected) << c.zone;
  }
}

TEST(ActivityDate, CountsElapsedTimeAcrossADaylightSavingChange) {
  TimeZone tz("America/New_York");
  // Clocks go forward on 9 March 2025: 23h59m elapsed read 24h59m on the wall.
  EXPECT_EQ(activityDate("2025-03-08T17:00:00Z", at("2025-03-08T17:00:00Z") + 23h + 59min), "23h ago");
  EXPECT_EQ(activityDate("2025-03-08T12:00:00-05:00", at("2025-03-09T12:00:00-04:00")), "23h ago");
}

TEST(ActivityDate, AValueWithoutAZoneIsLocalTime) {
  struct Case {
    const char* zone;
    const char* updated;  // a wall time in that zone, written without a zone
    const char* utc;      // the same instant
  };
  const std::vector<Case> cases = {{"UTC", "2025-03-01T10:00:00", "2025-03-01T10:00:00Z"},
                                   {"Asia/Tokyo", "2025-03-01T10:00:00", "2025-03-01T01:00:00Z"},
                                   {"America/New_York", "2025-03-01T10:00:00.250", "2025-03-01T15:00:00.25Z"},
                                   {"America/New_York", "2025-07-01T10:00", "2025-07-01T14:00:00Z"},
                                   {"Pacific/Kiritimati", "2025-03-02", "2025-03-01T10:00:00Z"}};
  for (const Case& c : cases) {
    TimeZone tz(c.zone);
    EXPECT_EQ(activityDate(c.updated, at(c.utc) + 59s), "Just now") << c.zone << " " << c.updated;
    EXPECT_EQ(activityDate(c.updated, at(c.utc) + 60s), "1m ago") << c.zone << " " << c.updated;
    EXPECT_EQ(activityDate(c.updated, at(c.utc) + 3h), "3h ago") << c.zone << " " << c.updated;
  }
  // With a zone nothing changes: the same instant in every zone.
  for (const char* zone : timeZones) {
    TimeZone tz(zone);
    EXPECT_EQ(activityDate("2025-03-01T10:00:00+09:00", at("2025-03-01T01:00:00Z") + 2h), "2h ago") << zone;
  }
}

TEST(ActivityDate, UnreadableTextsGiveNothing) {
  const auto now = at("2025-03-01T00:00:00Z");
  for (const char* bad : {"", "yesterday", "2025-13-01T00:00:00Z", "2025-03-01T10:00:00Zjunk"})
    EXPECT_EQ(activityDate(bad, now), "") << bad;
  EXPECT_EQ(activityDate("2025-02-28T23:58:30.5+00:00", now), "1m ago");
}

TEST(Avatar, LettersArePerceivedCharacters) {
  EXPECT_EQ(avatarLetters("WEB"), "WE");
  EXPECT_EQ(avatarLetters("A"), "A");
  EXPECT_EQ(avatarLetters(""), "");
  // A flag is two code points and one character; e + combining accent is one as well.
  EXPECT_EQ(avatarLetters(QString::fromUtf8("\U0001F1F3\U0001F1F4XY")), QString::fromUtf8("\U0001F1F3\U0001F1F4X"));
  EXPECT_EQ(avatarLetters(QString::fromUtf8("e\u0301ZZ")), QString::fromUtf8("e\u0301Z"));
}

TEST(Avatar, InkByRelativeLuminance) {
  struct Case {
    QColor background;
    QColor ink;
  };
  const std::vector<Case> cases = {
      {defaultProjectColour(), Qt::white},
      {QColor(Qt::white), Qt::black},
      {QColor(Qt::black), Qt::white},
      {QColor(0xFF, 0xC4, 0x6B), Qt::black},
      {QColor(0x24, 0x83, 0x4B), Qt::white},
      // Luminance 0.1812 and 0.1779 on the two sides of the threshold.
      {QColor(118, 118, 118), Qt::black},
      {QColor(117, 117, 117), Qt::white},
  };
  for (const Case& c : cases) EXPECT_EQ(avatarTextColour(c.background), c.ink) << c.background.name().toStdString();
  EXPECT_NEAR(relativeLuminance(QColor(Qt::white)), 1.0, 1e-12);
  EXPECT_NEAR(relativeLuminance(QColor(10, 10, 10)), 10 / 255.0 / 12.92, 1e-12);
}

}  // namespace
}  // namespace orvane::test
