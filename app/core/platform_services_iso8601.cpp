/*
 * Converts ISO 8601 text to microsecond instants and back. Parsing walks a cursor once from left
 * to right, and a text counts only if every field fits and nothing is left over; a malformed one
 * gives an empty optional, not an exception. The wall time read becomes an instant by subtracting
 * its offset or, for a value without a zone that the caller wants read as local, through the C
 * library's time zone rules. Output splits an instant into a day and the time since that day
 * began.
 */
#include "platform_services_iso8601.h"

#include <cstdio>
#include <ctime>

namespace orvane {
namespace {

using namespace std::chrono;

// A forward-only cursor. A failed read may already have moved it, so the parser gives up at the
// first failure instead of trying another form.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return pos_ == text_.size(); }
  // The end reads as NUL, which is neither digit nor sign, so callers need no end check of their
  // own.
  char peek() const { return done() ? '\0' : text_[pos_]; }
  bool peekDigit() const { return peek() >= '0' && peek() <= '9'; }

  bool eat(char c) {
    if (done() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Exactly `count` ASCII digits.
  bool number(int count, int& out) {
    if (text_.size() - pos_ < static_cast<size_t>(count)) return false;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      if (!peekDigit()) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    out = value;
    return true;
  }

  // 1 to 9 digits of a second, truncated to microseconds.
  bool fraction(microseconds& out) {
    int digits = 0;
    long long value = 0;
    while (peekDigit()) {
      if (++digits > 9) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    if (digits == 0) return false;
    // Scales to nanoseconds by the digits given: "5" becomes 500000000 ns, so 500000 µs.
    for (int i = digits; i < 9; ++i) value *= 10;
    out = duration_cast<microseconds>(nanoseconds(value));
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The instant at which this machine's clock shows the given wall time (whole seconds); in a
// daylight-saving gap or overlap the C library picks one.
std::optional<Instant> fromLocal(const Instant& wall) {
  const auto dayStart = floor<days>(wall);
  const year_month_day date{dayStart};
  const hh_mm_ss<microseconds> time{wall - dayStart};
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local.tm_hour = static_cast<int>(time.hours().count());
  local.tm_min = static_cast<int>(time.minutes().count());
  local.tm_sec = static_cast<int>(time.seconds().count());
  // Lets the C library decide whether daylight saving applies on that date.
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1) && local.tm_year != 69) return std::nullopt;
  // std::tm holds whole seconds only, so the fraction is added back here.
  return Instant(std::chrono::seconds(seconds)) + time.subseconds();
}

}  // namespace

std::optional<Instant> parseIso8601(std::string_view text, Unzoned unzoned) {
  Reader in(text);
  int y = 0, mo = 0, d = 0;
  if (!in.number(4, y) || !in.eat('-') || !in.number(2, mo) || !in.eat('-') || !in.number(2, d)) return std::nullopt;
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // Must come before sys_days, which would turn 31 April into 1 May.
  if (!date.ok()) return std::nullopt;
  const Instant midnight = time_point_cast<microseconds>(sys_days(date));
  if (in.done()) return unzoned == Unzoned::local ? fromLocal(midnight) : midnight;

  int h = 0, mi = 0, s = 0;
  microseconds frac{0};
  if (!in.eat('T') || !in.number(2, h) || !in.eat(':') || !in.number(2, mi)) return std::nullopt;
  if (in.eat(':')) {
    if (!in.number(2, s)) return std::nullopt;
    if (in.eat('.') && !in.fraction(frac)) return std::nullopt;
  }
  if (h > 23 || mi > 59 || s > 59) return std::nullopt;

  minutes offset{0};
  bool zoned = true;
  if (in.peek() == '+' || in.peek() == '-') {
    const bool negative = in.peek() == '-';
    in.eat(in.peek());
    int oh = 0, om = 0;
    if (!in.number(2, oh)) return std::nullopt;
    if (in.eat(':')) {
      if (!in.number(2, om)) return std::nullopt;
    } else if (in.peekDigit()) {
      if (!in.number(2, om)) return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    offset = hours(oh) + minutes(om);
    // The sign covers hours and minutes together: "-05:30" is minus 330 minutes.
    if (negative) offset = -offset;
  } else {
    // False for a missing zone and for a stray character alike; the end check below rejects the
    // latter.
    zoned = in.eat('Z');
  }
  if (!in.done()) return std::nullopt;

  const Instant wall = midnight + hours(h) + minutes(mi) + seconds(s) + frac;
  if (!zoned && unzoned == Unzoned::local) return fromLocal(wall);
  // 12:00 at +02:00 is 10:00 UTC. Without a zone the offset is still zero, so the wall time is
  // taken as UTC.
  return wall - offset;
}

std::optional<std::tm> localCalendar(Instant instant) {
  // Rounds down, so half a second before 1970 falls in second -1, not 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &when) != 0) return std::nullopt;
#else
  if (!localtime_r(&when, &local)) return std::nullopt;
#endif
  return local;
}

std::string formatIso8601Utc(Instant instant) {
  // Rounding down keeps the time of day non-negative before 1970 too.
  const auto dayStart = floor<days>(instant);
  const year_month_day date{dayStart};
  const hh_mm_ss<microseconds> time{instant - dayStart};
  const auto micros = static_cast<long long>(time.subseconds().count());

  char buffer[48];
  // 250000 µs prints as ".250", 250001 as ".250001", so no precision is lost.
  const bool wholeMillis = micros % 1000 == 0;
  std::snprintf(buffer, sizeof buffer,
                wholeMillis ? "%04d-%02u-%02uT%02d:%02d:%02d.%03lldZ" : "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), wholeMillis ? micros / 1000 : micros);
  return buffer;
}

}  // namespace orvane
