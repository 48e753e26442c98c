// The inbox's and the composer's rules without widgets: reading a page, merging it, the badge and
// tooltip, times, the visibility threshold, the composer's checks, payload and request id.
#include "notifications_records.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <cctype>

#include "api.h"
#include "fixtures/logo_fixtures.h"
#include "memory_notification_platform.h"
#include "notification_platform_native.h"
#include "run_task.h"

namespace orvane::test {
namespace {

SharedJson record(const std::string& id, bool read = false) {
  return std::make_shared<Json>(Json{{"id", id}, {"title", "T " + id}, {"read", read}});
}

std::vector<SharedJson> records(int from, int count) {
  std::vector<SharedJson> out;
  for (int i = from; i < from + count; ++i) out.push_back(record("n" + std::to_string(i)));
  return out;
}

std::vector<std::string> ids(const std::vector<SharedJson>& list) {
  std::vector<std::string> out;
  for (const SharedJson& r : list) out.push_back((*r)["id"].get<std::string>());
  return out;
}

TEST(NotificationBadge, CountAndTooltip) {
  struct Case {
    qint64 unread;
    bool failed;
    const char* badge;
    const char* tooltip;
  };
  const std::vector<Case> cases = {
      {0, false, "", "Notifications"},
      {7, false, "7", "Notifications · 7 unread"},
      {99, false, "99", "Notifications · 99 unread"},
      {100, false, "99+", "Notifications · 100 unread"},
      {150, false, "99+", "Notifications · 150 unread"},
      {-2, false, "", "Notifications"},
      {3, true, "3", "Notifications · connection unavailable"},
      {0, true, "", "Notifications · connection unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notificationBadge(c.unread), c.badge) << c.unread;
    EXPECT_EQ(notificationTooltip(c.unread, c.failed), c.tooltip) << c.unread << " " << c.failed;
  }
}

TEST(NotificationPage, ReadsRecordsAndTheCountOrRefusesTheAnswer) {
  const Json good = {{"notifications", Json::array({Json{{"id", "a"}, {"title", "A"}}, Json{{"id", "b"}}})},
                     {"unread", 4}};
  NotificationPage page = notificationPage(good);
  EXPECT_EQ(ids(page.records), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(page.unread, 4);

  const std::vector<std::pair<const char*, Json>> bad = {
      {"no list", Json{{"unread", 1}}},
      {"list not an array", Json{{"notifications", Json::object()}, {"unread", 1}}},
      {"no count", Json{{"notifications", Json::array()}}},
      {"count as text", Json{{"notifications", Json::array()}, {"unread", "3"}}},
      {"count as a real", Json{{"notifications", Json::array()}, {"unread", 3.0}}},
      {"record without id", Json{{"notifications", Json::array({Json{{"title", "x"}}})}, {"unread", 0}}},
      {"numeric id", Json{{"notifications", Json::array({Json{{"id", 7}}})}, {"unread", 0}}},
      {"record not an object", Json{{"notifications", Json::array({"a"})}, {"unread", 0}}},
      {"answer an array", Json::array()},
  };
  for (const auto& [name, answer] : bad) EXPECT_THROW(notificationPage(answer), ApiFormatError) << name;
}

TEST(NotificationMerge, FirstPageKeepsOlderRecordsOnlyWhileThePanelIsOpenAndThePageIsFull) {
  const std::vector<SharedJson> listed = records(0, 120);
  // Two new records at the top push two of the listed ones onto the next page.
  std::vector<SharedJson> page = {record("new1"), record("new2")};
  for (const SharedJson& r : records(0, 48)) page.push_back(r);

  const auto open = mergeFirstPage(listed, page, true);
  ASSERT_EQ(open.size(), 122u);
  EXPECT_EQ(ids(open).front(), "new1");
  EXPECT_EQ(ids(open)[50], "n48");
  EXPECT_EQ(ids(open).back(), "n119");

  // The refresh of the 120-item case: a page that is the same first 50 keeps the other 70.
  EXPECT_EQ(mergeFirstPage(listed, records(0, 50), true).size(), 120u);
  EXPECT_EQ(ids(mergeFirstPage(listed, records(0, 50), false)), ids(records(0, 50)));
  // A short page is the whole list.
  EXPECT_EQ(mergeFirstPage(listed, records(0, 49), true).size(), 49u);
  EXPECT_TRUE(mergeFirstPage(listed, {}, true).empty());
}

TEST(NotificationMerge, OlderPageAddsOnlyWhatIsNotListed) {
  std::vector<SharedJson> items = records(0, 5);
  appendOlderPage(items, records(3, 4));
  EXPECT_EQ(ids(items), (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4", "n5", "n6"}));
  // A page that repeats a record within itself adds it once.
  appendOlderPage(items, {record("x"), record("x")});
  EXPECT_EQ(items.size(), 8u);
}

TEST(NotificationMerge, NewlyArrivedAreUnseenAndUnread) {
  const std::vector<SharedJson> page = {record("seen"), record("fresh"), record("fresh-read", true),
                                        std::make_shared<Json>(Json{{"id", "read-as-text"}, {"read", "true"}})};
  const QSet<QString> seen = {"seen"};
  EXPECT_EQ(ids(newlyArrived(page, seen)), (std::vector<std::string>{"fresh", "read-as-text"}));
}

TEST(NotificationSeverity, ValuesIconsColours) {
  struct Case {
    Json severity;
    NotificationSeverity expected;
    const char* colour;
  };
  const std::vector<Case> cases = {
      {"neutral", NotificationSeverity::neutral, "#607d8b"}, {"warning", NotificationSeverity::warning, "#ef6c00"},
      {"alert", NotificationSeverity::alert, "#d32f2f"},     {"ALERT", NotificationSeverity::neutral, "#607d8b"},
      {nullptr, NotificationSeverity::neutral, "#607d8b"},   {3, NotificationSeverity::neutral, "#607d8b"},
  };
  for (const Case& c : cases) {
    const NotificationSeverity got = notificationSeverity(Json{{"severity", c.severity}});
    EXPECT_EQ(got, c.expected) << c.severity.dump();
    EXPECT_EQ(severityColour(got).name(), c.colour);
    EXPECT_EQ(severityColour(got).alpha(), 255);
  }
}

TEST(NotificationTime, LocalDayMonthYearHourMinute) {
  struct Case {
    const char* zone;
    const char* createdAt;
    const char* expected;
  };
  const std::vector<Case> cases = {
      // Without a zone the value is local already, wherever the program runs.
      {"Asia/Tokyo", "2024-03-05T14:07:00", "05/03/2024 14:07"},
      {"America/New_York", "2024-03-05T14:07:59.999", "05/03/2024 14:07"},
      {"UTC", "2024-03-05T14:07:00Z", "05/03/2024 14:07"},
      {"Asia/Tokyo", "2024-03-05T14:07:00Z", "05/03/2024 23:07"},
      {"America/New_York", "2024-03-05T02:07:00Z", "04/03/2024 21:07"},
      {"Pacific/Kiritimati", "2024-12-31T10:05:00+00:00", "01/01/2025 00:05"},
      {"UTC", "0999-01-02T03:04:00Z", "02/01/999 03:04"},
      // Not a date-time: shown as received.
      {"UTC", "yesterday", "yesterday"},
      {"UTC", "", ""},
      {"UTC", "2024-13-05T14:07:00Z", "2024-13-05T14:07:00Z"},
      {"UTC", "2024-03-05 14:07", "2024-03-05 14:07"},
      {"UTC", "2024-03-05T14:07:00Z trailing", "2024-03-05T14:07:00Z trailing"},
  };
  for (const Case& c : cases) {
    TimeZone tz(c.zone);
    EXPECT_EQ(notificationTime(c.createdAt), c.expected) << c.zone << " " << c.createdAt;
  }
}

TEST(NotificationRowSeen, SmallerOfRowHeightAnd48PixelsMustBeInside) {
  const QRect viewport(0, 0, 560, 400);
  struct Case {
    const char* name;
    QRect row;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"100 high, 47 inside at the bottom", QRect(0, 353, 560, 100), false},
      {"100 high, 48 inside at the bottom", QRect(0, 352, 560, 100), true},
      {"100 high, 47 inside at the top", QRect(0, -53, 560, 100), false},
      {"100 high, 48 inside at the top", QRect(0, -52, 560, 100), true},
      {"30 high, all inside", QRect(0, 370, 560, 30), true},
      {"30 high, 29 inside", QRect(0, 371, 560, 30), false},
      {"below the viewport", QRect(0, 400, 560, 100), false},
      {"taller than the viewport", QRect(0, -100, 560, 900), true},
      {"not laid out", QRect(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(rowSeen(c.row, viewport), c.seen) << c.name;
  // The same rows against a viewport that is not at the origin: only where they meet counts.
  const QPoint offset(17, 250);
  for (const Case& c : cases)
    EXPECT_EQ(rowSeen(c.row.isNull() ? c.row : c.row.translated(offset), viewport.translated(offset)), c.seen)
        << c.name << ", viewport moved";
  EXPECT_FALSE(rowSeen(QRect(0, 100, 560, 100), viewport.translated(offset))) << "above a moved viewport";
  EXPECT_FALSE(rowSeen(QRect(0, 0, 560, 100), QRect())) << "viewport not laid out";
}

TEST(NotificationComposerRules, FieldsAndPayload) {
  EXPECT_EQ(titleProblem("   "), "Enter a title");
  EXPECT_EQ(titleProblem("\t\n"), "Enter a title");
  EXPECT_EQ(titleProblem(" x "), "");
  EXPECT_EQ(messageProblem(""), "Enter a message");
  EXPECT_EQ(messageProblem("ok"), "");

  const Json payload = notificationPayload("project", "p1", "warning", "  Maintenance \n", "\tTonight at 22:00 ", "",
                                           {"u2", "u1"}, "0123abcd-4567-4890-a123-456789abcdef");
  EXPECT_EQ(payload.dump(), R"({"targetType":"project","targetId":"p1","severity":"warning","title":"Maintenance",)"
                            R"("message":"Tonight at 22:00","body":"","recipients":["u2","u1"],)"
                            R"("requestId":"0123abcd-4567-4890-a123-456789abcdef"})");
}

TEST(NotificationComposerRules, PreviewRecipientsNeedIds) {
  const Json good = {{"recipients", Json::array({Json{{"id", "u1"}, {"name", "Ada"}}})}, {"targetName", "Harbour"}};
  const NotificationPreview preview = notificationPreview(good);
  ASSERT_EQ(preview.recipients.size(), 1u);
  EXPECT_EQ(preview.targetName, "Harbour");
  for (const Json& bad : {Json{{"targetName", "x"}}, Json{{"recipients", Json::array({Json{{"name", "Ada"}}})}},
                          Json{{"recipients", Json::array({Json{{"id", 1}}})}}, Json{{"recipients", "u1"}}})
    EXPECT_THROW(notificationPreview(bad), ApiFormatError) << bad.dump();
}

TEST(NotificationRequestId, BuiltFromTheVerifiersCharacterCodes) {
  // "ABCDEFGHIJKLMNOP" → 4142434445464748494a4b4c4d4e4f50; digits 12 and 16 are dropped.
  EXPECT_EQ(notificationRequestId(QStringLiteral("ABCDEFGHIJKLMNOPqrstuvwxyz0123456789-_abcde")),
            "41424344-4546-4748-a94a-4b4c4d4e4f50");
  EXPECT_EQ(notificationRequestId(QStringLiteral("-_-_-_-_-_-_-_-_rest")), "2d5f2d5f-2d5f-4d5f-ad5f-2d5f2d5f2d5f");
}

TEST(NotificationRequestId, ShapeOfAVersionFourIdOverManyDraws) {
  static const QRegularExpression shape(
      QRegularExpression::anchoredPattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-a[0-9a-f]{3}-[0-9a-f]{12}"));
  QSet<QString> seen;
  for (int i = 0; i < 2000; ++i) {
    const QString id = notificationRequestId();
    ASSERT_EQ(id.size(), 36) << id.toStdString();
    ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    // Every whole byte is the code of a verifier character (the URL-safe base64 alphabet), not a
    // random byte: bytes 6 and 8 lose a digit to the fixed "4" and "a".
    const QString hex = QString(id).remove('-');
    for (int byte : {0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 12, 13, 14, 15}) {
      const char c = char(hex.mid(byte * 2, 2).toInt(nullptr, 16));
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
          << id.toStdString() << " byte " << byte;
    }
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000);
}

TEST(NotificationIdentifier, SameIdSameNonNegativeIdentifier) {
  for (const char* id : {"", "n1", "a-much-longer-identifier-0000000000000000", "ü→✓"}) {
    const int identifier = notificationIdentifier(QString::fromUtf8(id));
    EXPECT_GE(identifier, 0) << id;
    EXPECT_EQ(identifier, notificationIdentifier(QString::fromUtf8(id))) << id;
  }
  EXPECT_NE(notificationIdentifier("n1"), notificationIdentifier("n2"));
}

TEST(NotificationDesktop, TitleAndMessageShowTheirDeceptiveCharactersEscaped) {
  auto desktop = std::make_shared<MemoryDesktop>();
  MemoryNotificationPlatform platform(desktop);
  ASSERT_EQ(runTask(platform.enable([] {})), deliveryEnabledText);
  // Read right to left after the override, the title would pass for "invoice.exe.png".
  platform.show(Json{{"id", "n\u202E1"}, {"title", "invoice\u202Egnp.exe"}, {"message", "see\u2066 it\u2069"}});
  ASSERT_EQ(desktop->raised.size(), 1u);
  EXPECT_EQ(desktop->raised[0].title, QStringLiteral("invoice\\u202Egnp.exe"));
  EXPECT_EQ(desktop->raised[0].message, QStringLiteral("see\\u2066 it\\u2069"));
  // The id names the notification as it came: the same record replaces its notification.
  EXPECT_EQ(desktop->raised[0].identifier, notificationIdentifier(QString::fromUtf8("n\u202E1")));
}

}  // namespace
}  // namespace orvane::test
