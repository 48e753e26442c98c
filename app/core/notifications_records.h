#pragma once
// Notification records and the rules of the inbox and the composer that need no widget: reading a
// page, merging it into the list, counts and texts, the visibility rule of a row, the composer's
// checks, its payload and its request id.
#include <QColor>
#include <QRect>
#include <QSet>
#include <QString>
#include <vector>

#include "api_json.h"

namespace orvane {

// At most this many records come in one page; a full page means that older ones may follow.
inline constexpr int notificationPageSize = 50;

// One page of the list call: its records, shared by the screens that show them, and the user's
// unread count over all records.
struct NotificationPage {
  std::vector<SharedJson> records;
  qint64 unread = 0;
};

// Reads a list answer. Throws ApiFormatError when `notifications` is not an array of objects with a
// string `id` or `unread` is not an integer.
NotificationPage notificationPage(const Json& answer);

// The records of a first page (not "older") to raise on the desktop: not seen before and not read,
// in page order.
std::vector<SharedJson> newlyArrived(const std::vector<SharedJson>& page, const QSet<QString>& seenIds);

// The list after a first page: the page, followed, only while the panel is open and the page is
// full, by the listed records that the page does not hold (in their order).
std::vector<SharedJson> mergeFirstPage(const std::vector<SharedJson>& items, const std::vector<SharedJson>& page,
                                       bool panelOpen);
// The list after an older page: each record of the page not listed yet, appended in page order.
void appendOlderPage(std::vector<SharedJson>& items, const std::vector<SharedJson>& page);

// The badge: nothing for no unread, the count up to 99, "99+" from 100 on.
QString notificationBadge(qint64 unread);
// The bell's tooltip.
QString notificationTooltip(qint64 unread, bool failed);

enum class NotificationSeverity { neutral, warning, alert };
// "warning" and "alert" as sent; every other value, or none, is neutral.
NotificationSeverity notificationSeverity(const QString& value);
NotificationSeverity notificationSeverity(const Json& record);
// The opaque colour of a severity's icon, the same in both themes.
QColor severityColour(NotificationSeverity severity);

// A createdAt as day/month/year hour:minute in local time (a value without a zone is local
// already); the text unchanged when it is no ISO 8601 date-time.
QString notificationTime(const QString& createdAt);

// A row counts as seen once the part of it inside the viewport is at least as tall as the smaller
// of its own height and 48 pixels. Both rectangles in one coordinate system; an empty one (not
// laid out yet) never counts.
inline constexpr int seenThreshold = 48;
bool rowSeen(const QRect& row, const QRect& viewport);

// The composer's limits and checks: the message under a field, empty when it is valid.
inline constexpr int titleLimit = 120;
inline constexpr int messageLimit = 500;
inline constexpr int bodyLimit = 20000;
QString titleProblem(const QString& title);
QString messageProblem(const QString& message);

// The send payload, keys in the order the server expects; texts trimmed, an empty body kept.
Json notificationPayload(const QString& targetType, const QString& targetId, const QString& severity,
                         const QString& title, const QString& message, const QString& body,
                         const std::vector<QString>& recipientIds, const QString& requestId);

// The recipients of a preview answer and the server's name for the target. Throws ApiFormatError
// when `recipients` is not an array of objects with a string `id`.
struct NotificationPreview {
  std::vector<Json> recipients;
  QString targetName;
};
NotificationPreview notificationPreview(const Json& answer);

// A new request id in the shape of a version-4 UUID, made from a fresh proof-key verifier.
QString notificationRequestId();
// The same from a given verifier: the character codes of its first 16 characters as 32 lowercase
// hex digits h0…h31, arranged as h0-7 "-" h8-11 "-4" h13-15 "-a" h17-19 "-" h20-31.
QString notificationRequestId(const QString& verifier);

}  // namespace orvane
