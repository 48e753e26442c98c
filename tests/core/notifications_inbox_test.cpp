// The inbox against the in-process server, with desktop delivery on an in-memory desktop: loading
// and merging pages, counts, read and dismiss, the full text, polling, priming and delivery.
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <set>

#include "notification_platform_native_preference.h"
#include "notifications_inbox_fixture.h"
#include "run_task.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

using NotificationsInboxTest = InboxFixture;

TEST_F(NotificationsInboxTest, FailedLoadKeepsTheListAndTheNextSuccessClearsTheError) {
  serve(notes(0, 3), 3);
  NotificationsInbox& i = primedInbox();
  listStatus(503);
  i.load();
  loaded();
  EXPECT_EQ(i.error(), "Notifications unavailable. Retry to refresh.");
  EXPECT_EQ(i.unread(), 3);
  EXPECT_EQ(i.items().size(), 3u);
  listStatus(200);
  i.load();
  loaded();
  EXPECT_EQ(i.error(), "");
  EXPECT_EQ(i.unread(), 3);
}

TEST_F(NotificationsInboxTest, DesktopGetsOnlyNewUnreadRecordsOfLaterFirstPages) {
  serve({note(1), note(2, true)}, 1);
  NotificationsInbox& i = primedInbox();
  // Before delivery is enabled nothing reaches the desktop, however new.
  serve({note(3), note(1), note(2, true)}, 2);
  i.load();
  loaded();
  EXPECT_TRUE(desktop->raised.empty());
  runTask(i.enable());
  EXPECT_EQ(i.deliveryStatus(), "Desktop notifications enabled while Orvane is running.");

  serve({note(5), note(4, true), note(3), note(1), note(2, true)}, 3);
  i.load();
  loaded();
  ASSERT_EQ(desktop->raised.size(), 1u);
  EXPECT_EQ(desktop->raised[0].title, "Title 5");
  EXPECT_EQ(desktop->raised[0].message, "Message 5");
  EXPECT_EQ(desktop->raised[0].identifier, notificationIdentifier("n5"));

  // An older page raises nothing, and its records count as seen afterwards.
  {
    std::lock_guard lock(store->mutex);
    store->records.push_back(note(6));
  }
  i.load(true);
  loaded();
  EXPECT_EQ(listTargets().back(), "/api/v1/notifications?offset=5");
  EXPECT_EQ(desktop->raised.size(), 1u);
  EXPECT_TRUE(i.seenIds().contains("n6"));
  serve({note(6), note(5)}, 2);
  i.load();
  loaded();
  EXPECT_EQ(desktop->raised.size(), 1u);
}

TEST_F(NotificationsInboxTest, FreshInboxStartsUnprimed) {
  serve({note(1)}, 1);
  NotificationsInbox& first = primedInbox();
  runTask(first.enable());
  delete inbox;
  // Another user's inbox hears the same records as the first load of its own: nothing is raised.
  NotificationsInbox& second = primedInbox();
  runTask(second.enable());
  second.load();
  loaded();
  EXPECT_TRUE(desktop->raised.empty());
}

TEST_F(NotificationsInboxTest, RefreshKeepsOlderRecordsOnlyWhileThePanelIsOpen) {
  serve(notes(0, 120), 0);
  NotificationsInbox& i = primedInbox();
  ASSERT_TRUE(runTask(i.openPanel()));
  EXPECT_TRUE(i.panelOpen());
  EXPECT_FALSE(runTask(i.openPanel())) << "one panel at a time";
  i.load(true);
  loaded();
  i.load(true);
  loaded();
  EXPECT_EQ(listTargets(),
            (std::vector<std::string>{"/api/v1/notifications?offset=0", "/api/v1/notifications?offset=0",
                                      "/api/v1/notifications?offset=50", "/api/v1/notifications?offset=100"}));
  EXPECT_EQ(i.items().size(), 120u);
  EXPECT_FALSE(i.hasMore());

  // Two new records arrive: the open panel keeps the 70 that the page does not hold, after it.
  std::vector<Json> updated = {note(500), note(501)};
  for (const Json& n : notes(0, 120)) updated.push_back(n);
  serve(updated, 2);
  i.load();
  loaded();
  ASSERT_EQ(i.items().size(), 122u);
  EXPECT_EQ(itemIds().front(), "n500");
  EXPECT_EQ(itemIds()[50], "n48");
  EXPECT_EQ(itemIds().back(), "n119");
  EXPECT_TRUE(i.hasMore());

  i.closePanel();
  i.load();
  loaded();
  EXPECT_EQ(i.items().size(), 50u);
  EXPECT_EQ(itemIds().front(), "n500");
}

