// ISO 8601 texts from servers and the session record: never a crash, and whatever is read as UTC
// writes back to text that reads as the same instant.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform_services_iso8601.h"

using namespace std::chrono;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)orvane::parseIso8601(text, orvane::Unzoned::local);
  const auto instant = orvane::parseIso8601(text, orvane::Unzoned::utc);
  if (!instant) return 0;
  // The writer is meant for years 0 to 9999; an offset may carry a value just outside.
  const year y = year_month_day(floor<days>(*instant)).year();
  if (y < year(0) || y > year(9999)) return 0;
  const auto again = orvane::parseIso8601(orvane::formatIso8601Utc(*instant));
  orvane::fuzz::require(again && *again == *instant, "a read instant writes back to itself");
  return 0;
}
