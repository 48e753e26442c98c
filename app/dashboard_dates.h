#pragma once
// How old an issue update is, as the activity cards show it. No widgets.
#include <QString>
#include <chrono>

namespace orvane {

// "Just now" (also for any time in the future), "5m ago", "3h ago", "6d ago", and from seven
// elapsed days on the local date (dd/mm/yyyy). Empty when the text is no ISO 8601 date-time.
QString activityDate(const QString& timestamp, std::chrono::system_clock::time_point now);
QString activityDate(const QString& timestamp);

}  // namespace orvane