TEST_F(NotificationsInboxTest, OlderPageAfterADismissalStartsAtTheSmallerOffset) {
  serve(notes(0, 60), 60);
  NotificationsInbox& i = primedInbox();
  ASSERT_EQ(i.items().size(), 50u);
  runTask(i.action(i.items()[3], NotificationAction::dismiss));
  EXPECT_EQ(posts("dismiss"), std::vector<std::string>{"/api/v1/notifications/n3/dismiss"});
  EXPECT_EQ(i.items().size(), 49u);
  EXPECT_EQ(i.unread(), 59);
  i.load(true);
  loaded();
  EXPECT_EQ(listTargets().back(), "/api/v1/notifications?offset=49");
  EXPECT_EQ(i.items().size(), 59u);
  EXPECT_EQ(itemIds().back(), "n59");

  // Had the server kept the dismissed one, the page's first record is listed already: not twice.
  {
    std::lock_guard lock(store->mutex);
    store->records = notes(0, 60);
  }
  runTask(i.action(i.items()[0], NotificationAction::dismiss));
  serve(notes(0, 60), 58);
  i.load(true);
  loaded();
  EXPECT_EQ(listTargets().back(), "/api/v1/notifications?offset=58");
  const std::vector<std::string> listed = itemIds();
  const std::set<std::string> unique(listed.begin(), listed.end());
  EXPECT_EQ(unique.size(), i.items().size());
}

TEST_F(NotificationsInboxTest, ReadAndDismissCounts) {
  serve({note(1), note(2), note(3, true)}, 0);
  NotificationsInbox& i = primedInbox();
  // The server says 0 unread while a record still reads unread: the count stays at 0.
  SharedJson first = i.items()[0];
  runTask(i.action(first, NotificationAction::read));
  EXPECT_TRUE(flag(*first, "read"));
  EXPECT_EQ(i.unread(), 0);

  serve({note(1, true), note(2), note(3, true)}, 1);
  i.load();
  loaded();
  ASSERT_EQ(i.unread(), 1);
  runTask(i.action(i.items()[1], NotificationAction::dismiss));
  EXPECT_EQ(i.unread(), 0) << "dismissing an unread record also reads it";
  EXPECT_EQ(itemIds(), (std::vector<std::string>{"n1", "n3"}));

  // A failed update keeps the record and the count.
  serve({note(1, true), note(4)}, 1);
  i.load();
  loaded();
  server.on("POST", "/api/v1/notifications/*", Reply{500});
  SharedJson fourth = i.items()[1];
  runTask(i.action(fourth, NotificationAction::dismiss));
  EXPECT_EQ(i.error(), "Could not update notification. Please retry.");
  EXPECT_EQ(i.items().size(), 2u);
  EXPECT_FALSE(flag(*fourth, "read"));
  EXPECT_EQ(i.unread(), 1);
  // An id that would name another path is refused before anything is sent.
  server.clearRequests();
  runTask(i.action(std::make_shared<Json>(Json{{"id", ".."}}), NotificationAction::read));
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(i.error(), "Could not update notification. Please retry.");
}

TEST_F(NotificationsInboxTest, ReadAndDismissOutlastTheLoadsAroundThem) {
  serve({note(1, false, true), note(2), note(3)}, 3);
  NotificationsInbox& i = primedInbox();
  // A view holds a record while a poll replaces the list with new copies: the listed copy is read.
  SharedJson shown = i.items()[0];
  i.load();
  loaded();
  ASSERT_NE(i.items()[0].get(), shown.get());
  runTask(i.action(shown, NotificationAction::read));
  EXPECT_TRUE(flag(*i.items()[0], "read"));
  EXPECT_EQ(i.unread(), 2);

  // A poll the server answered before it took the next read and dismiss arrives after them: it
  // undoes neither, nor counts them unread again.
  auto gate = server.gate();
  server.on("GET", "/api/v1/notifications", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"notifications", {note(1, true, true), note(2), note(3)}}, {"unread", 2}}};
  });
  server.clearRequests();
  i.load();
  ASSERT_TRUE(server.waitForRequests(1));
  runTask(i.action(i.items()[1], NotificationAction::read));
  runTask(i.action(i.items()[2], NotificationAction::dismiss));
  EXPECT_EQ(i.unread(), 0);
  gate->open();
  loaded();
  EXPECT_EQ(itemIds(), (std::vector<std::string>{"n1", "n2"}));
  EXPECT_TRUE(flag(*i.items()[1], "read"));
  EXPECT_EQ(i.unread(), 0);
  EXPECT_EQ(i.error(), "");

  // A load asked for after them hears the server's own state again.
  server.on("GET", "/api/v1/notifications",
            Reply{200, Json{{"notifications", {note(1, true, true), note(2), note(3)}}, {"unread", 2}}});
  i.load();
  loaded();
  EXPECT_EQ(itemIds(), (std::vector<std::string>{"n1", "n2", "n3"}));
  EXPECT_EQ(i.unread(), 2);
}

