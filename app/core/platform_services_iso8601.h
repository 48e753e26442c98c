#pragma once
// ISO 8601 instants as servers send them, and the one form this client writes.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// How a value without a zone designator is read: as UTC, so a bare date-time names the same
// calendar day and time wherever the program runs, or as the local time of this machine.
enum class Unzoned { utc, local };

// Accepts "YYYY-MM-DD" (midnight) and "YYYY-MM-DDTHH:MM[:SS[.f]]" followed by "Z", an offset
// "+HH:MM", "+HHMM" or "+HH" (or "-"), or nothing; without a zone the value is read as `unzoned`
// says. The fraction has 1 to 9 digits and is truncated to microseconds. Anything else, including
// fields out of range (month 13, 31 April, hour 24, second 60) and trailing text, is none.
std::optional<Instant> parseIso8601(std::string_view text, Unzoned unzoned = Unzoned::utc);

// The calendar fields of the instant (to the second) in this machine's time zone; none where the
// platform cannot convert it.
std::optional<std::tm> localCalendar(Instant instant);

// "YYYY-MM-DDTHH:MM:SS.mmmZ", or six fraction digits when the microseconds are not whole
// milliseconds. Meant for years 0 to 9999, the range parseIso8601 reads back.
std::string formatIso8601Utc(Instant instant);

}  // namespace orvane
