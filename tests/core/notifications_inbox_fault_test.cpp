// The inbox's own calls (read, dismiss, the full text) against every hostile answer: each failure
// ends in its sentence, in time, with the record as it was; nothing crashes or hangs.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "main_fault_matrix.h"
#include "memory_notification_platform.h"
#include "notifications_inbox.h"
#include "notifications_inbox_fixture.h"
#include "run_task.h"

namespace orvane::test {
namespace {

enum class Call { read, dismiss, detail };

struct CallCase {
  const char* name;
  Call call;
  const char* method;
  const char* path;
};

void PrintTo(const CallCase& c, std::ostream* out) { *out << c.name; }

// What the server may answer that still counts as done: an empty success, or an object whose
// records are of the wrong type (the calls read nothing from the answer).
bool taken(const Fault& fault) { return fault.kind == FaultKind::shape || std::string(fault.name) == "empty 200"; }

class InboxFaultTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(InboxFaultTest, EveryFailureSaysSoAndKeepsTheRecord) {
  const CallCase& c = GetParam();
  const std::size_t count = faults(QString()).size();
  for (std::size_t i = 0; i < count; ++i) {
    TestServer server;
    const Fault fault = faults(server.baseUrl())[i];
    SCOPED_TRACE(fault.name);
    Json record = note(1, false, true);
    server.on("GET", "/api/v1/notifications",
              Reply{200, Json{{"notifications", Json::array({record})}, {"unread", 1}}});
    server.on(c.method, c.path, fault.reply);
    Api api(server.baseUrl(), faultOptions(server));
    InboxOptions options;
    options.pollInterval = std::chrono::hours(1);
    options.platform = [] { return std::make_unique<MemoryNotificationPlatform>(std::make_shared<MemoryDesktop>()); };
    auto inbox = std::make_unique<NotificationsInbox>(api, "u1", options);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->primed() && !inbox->loading(); }, 30000));
    ASSERT_EQ(inbox->items().size(), 1u);
    const SharedJson shown = inbox->items().front();

    std::optional<QString> text;
    switch (c.call) {
      case Call::read:
        runTask(inbox->action(shown, NotificationAction::read), std::chrono::seconds(30));
        break;
      case Call::dismiss:
        runTask(inbox->action(shown, NotificationAction::dismiss), std::chrono::seconds(30));
        break;
      case Call::detail:
        text = runTask(inbox->body(shown), std::chrono::seconds(30));
        break;
    }
    EXPECT_FALSE(server.requests(c.method, c.path).empty());
    if (c.call == Call::detail) {
      // A full text is shown only from an answer that holds one; otherwise its sentence.
      EXPECT_EQ(text.has_value(), inbox->error().isEmpty());
      if (!taken(fault)) EXPECT_EQ(inbox->error(), "Could not open full notification.");
    } else if (taken(fault)) {
      EXPECT_EQ(inbox->error(), "");
      if (c.call == Call::read) {
        EXPECT_EQ(inbox->unread(), 0);
      } else {
        EXPECT_TRUE(inbox->items().empty());
      }
    } else {
      EXPECT_EQ(inbox->error(), "Could not update notification. Please retry.");
      EXPECT_EQ(inbox->unread(), 1);
      ASSERT_EQ(inbox->items().size(), 1u);
      EXPECT_FALSE(flag(*inbox->items().front(), "read"));
    }
    inbox.reset();
    QTest::qWait(0);
    api.close();
    QTest::qWait(0);
    server.stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, InboxFaultTest,
                         ::testing::Values(CallCase{"read", Call::read, "POST", "/api/v1/notifications/n1/read"},
                                           CallCase{"dismiss", Call::dismiss, "POST",
                                                    "/api/v1/notifications/n1/dismiss"},
                                           CallCase{"detail", Call::detail, "GET", "/api/v1/notifications/n1"}),
                         FaultCaseName());

}  // namespace
}  // namespace orvane::test