TEST_F(NotificationsInboxTest, SeenReadsOnlyUnreadRecordsWithoutABody) {
  serve({note(0), note(1, false, true), note(2, true)}, 2);
  NotificationsInbox& i = primedInbox();
  server.clearRequests();
  for (const SharedJson& record : i.items()) i.seen(record);
  WAIT_FOR(i.unread() == 1);
  QTest::qWait(20);
  EXPECT_EQ(posts("read"), std::vector<std::string>{"/api/v1/notifications/n0/read"});
}

TEST_F(NotificationsInboxTest, OnlyUpdatesTheUserAskedForReportTheirOutcome) {
  serve({note(0), note(1), note(2)}, 3);
  NotificationsInbox& i = primedInbox();
  server.on("POST", "/api/v1/notifications/*", Reply{500});
  // Read on sight is not the user's doing: its failure says nothing.
  runTask(i.seen(i.items()[0]));
  EXPECT_EQ(posts("read").size(), 1u);
  EXPECT_EQ(i.error(), "");
  EXPECT_FALSE(flag(*i.items()[0], "read"));
  EXPECT_EQ(i.unread(), 3);
  // A tap is.
  runTask(i.seen(i.items()[0], true));
  EXPECT_EQ(i.error(), "Could not update notification. Please retry.");
  // A read on sight that succeeds leaves the user's message standing; the user's own clears it.
  server.on("POST", "/api/v1/notifications/*", Reply{200, Json::object()});
  runTask(i.seen(i.items()[1]));
  EXPECT_TRUE(flag(*i.items()[1], "read"));
  EXPECT_EQ(i.unread(), 2);
  EXPECT_EQ(i.error(), "Could not update notification. Please retry.");
  runTask(i.action(i.items()[2], NotificationAction::dismiss));
  EXPECT_EQ(i.error(), "");
}

