/*
 * Turns server answers into checked pages and previews, merges pages into the inbox's list, and
 * derives what the interface shows, such as badge, time and row visibility. It also checks and
 * builds the payload for sending a notification. The functions keep no state between calls. Lists
 * hold shared pointers, so a record marked read through one list is read in every list that holds
 * the same pointer.
 */
#include "notifications_records.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>

#include "api.h"
#include "platform_services.h"
#include "platform_services_iso8601.h"

namespace orvane {

NotificationPage notificationPage(const Json& answer) {
  const Json& list = listIn(answer, "notifications");
  auto unread = answer.find("unread");
  if (unread == answer.end() || !unread->is_number_integer()) throw ApiFormatError("The list holds no unread count");
  NotificationPage page;
  // An unsigned count too large for qint64 is capped at its maximum instead of turning negative in
  // the cast.
  page.unread = unread->is_number_unsigned() ? static_cast<qint64>(std::min<std::uint64_t>(
                                                   unread->get<std::uint64_t>(), std::numeric_limits<qint64>::max()))
                                             : unread->get<qint64>();
  page.records.reserve(list.size());
  for (const Json& record : list) {
    // The id names the record in paths and keys the list: a record without one cannot be shown.
    if (!record.is_object() || !record.contains("id") || !record["id"].is_string())
      throw ApiFormatError("A notification without an id");
    // Each record gets its own copy, so it can be changed and can outlive the answer.
    page.records.push_back(std::make_shared<Json>(record));
  }
  return page;
}

std::vector<SharedJson> newlyArrived(const std::vector<SharedJson>& page, const QSet<QString>& seenIds) {
  std::vector<SharedJson> out;
  // A record already read elsewhere is not announced, even when its id is new here.
  for (const SharedJson& record : page)
    if (!seenIds.contains(text(*record, "id")) && !flag(*record, "read")) out.push_back(record);
  return out;
}

std::vector<SharedJson> mergeFirstPage(const std::vector<SharedJson>& items, const std::vector<SharedJson>& page,
                                       bool panelOpen) {
  std::vector<SharedJson> out = page;
  // A first page that is not full is the whole list, so older records still held here are gone
  // from the server and are dropped. With the panel closed the list shrinks back to one page.
  if (!panelOpen || static_cast<int>(page.size()) != notificationPageSize) return out;
  QSet<QString> inPage;
  for (const SharedJson& record : page) inPage.insert(text(*record, "id"));
  // If a page held two records, the list A, B, C and the page N, A would give N, A, B, C: the
  // page's copy of A wins and the rest keep their order.
  for (const SharedJson& record : items)
    if (!inPage.contains(text(*record, "id"))) out.push_back(record);
  return out;
}

void appendOlderPage(std::vector<SharedJson>& items, const std::vector<SharedJson>& page) {
  QSet<QString> listed;
  for (const SharedJson& record : items) listed.insert(text(*record, "id"));
  for (const SharedJson& record : page) {
    const QString id = text(*record, "id");
    // Pages are asked for by offset, so records that arrived meanwhile can shift listed ones into
    // this page. Adding the id below also drops a repeat within the page.
    if (listed.contains(id)) continue;
    listed.insert(id);
    items.push_back(record);
  }
}

QString notificationBadge(qint64 unread) {
  // Covers a negative count as well as zero; 99 is still written out, and 100 becomes "99+".
  if (unread <= 0) return {};
  if (unread >= 100) return QStringLiteral("99+");
  return QString::number(unread);
}

QString notificationTooltip(qint64 unread, bool failed) {
  // Failure goes first, because the count may be out of date by then.
  if (failed) return QStringLiteral("Notifications · connection unavailable");
  if (unread > 0) return QStringLiteral("Notifications · %1 unread").arg(unread);
  return QStringLiteral("Notifications");
}

NotificationSeverity notificationSeverity(const QString& value) {
  if (value == QLatin1String("warning")) return NotificationSeverity::warning;
  if (value == QLatin1String("alert")) return NotificationSeverity::alert;
  // An unknown severity falls back to neutral instead of rejecting the record.
  return NotificationSeverity::neutral;
}

NotificationSeverity notificationSeverity(const Json& record) { return notificationSeverity(text(record, "severity")); }

QColor severityColour(NotificationSeverity severity) {
  switch (severity) {
    case NotificationSeverity::warning:
      return QColor(0xEF, 0x6C, 0x00);
    case NotificationSeverity::alert:
      return QColor(0xD3, 0x2F, 0x2F);
    case NotificationSeverity::neutral:
      break;
  }
  // Serves neutral and any value outside the enum.
  return QColor(0x60, 0x7D, 0x8B);
}

QString notificationTime(const QString& createdAt) {
  // A time that cannot be parsed or converted is shown as it was received.
  const std::optional<Instant> instant = parseIso8601(createdAt.toStdString(), Unzoned::local);
  if (!instant) return createdAt;
  const std::optional<std::tm> local = localCalendar(*instant);
  if (!local) return createdAt;
  // std::tm counts months from 0 and years from 1900: day 5, month 0, year 125, 9:07 gives
  // "05/01/2025 09:07".
  return QStringLiteral("%1/%2/%3 %4:%5")
      .arg(local->tm_mday, 2, 10, QLatin1Char('0'))
      .arg(local->tm_mon + 1, 2, 10, QLatin1Char('0'))
      .arg(local->tm_year + 1900)
      .arg(local->tm_hour, 2, 10, QLatin1Char('0'))
      .arg(local->tm_min, 2, 10, QLatin1Char('0'));
}

bool rowSeen(const QRect& row, const QRect& viewport) {
  // Without this test a row of height 0 could pass the comparison below, as 0 >= 0.
  if (row.isEmpty() || viewport.isEmpty()) return false;
  const int top = std::max(row.y(), viewport.y());
  const int bottom = std::min(row.y() + row.height(), viewport.y() + viewport.height());
  // Only the vertical overlap counts. A row lower than seenThreshold must be visible in full, a
  // taller one by that many pixels. A row at y 90 with height 30 in a viewport from 0 to 100 shows
  // 10.
  return bottom - top >= std::min(row.height(), seenThreshold);
}

QString titleProblem(const QString& title) {
  // Trimmed as in notificationPayload, so a title of spaces cannot pass here and be sent empty.
  return title.trimmed().isEmpty() ? QStringLiteral("Enter a title") : QString();
}

QString messageProblem(const QString& message) {
  return message.trimmed().isEmpty() ? QStringLiteral("Enter a message") : QString();
}

Json notificationPayload(const QString& targetType, const QString& targetId, const QString& severity,
                         const QString& title, const QString& message, const QString& body,
                         const std::vector<QString>& recipientIds, const QString& requestId) {
  Json ids = Json::array();
  for (const QString& id : recipientIds) ids.push_back(id.toStdString());
  Json payload = Json::object();
  payload["targetType"] = targetType.toStdString();
  payload["targetId"] = targetId.toStdString();
  payload["severity"] = severity.toStdString();
  payload["title"] = title.trimmed().toStdString();
  payload["message"] = message.trimmed().toStdString();
  payload["body"] = body.trimmed().toStdString();
  payload["recipients"] = std::move(ids);
  payload["requestId"] = requestId.toStdString();
  return payload;
}

NotificationPreview notificationPreview(const Json& answer) {
  const Json& list = listIn(answer, "recipients");
  NotificationPreview preview;
  for (const Json& recipient : list) {
    // The ids go back to the server as the confirmed list; one without an id cannot be confirmed.
    if (!recipient.is_object() || !recipient.contains("id") || !recipient["id"].is_string())
      throw ApiFormatError("A recipient without an id");
    // The whole object is kept, not just its id.
    preview.recipients.push_back(recipient);
  }
  preview.targetName = text(answer, "targetName");
  return preview;
}

QString notificationRequestId() { return notificationRequestId(verifier()); }

// Shapes 16 characters as a version 4 UUID: each gives two hex digits from its low byte, then
// digits 12 and 16, counted from 0, are replaced by 4 and a. "ABCDEFGHIJKLMNOP" gives
// 41424344-4546-4748-a94a-4b4c4d4e4f50. The same input gives the same id, and fewer than 16
// characters give a shorter one.
QString notificationRequestId(const QString& verifier) {
  QString hex;
  for (QChar c : verifier.left(16)) hex += QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0'));
  return hex.mid(0, 8) + '-' + hex.mid(8, 4) + QStringLiteral("-4") + hex.mid(13, 3) + QStringLiteral("-a") +
         hex.mid(17, 3) + '-' + hex.mid(20, 12);
}

}  // namespace orvane
