#pragma once
// What the activity cards derive from an item: its age, its avatar letters and their colour.
// No widgets.
#include <QColor>
#include <QString>
#include <chrono>

namespace orvane {

// "Just now" (also for any time in the future), "5m ago", "3h ago", "6d ago", and from seven
// elapsed days on the local date (dd/mm/yyyy). Empty when the text is no ISO 8601 date-time.
QString activityDate(const QString& timestamp, std::chrono::system_clock::time_point now);
QString activityDate(const QString& timestamp);

// The colour of a project without a logo colour.
inline QColor defaultProjectColour() { return QColor(0x56, 0x61, 0x74); }

// WCAG 2 relative luminance of an opaque colour (sRGB linearised with the 0.03928 threshold).
double relativeLuminance(const QColor& colour);
// Letters on an avatar of this colour: black above a luminance of 0.179, white otherwise.
QColor avatarTextColour(const QColor& background);
// The first two user-perceived characters of a project key.
QString avatarLetters(const QString& projectKey);

}  // namespace orvane