TEST_F(NotificationsInboxTest, FullTextOfARecord) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<QString> body;
  };
  const std::vector<Case> cases = {
      {"a text", Reply{200, Json{{"body", "Line one\nLine two"}}}, QString("Line one\nLine two")},
      {"none", Reply{200, Json::object()}, QString()},
      {"null", Reply{200, Json{{"body", nullptr}}}, QString()},
      {"not a text", Reply{200, Json{{"body", 7}}}, std::nullopt},
      {"not an object", Reply{200, Json::array()}, std::nullopt},
      {"a failure", Reply{500}, std::nullopt},
  };
  serve({note(0, false, true)}, 1);
  NotificationsInbox& i = primedInbox();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/api/v1/notifications/*", c.reply);
    server.clearRequests();
    const std::optional<QString> body = runTask(i.body(i.items()[0]));
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(server.requests("GET", "/api/v1/notifications/n0").size(), 1u);
    EXPECT_EQ(i.error(), c.body ? "" : "Could not open full notification.");
    // Fetching the text marks nothing read.
    EXPECT_TRUE(posts("read").empty());
    EXPECT_EQ(i.unread(), 1);
    i.load();
    loaded();
  }
}

TEST_F(NotificationsInboxTest, DeliveryThatCannotBeEnabledIsTriedAgainAndEnabledOnce) {
  serve({}, 0);
  NotificationsInbox& i = primedInbox();
  desktop->available = false;
  runTask(i.enable());
  EXPECT_EQ(i.deliveryStatus(), "Platform delivery could not be enabled. Your in-app inbox is still available.");
  desktop->available = true;
  runTask(i.enable());
  EXPECT_EQ(i.deliveryStatus(), "Desktop notifications enabled while Orvane is running.");
  EXPECT_EQ(desktop->initialisations, 2);
  // Enabled already: the same text, the desktop is not asked again.
  runTask(i.enable());
  EXPECT_EQ(desktop->initialisations, 2);
  EXPECT_EQ(i.deliveryStatus(), "Desktop notifications enabled while Orvane is running.");
}

// Delivery the user turned on is on again in the next run: the inbox enables it by itself as soon
// as it is made. Until it was once enabled, and after enabling failed, nothing is remembered.
TEST_F(NotificationsInboxTest, EnabledDeliveryIsRememberedForTheNextRun) {
  QTemporaryDir dir;
  auto preferences = std::make_shared<QSettings>(dir.filePath("preferences.ini"), QSettings::IniFormat);
  const NotificationPlatformFactory memory = [d = desktop] { return std::make_unique<MemoryNotificationPlatform>(d); };
  // Each run makes its settings afresh over the same file, as a restart does.
  auto run = [&](bool available) -> NotificationsInbox& {
    delete inbox;
    desktop->available = available;
    InboxOptions options;
    options.platform =
        rememberedDelivery(memory, std::make_shared<QSettings>(preferences->fileName(), QSettings::IniFormat));
    inbox = new NotificationsInbox(api, "u1", options);
    return *inbox;
  };
  serve({note(1)}, 1);

  NotificationsInbox& first = run(false);
  loaded();
  EXPECT_EQ(desktop->initialisations, 0);
  runTask(first.enable());
  EXPECT_EQ(first.deliveryStatus(), deliveryFailedText);
  EXPECT_FALSE(DeliveryPreference(preferences).enabled());

  NotificationsInbox& second = run(true);
  loaded();
  EXPECT_EQ(desktop->initialisations, 1) << "a failed enable is not remembered";
  runTask(second.enable());
  EXPECT_EQ(second.deliveryStatus(), deliveryEnabledText);
  preferences->sync();
  EXPECT_TRUE(DeliveryPreference(preferences).enabled());

  NotificationsInbox& third = run(true);
  WAIT_FOR(third.deliveryStatus() == deliveryEnabledText);
  EXPECT_EQ(desktop->initialisations, 3);
  loaded();
  serve({note(2), note(1)}, 2);
  third.load();
  loaded();
  ASSERT_EQ(desktop->shown.size(), 1u);
  EXPECT_EQ(desktop->shown.begin()->second.title, "Title 2");
}

TEST_F(NotificationsInboxTest, ActivatingADesktopNotificationAsksForThePanelAndGoingAwayClearsTheDesktop) {
  serve({note(1)}, 1);
  NotificationsInbox& i = primedInbox();
  QSignalSpy wanted(&i, &NotificationsInbox::panelWanted);
  runTask(i.enable());
  serve({note(2), note(1)}, 2);
  i.load();
  loaded();
  ASSERT_EQ(desktop->shown.size(), 1u);
  server.clearRequests();
  desktop->activate(notificationIdentifier("n2"));
  EXPECT_EQ(wanted.size(), 1);
  EXPECT_TRUE(i.loading());
  loaded();
  EXPECT_EQ(listTargets(), std::vector<std::string>{"/api/v1/notifications?offset=0"});

  // Another activation while the panel is open loads again but asks for no second panel.
  ASSERT_TRUE(runTask(i.openPanel()));
  serve({note(3), note(2), note(1)}, 3);
  i.load();
  loaded();
  ASSERT_EQ(desktop->shown.size(), 1u);
  server.clearRequests();
  desktop->activate(notificationIdentifier("n3"));
  loaded();
  EXPECT_EQ(listTargets().size(), 1u);
  EXPECT_EQ(wanted.size(), 1);

  serve({note(4), note(3), note(2), note(1)}, 4);
  i.load();
  loaded();
  ASSERT_EQ(desktop->shown.size(), 1u);
  // Signing out removes the inbox, and its notifications leave the desktop.
  delete inbox;
  inbox = nullptr;
  EXPECT_TRUE(desktop->shown.empty());
}

TEST_F(NotificationsInboxTest, TimerTickDuringASlowLoadIsDropped) {
  auto gate = server.gate();
  server.on("GET", "/api/v1/notifications", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"notifications", Json::array()}, {"unread", 0}}};
  });
  NotificationsInbox& i = makeInbox(20ms);
  ASSERT_TRUE(server.waitForRequests(1));
  QTest::qWait(200);
  EXPECT_TRUE(i.loading());
  EXPECT_EQ(listTargets().size(), 1u) << "ten ticks fell while the first load ran";
  gate->open();
  WAIT_FOR(i.primed());
  // Once it is done, the poll goes on.
  WAIT_FOR(listTargets().size() >= 3u);
}

}  // namespace
}  // namespace orvane::test
