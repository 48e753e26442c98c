#include "platform_services_iso8601.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

using namespace std::chrono;

struct Accepted {
  const char* text;
  const char* utc;
};

TEST(Iso8601, ReadsWhatServersSend) {
  const Accepted cases[] = {
      {"2026-03-01", "2026-03-01T00:00:00.000Z"},
      {"2026-03-01T10:20:30Z", "2026-03-01T10:20:30.000Z"},
      {"2026-03-01T10:20Z", "2026-03-01T10:20:00.000Z"},
      {"2026-03-01T10:20:30", "2026-03-01T10:20:30.000Z"},  // no zone: UTC
      {"2026-03-01T10:20", "2026-03-01T10:20:00.000Z"},
      {"2026-03-01T10:20:30+02:00", "2026-03-01T08:20:30.000Z"},
      {"2026-03-01T10:20:30-0530", "2026-03-01T15:50:30.000Z"},
      {"2026-03-01T10:20:30+02", "2026-03-01T08:20:30.000Z"},
      {"2026-03-01T01:00:00+02:00", "2026-02-28T23:00:00.000Z"},  // previous day
      {"2024-02-29T23:30:00-01:00", "2024-03-01T00:30:00.000Z"},  // leap day, next month
      {"2025-12-31T23:30:00-00:30", "2026-01-01T00:00:00.000Z"},  // next year
      {"2026-03-01T10:20:30.5Z", "2026-03-01T10:20:30.500Z"},
      {"2026-03-01T10:20:30.123Z", "2026-03-01T10:20:30.123Z"},
      {"2026-03-01T10:20:30.1234Z", "2026-03-01T10:20:30.123400Z"},
      {"2026-03-01T10:20:30.123456Z", "2026-03-01T10:20:30.123456Z"},
      {"2026-03-01T10:20:30.123456789Z", "2026-03-01T10:20:30.123456Z"},  // truncated
      {"2026-03-01T10:20:30.999999999+01:00", "2026-03-01T09:20:30.999999Z"},
      {"2026-03-01T23:59:59.000001Z", "2026-03-01T23:59:59.000001Z"},
      {"0999-01-02", "0999-01-02T00:00:00.000Z"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseIso8601(c.text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(formatIso8601Utc(*parsed), c.utc);
  }
}

TEST(Iso8601, CountsFromTheUnixEpoch) {
  EXPECT_EQ(parseIso8601("1970-01-01T00:00:00Z"), Instant{});
  EXPECT_EQ(parseIso8601("1970-01-01T01:00:00+01:00"), Instant{});
  EXPECT_EQ(parseIso8601("2026-03-01"), time_point_cast<microseconds>(sys_days(year(2026) / 3 / 1)));
  EXPECT_EQ(parseIso8601("1969-12-31T23:59:59.999999Z"), Instant{} - microseconds(1));
}

TEST(Iso8601, RejectsEverythingElse) {
  const char* cases[] = {
      "",
      " ",
      "Q3",
      "2026",
      "2026-03",
      "2026-3-01",
      "26-03-01",
      "20260301",
      "+2026-03-01",
      "2026-13-01",
      "2026-00-10",
      "2026-04-31",
      "2025-02-29",
      "2026-03-00",
      "2026-03-01T",
      "2026-03-01T10",
      "2026-03-01T10Z",
      "2026-03-01T1:20:30Z",
      "2026-03-01T24:00:00Z",
      "2026-03-01T25:00:00Z",
      "2026-03-01T10:60:00Z",
      "2026-03-01T10:20:60Z",
      "2026-03-01T10:20:30.Z",
      "2026-03-01T10:20:30.1234567890Z",
      "2026-03-01T10:20.5Z",
      "2026-03-01T10:20:30+2",
      "2026-03-01T10:20:30+02:0",
      "2026-03-01T10:20:30+053",
      "2026-03-01T10:20:30+24:00",
      "2026-03-01T10:20:30+02:60",
      "2026-03-01T10:20:30ZZ",
      "2026-03-01T10:20:30Z ",
      "2026-03-01T10:20:30 ",
      " 2026-03-01",
      "2026-03-01Z",
      "2026-03-01 10:20:30Z",
      "2026-03-01x",
      "2026-03-01T10:20:30Zjunk",
      "2026-03-01T10:20:30+02:00:00",
      "2026-03-01T10:20:30-",
      "２０２６-03-01",
  };
  for (const char* c : cases) {
    EXPECT_FALSE(parseIso8601(c).has_value()) << '"' << c << '"';
  }
  // Text after an embedded NUL is still trailing text.
  EXPECT_FALSE(parseIso8601(std::string_view("2026-03-01\0", 11)).has_value());
}

TEST(Iso8601, WritesThreeFractionDigitsOrSix) {
  const Instant base = time_point_cast<microseconds>(sys_days(year(2026) / 3 / 1)) + hours(9) + minutes(5) + seconds(7);
  const std::pair<microseconds, const char*> cases[] = {
      {microseconds(0), "2026-03-01T09:05:07.000Z"},         {microseconds(1000), "2026-03-01T09:05:07.001Z"},
      {microseconds(250000), "2026-03-01T09:05:07.250Z"},    {microseconds(1), "2026-03-01T09:05:07.000001Z"},
      {microseconds(123456), "2026-03-01T09:05:07.123456Z"}, {microseconds(120010), "2026-03-01T09:05:07.120010Z"},
  };
  for (const auto& [fraction, text] : cases) {
    EXPECT_EQ(formatIso8601Utc(base + fraction), text);
    EXPECT_EQ(parseIso8601(text), base + fraction) << text;
  }
  EXPECT_EQ(formatIso8601Utc(Instant{} - microseconds(1)), "1969-12-31T23:59:59.999999Z");
}

// What was read as this machine's wall time reads back as the same wall time, to the second; a
// fraction is cut, also before 1970, where cutting towards zero would give the next second.
TEST(Iso8601, LocalCalendarGivesBackTheLocalWallTime) {
  struct Case {
    const char* text;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {
      {"2026-03-01T10:20:30.750", 2026, 3, 1, 10, 20, 30},
      {"2026-12-31T23:59:59.999", 2026, 12, 31, 23, 59, 59},
      {"1969-12-31T23:59:59.500", 1969, 12, 31, 23, 59, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Instant> instant = parseIso8601(c.text, Unzoned::local);
    ASSERT_TRUE(instant.has_value());
    const std::optional<std::tm> local = localCalendar(*instant);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ((std::vector<int>{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday, local->tm_hour, local->tm_min,
                                local->tm_sec}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second}));
  }
}

}  // namespace
}  // namespace orvane
