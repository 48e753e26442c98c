/*
 * Serves a user's inbox of notifications over HTTP and lets host staff send new ones. A send
 * becomes one notification_sends row with the shared text plus one notifications row per
 * recipient; the inbox routes join or update these for the signed-in user alone. Sending takes two
 * requests: the preview lists the people a target reaches, the client returns their ids, and the
 * send goes out only if a fresh query yields the same ids. The sender's request id and the
 * canonical payload, stored with the send, let a repeated request be answered from that row. The
 * query, the payload text and the inserts are exported functions that need no HTTP call.
 */
#include "notifications.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "auth.h"
#include "router.h"
#include "security.h"
#include "tracker.h"

namespace orvane::server {
namespace {

// NULL in read_at or dismissed_at means not yet. Deleting a send or a user takes the matching
// records with it, while recipient_count on the send keeps the number reached at the time.
const char kSchema[] = R"sql(
-- One notification as host staff sent it. The request id, unique per sender, makes a retried send
-- the same send; payload is the send's canonical form, to tell a retry from a different send.
-- No foreign keys to the sender or the target: the record outlives both.
CREATE TABLE IF NOT EXISTS notification_sends(
  id TEXT PRIMARY KEY,
  sender_id TEXT NOT NULL,
  request_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  target_type TEXT NOT NULL CHECK(target_type IN ('project', 'organisation')),
  target_id TEXT NOT NULL,
  -- The target's name when it was sent.
  target_name TEXT NOT NULL,
  severity TEXT NOT NULL CHECK(severity IN ('neutral', 'warning', 'alert')),
  title TEXT NOT NULL,
  message TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  recipient_count INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  UNIQUE(sender_id, request_id)
);
-- Each recipient's own record of a send; seq orders records of the same second.
CREATE TABLE IF NOT EXISTS notifications(
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  send_id TEXT NOT NULL REFERENCES notification_sends(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  read_at INTEGER,
  dismissed_at INTEGER,
  UNIQUE(send_id, user_id)
);
CREATE INDEX IF NOT EXISTS notifications_by_user ON notifications(user_id, created_at, seq);
)sql";

// A longer inbox is read by raising the offset in steps of this size; the answer carries no sign
// that more rows follow.
constexpr int64_t kPageSize = 50;
constexpr int64_t kMaxOffset = 1'000'000'000;
// Counted in code points after trimming. The error messages in readContent repeat these three
// numbers as text, so change both together.
constexpr size_t kMaxTitle = 120;
constexpr size_t kMaxMessage = 500;
constexpr size_t kMaxBody = 20000;
constexpr size_t kMaxRequestId = 128;
// Must stay in step with the CHECK on notification_sends.severity: a value added only here would
// pass readContent and then fail at the insert.
constexpr std::array<std::string_view, 3> kSeverities = {"neutral", "warning", "alert"};

// Strips ASCII white space from both ends: "  Hi \n" has its first other character at 2 and its
// last at 3, so 3 - 2 + 1 = 2 characters are kept. Text of nothing but space gives an empty
// string, which callers treat as missing.
std::string trimmedText(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// Code points of text that the JSON parser has already checked to be UTF-8.
size_t codePoints(std::string_view text) {
  // Every byte but a continuation byte (10xxxxxx) starts a code point: "é" is C3 A9, of which only
  // C3 is counted, so it counts as 1.
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Trimming the joined name covers a missing half: "" and "Berg" join to " Berg" and give "Berg".
// With both empty only the space is left, and the email stands in.
std::string recipientName(const std::string& first, const std::string& last, const std::string& email) {
  std::string name = trimmedText(first + " " + last);
  return name.empty() ? email : name;
}

// Only host staff write notifications; everybody else is told so before anything else is looked at.
Principal sender(Call& call) {
  Principal who = authenticate(call);
  // A host user whose access is read-only is refused like an outsider.
  if (!who.isHostUser() || who.readOnly) throw HttpError(403, "Only host staff may send notifications.");
  return who;
}

// Must be checked before resolveTarget, which takes any type but "project" for an organisation.
std::string targetType(Call& call) {
  std::string type = call.string("targetType");
  if (type != "project" && type != "organisation")
    throw HttpError(400, "Field \"targetType\" must be \"project\" or \"organisation\".");
  return type;
}

// The target as the sender may see it: host staff, administrators too, see the projects they were
// granted. A project they cannot see answers like one that does not exist.
NotificationTarget resolveTarget(Db& db, const Principal& who, const std::string& type, const std::string& id) {
  if (type == "project") {
    // Existence and the grant are tested in one query, so both failures leave by the same 404
    // below.
    auto q = db.prepare(
        "SELECT p.id, p.name, p.client_code FROM projects p WHERE p.id = ?1 AND EXISTS "
        "(SELECT 1 FROM project_access a WHERE a.project_id = p.id AND a.user_id = ?2)");
    q.bindAll(id, who.userId);
    if (!q.step()) throw HttpError(404, "No such project.");
    return {type, q.text(0), q.text(1), q.text(2)};
  }
  // No grant is needed for an organisation. The demo organisation resolves here too, but
  // notificationRecipients finds nobody in it, so its preview is empty and a send ends in the 409.
  auto q = db.prepare("SELECT code, name FROM organisations WHERE code = ?1");
  q.bindAll(id);
  if (!q.step()) throw HttpError(404, "No such organisation.");
  // The client code stays empty; the recipient query reads it only for a project.
  return {type, q.text(0), q.text(1), {}};
}

// Texts are trimmed before they are measured, stored and put into the payload, so a retry that
// differs only in outer white space still counts as the same send.
NotificationContent readContent(Call& call) {
  NotificationContent c;
  c.severity = call.string("severity");
  if (std::find(kSeverities.begin(), kSeverities.end(), c.severity) == kSeverities.end())
    throw HttpError(400, "Field \"severity\" must be \"neutral\", \"warning\" or \"alert\".");
  c.title = trimmedText(call.string("title"));
  if (c.title.empty() || codePoints(c.title) > kMaxTitle)
    throw HttpError(400, "Field \"title\" must hold 1 to 120 characters.");
  c.message = trimmedText(call.string("message", Text::MultiLine));
  if (c.message.empty() || codePoints(c.message) > kMaxMessage)
    throw HttpError(400, "Field \"message\" must hold 1 to 500 characters.");
  // A missing body and a blank one both become "", which the record query reports as hasBody
  // false.
  c.body = trimmedText(call.optionalString("body", Text::MultiLine).value_or(""));
  if (codePoints(c.body) > kMaxBody) throw HttpError(400, "Field \"body\" may hold at most 20000 characters.");
  return c;
}

// Checks the shape only. Unknown ids, an id given twice and an empty list pass here and fail
// later, when sendNotification compares the list with the current recipients.
std::vector<std::string> readRecipientIds(Call& call) {
  auto it = call.body().find("recipients");
  if (it == call.body().end() || !it->is_array())
    throw HttpError(400, "Field \"recipients\" must be an array of strings.");
  std::vector<std::string> ids;
  for (const auto& value : *it) {
    if (!value.is_string()) throw HttpError(400, "Field \"recipients\" must be an array of strings.");
    ids.push_back(value.get<std::string>());
  }
  return ids;
}

Json recipientJson(const NotificationRecipient& r) {
  return Json{{"id", r.id}, {"name", r.name}, {"email", r.email}, {"organisation", r.organisation}};
}

// The columns every notification query selects first, in this order.
constexpr const char* kRecordColumns =
    "n.id, s.title, s.message, s.severity, n.read_at IS NOT NULL, s.body <> '', s.target_name, n.created_at";

// Reads the row by position, so it must match kRecordColumns. Those fill columns 0 to 7; a query
// that appends a column of its own finds it at 8.
Json notificationRecord(const Statement& q) {
  return Json{
      {"id", q.text(0)},   {"title", q.text(1)},   {"message", q.text(2)},    {"severity", q.text(3)},
      {"read", q.flag(4)}, {"hasBody", q.flag(5)}, {"targetName", q.text(6)}, {"createdAt", isoDateTime(q.integer(7))}};
}

// A missing parameter means the first page, but one that is present and empty is refused.
int64_t pageOffset(const httplib::Request& request) {
  if (!request.has_param("offset")) return 0;
  std::string text = request.get_param_value("offset");
  int64_t value = -1;
  // Parsing stops at the first character that is no digit, so for "12x" end points at the "x" and
  // the comparison with the end of the text refuses it. A number too large for int64_t comes back
  // as an error in ec.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a leading "-"; an offset is digits only.
  if (text.empty() || text[0] == '-' || ec != std::errc() || end != text.data() + text.size() || value > kMaxOffset)
    throw HttpError(400, "Query parameter \"offset\" must be a whole number from 0.");
  return value;
}

// --- a recipient's own records

void listNotifications(Call& call) {
  Principal who = authenticate(call);
  int64_t offset = pageOffset(call.request);
  // seq settles the order of records from the same second; without it rows could change places
  // between two pages and be shown twice or missed.
  auto q = call.db().prepare(std::string("SELECT ") + kRecordColumns +
                             " FROM notifications n JOIN notification_sends s ON s.id = n.send_id "
                             "WHERE n.user_id = ?1 AND n.dismissed_at IS NULL "
                             "ORDER BY n.created_at DESC, n.seq DESC LIMIT ?2 OFFSET ?3");
  q.bindAll(who.userId, kPageSize, offset);
  Json page = Json::array();
  while (q.step()) page.push_back(notificationRecord(q));
  // Counts the whole inbox, not the page: with 60 unread records, offset 50 lists 10 and still
  // reports 60.
  auto count = call.db().prepare(
      "SELECT COUNT(*) FROM notifications WHERE user_id = ?1 AND dismissed_at IS NULL AND read_at IS NULL");
  count.bindAll(who.userId);
  // COUNT(*) yields a row even when nothing matches, so the result of step() needs no check.
  count.step();
  call.json(Json{{"notifications", std::move(page)}, {"unread", count.integer(0)}});
}

// A dismissed record has left the inbox: it is no longer listed or opened.
void notificationDetail(Call& call) {
  Principal who = authenticate(call);
  // Matching the user as well as the id makes somebody else's record answer 404. Opening a record
  // does not mark it read; that is left to markRead.
  auto q = call.db().prepare(std::string("SELECT ") + kRecordColumns +
                             ", s.body FROM notifications n JOIN notification_sends s ON s.id = n.send_id "
                             "WHERE n.id = ?1 AND n.user_id = ?2 AND n.dismissed_at IS NULL");
  q.bindAll(call.param(1), who.userId);
  if (!q.step()) throw HttpError(404, "No such notification.");
  Json record = notificationRecord(q);
  // Column 8 is the s.body appended after the eight shared columns.
  record["body"] = q.text(8);
  call.json(record);
}

// Read and dismiss repeat harmlessly, also on a dismissed record: the client may send both for the
// same row before either answer arrives.
void markRead(Call& call) {
  Principal who = authenticate(call);
  // COALESCE keeps the time of the first read. A repeat still updates the row, to the same value,
  // so SQLite counts it as a change and the check below lets it pass.
  call.db()
      .prepare("UPDATE notifications SET read_at = COALESCE(read_at, ?3) WHERE id = ?1 AND user_id = ?2")
      .bindAll(call.param(1), who.userId, nowSeconds())
      .run();
  if (call.db().changes() == 0) throw HttpError(404, "No such notification.");
  call.noContent();
}

// A dismissed record no longer counts as unread.
void dismiss(Call& call) {
  Principal who = authenticate(call);
  // The one bound time serves both columns; a record read earlier keeps its read time and gains
  // only the dismissal.
  call.db()
      .prepare(
          "UPDATE notifications SET read_at = COALESCE(read_at, ?3), dismissed_at = COALESCE(dismissed_at, ?3) "
          "WHERE id = ?1 AND user_id = ?2")
      .bindAll(call.param(1), who.userId, nowSeconds())
      .run();
  if (call.db().changes() == 0) throw HttpError(404, "No such notification.");
  call.noContent();
}

// --- sending

void previewRecipients(Call& call) {
  Principal who = sender(call);
  std::string type = targetType(call);
  NotificationTarget target = resolveTarget(call.db(), who, type, call.string("targetId"));
  Json recipients = Json::array();
  // The same query runs again in sendNotification, which is why the ids shown here can be sent
  // back as the confirmed ones.
  for (const auto& r : notificationRecipients(call.db(), target)) recipients.push_back(recipientJson(r));
  call.json(Json{{"recipients", std::move(recipients)}, {"targetName", target.name}});
}

// Builds the answer for a new send and for a retry alike, so the client cannot tell them apart; a
// retry passes in the stored count and time.
Json sendAnswer(const std::string& requestId, int64_t recipients, int64_t createdAt) {
  return Json{{"requestId", requestId}, {"recipients", recipients}, {"createdAt", isoDateTime(createdAt)}};
}

// The order of steps matters: field checks first, then the lookup of the request id, the throttle,
// the target and the recipients, and the inserts last. Each refusal comes before anything has been
// written.
void sendNotification(Call& call) {
  Principal who = sender(call);
  std::string type = targetType(call);
  std::string targetId = call.string("targetId");
  NotificationContent content = readContent(call);
  std::vector<std::string> confirmed = readRecipientIds(call);
  std::string requestId = call.string("requestId");
  if (requestId.empty() || requestId.size() > kMaxRequestId)
    throw HttpError(400, "Field \"requestId\" must hold 1 to 128 characters.");
  // Made from the ids as the client sent them; notificationPayload sorts a copy, so their order
  // makes no difference to a retry.
  std::string payload = notificationPayload(type, targetId, content, confirmed);

  Db::Transaction tx(call.db());
  // A request id seen before is that send again: answered as it was, whatever has changed since,
  // so a retry after a lost answer notifies nobody a second time.
  {
    // Looked up per sender, so two senders may use the same request id. The target is not resolved
    // for a retry, which is therefore answered even if the project or the sender's grant is gone
    // by then.
    auto q = call.db().prepare(
        "SELECT payload, recipient_count, created_at FROM notification_sends WHERE sender_id = ?1 AND request_id = ?2");
    q.bindAll(who.userId, requestId);
    if (q.step()) {
      // The same id with other content is a client error rather than a retry; answering it with
      // the old result would hide that the new text was not sent.
      if (q.text(0) != payload) throw HttpError(422, "This request id was already used for a different notification.");
      call.json(sendAnswer(requestId, q.integer(1), q.integer(2)));
      return;
    }
  }
  // Counted once it is a new send: a retry of one already made is answered above all the same.
  if (int64_t wait = call.services.throttles.notificationSends.take(who.userId))
    call.tooManyRequests(wait, "Too many notifications sent. Try again later.");
  NotificationTarget target = resolveTarget(call.db(), who, type, targetId);
  auto recipients = notificationRecipients(call.db(), target);
  std::vector<std::string> current;
  for (const auto& r : recipients) current.push_back(r.id);
  // Both lists are sorted so that == compares them whatever their order. If a and b were confirmed
  // and c has been granted the project since, current is a, b, c and the send is refused.
  std::sort(current.begin(), current.end());
  std::sort(confirmed.begin(), confirmed.end());
  // Sent only to exactly the people the sender confirmed; nobody at all is never confirmed.
  if (current.empty() || current != confirmed)
    throw HttpError(409, "The recipients of this target have changed. Preview them again.");
  // Read once, so the send, its records and the answer carry the same second, and a later retry
  // reports that time from the stored row.
  int64_t now = nowSeconds();
  storeNotification(call.db(), who.userId, requestId, payload, target, content, recipients, now);
  tx.commit();
  call.json(sendAnswer(requestId, int64_t(recipients.size()), now));
}

}  // namespace

// A project reaches the users of its client organisation (?3) and those users of the host
// organisation (?4) who hold a grant for it; an organisation reaches its own users. The first sort
// key is 0 for clients and 1 for the host, so host staff come last. The closing u.id keeps the
// order fixed between people of equal name and email.
std::vector<NotificationRecipient> notificationRecipients(Db& db, const NotificationTarget& target) {
  auto q = db.prepare(
      "SELECT u.id, u.first_name, u.last_name, u.email, o.name FROM users u "
      "JOIN organisations o ON o.code = u.organisation "
      "WHERE u.enabled = 1 AND o.demo = 0 AND ("
      "  (?1 = 'organisation' AND u.organisation = ?2) "
      "  OR (?1 = 'project' AND (u.organisation = ?3 OR (u.organisation = ?4 AND o.kind = 'host' AND EXISTS "
      "    (SELECT 1 FROM project_access a WHERE a.project_id = ?2 AND a.user_id = u.id))))) "
      "ORDER BY o.kind = 'host', o.name COLLATE NOCASE, u.first_name COLLATE NOCASE, u.last_name COLLATE NOCASE, "
      "u.email COLLATE NOCASE, u.id");
  q.bindAll(target.type, target.id, target.clientCode, kHostOrganisation);
  std::vector<NotificationRecipient> recipients;
  while (q.step())
    recipients.push_back({q.text(0), recipientName(q.text(1), q.text(2), q.text(3)), q.text(3), q.text(4)});
  return recipients;
}

// Takes the ids by value in order to sort them without disturbing the caller's list. The text is
// compared with payloads already stored, so adding or renaming a field here makes a retry of an
// older send look different and answer 422.
std::string notificationPayload(const std::string& targetType, const std::string& targetId,
                                const NotificationContent& content, std::vector<std::string> recipientIds) {
  std::sort(recipientIds.begin(), recipientIds.end());
  return Json{{"targetType", targetType},  {"targetId", targetId},       {"severity", content.severity},
              {"title", content.title},    {"message", content.message}, {"body", content.body},
              {"recipients", recipientIds}}
      .dump();
}

std::string storeNotification(Db& db, const std::string& senderId, const std::string& requestId,
                              const std::string& payload, const NotificationTarget& target,
                              const NotificationContent& content, const std::vector<NotificationRecipient>& recipients,
                              int64_t createdAt) {
  // The send goes in first because each record's send_id refers to it.
  std::string sendId = randomHex(16);
  db.prepare(
        "INSERT INTO notification_sends(id, sender_id, request_id, payload, target_type, target_id, target_name, "
        "severity, title, message, body, recipient_count, created_at) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
      .bindAll(sendId, senderId, requestId, payload, target.type, target.id, target.name, content.severity,
               content.title, content.message, content.body, int64_t(recipients.size()), createdAt)
      .run();
  for (const auto& r : recipients)
    db.prepare("INSERT INTO notifications(id, send_id, user_id, created_at) VALUES(?1, ?2, ?3, ?4)")
        .bindAll(randomHex(16), sendId, r.id, createdAt)
        .run();
  return sendId;
}

// The tables are created only if absent, so a column added to kSchema would not reach a database
// that already has them; such a change needs a statement of its own.
Schema notificationsSchema() { return {{4, "notifications", kSchema}}; }

// The group in each pattern is the id that handlers read with call.param(1). "preview" and "send"
// cannot be taken for an id, since the pattern of a single segment is registered for GET and they
// are POST.
void registerNotificationRoutes(Router& router) {
  router.get(Router::api("notifications"), listNotifications);
  router.post(Router::api("notifications/preview"), previewRecipients);
  router.post(Router::api("notifications/send"), sendNotification);
  router.post(Router::api("notifications/([^/]+)/read"), markRead);
  router.post(Router::api("notifications/([^/]+)/dismiss"), dismiss);
  router.get(Router::api("notifications/([^/]+)"), notificationDetail);
}

}  // namespace orvane::server
