// The notification bell and its panel, views of an inbox against the in-process server: the badge,
// the panel and its list following the inbox, rows and the visibility rule, the full notification,
// keyboard triage and opening the panel from the desktop. The inbox's own rules are tested in core.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "main.h"
#include "memory_notification_platform.h"
#include "notifications_bell.h"
#include "notifications_inbox_fixture.h"
#include "notifications_list.h"
#include "notifications_panel.h"
#include "run_task.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// The bell and its panel as views of one inbox, in a window of 1280 x 800.
class InboxTest : public InboxFixture {
 protected:
  InboxTest() {
    applyTheme(orvaneTheme(Brightness::light));
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch(1);
  }
  ~InboxTest() override {
    delete bell;
    QTest::qWait(0);
  }

  NotificationBell& makeBell(std::chrono::milliseconds poll = 1h) {
    bell = new NotificationBell(makeInbox(poll));
    window.layout()->addWidget(bell);
    window.show();
    return *bell;
  }
  NotificationBell& primedBell() {
    NotificationBell& b = makeBell();
    // Generous: a page of thousands takes a while under the sanitizers on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return inbox->primed() && !inbox->loading(); }, 30000));
    return b;
  }
  // The bell and its inbox go, as when the header is removed.
  void dropBell() {
    delete bell;
    bell = nullptr;
    delete inbox;
    inbox = nullptr;
  }
  NotificationPanel* openPanel() {
    bell->open();
    if (!QTest::qWaitFor([&] { return bell->panel() && bell->panel()->isVisible(); }, 30000)) return nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return bell->panel();
  }
  // Open and holding the keyboard, for tests that type into it; none when it never gets there.
  NotificationPanel* openActivePanel() {
    NotificationPanel* panel = openPanel();
    if (!panel) return nullptr;
    panel->activateWindow();
    return QTest::qWaitForWindowActive(panel) ? panel : nullptr;
  }

  QWidget window;
  NotificationBell* bell = nullptr;
};

TEST_F(InboxTest, BadgeAndTooltipFollowTheCountAndAFailedLoadKeepsTheBadge) {
  struct Case {
    qint64 unread;
    const char* badge;
    const char* tooltip;
  };
  for (const Case& c : {Case{0, "", "Notifications"}, Case{7, "7", "Notifications · 7 unread"},
                        Case{99, "99", "Notifications · 99 unread"}, Case{150, "99+", "Notifications · 150 unread"}}) {
    SCOPED_TRACE(c.unread);
    serve(notes(0, 3), c.unread);
    NotificationBell& b = primedBell();
    EXPECT_EQ(b.badgeText(), c.badge);
    EXPECT_EQ(b.toolTip(), c.tooltip);
    EXPECT_EQ(b.accessibleName(), "Notifications");
    dropBell();
  }
  serve(notes(0, 3), 3);
  NotificationBell& b = primedBell();
  listStatus(503);
  inbox->load();
  loaded();
  EXPECT_EQ(inbox->error(), "Notifications unavailable. Retry to refresh.");
  EXPECT_EQ(b.toolTip(), "Notifications · connection unavailable");
  EXPECT_EQ(b.badgeText(), "3");
  EXPECT_EQ(inbox->items().size(), 3u);
  // The next successful load clears the message.
  listStatus(200);
  inbox->load();
  loaded();
  EXPECT_EQ(inbox->error(), "");
  EXPECT_EQ(b.toolTip(), "Notifications · 3 unread");
  // A failed update shows the same way.
  server.on("POST", "/api/v1/notifications/*", Reply{500});
  runTask(inbox->action(inbox->items()[0], NotificationAction::dismiss));
  EXPECT_EQ(inbox->error(), "Could not update notification. Please retry.");
  EXPECT_EQ(b.toolTip(), "Notifications · connection unavailable");
  EXPECT_EQ(b.badgeText(), "3");
}

TEST_F(InboxTest, BadgeLeavesTheBellUncovered) {
  serve({}, 0);
  NotificationBell& b = primedBell();
  const QRect icon = b.iconRect();
  const QImage plain = b.grab().toImage();
  for (qint64 count : {7, 99, 150}) {
    SCOPED_TRACE(count);
    serve({}, count);
    inbox->load();
    loaded();
    ASSERT_FALSE(b.badgeText().isEmpty());
    EXPECT_EQ(b.iconRect(), icon) << "the bell stays where it was";
    EXPECT_TRUE(QRectF(b.rect()).contains(b.badgeRect())) << "the badge is drawn whole";
    const QImage badged = b.grab().toImage();
    int covered = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
      for (int x = icon.left(); x <= icon.right(); ++x)
        if (plain.pixelColor(x, y).alpha() > 0 && badged.pixelColor(x, y) != plain.pixelColor(x, y)) ++covered;
    EXPECT_EQ(covered, 0) << "pixels of the bell drawn over";
  }
}

TEST_F(InboxTest, OpenPanelListsWhatTheInboxHolds) {
  serve(notes(0, 120), 0);
  primedBell();
  NotificationPanel* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(inbox->panelOpen());
  inbox->load(true);
  loaded();
  inbox->load(true);
  loaded();
  EXPECT_EQ(inbox->items().size(), 120u);
  EXPECT_EQ(panel->list()->entryCount(), 120);

  // Two new records arrive: the open panel keeps the 70 that the page does not hold, after it.
  std::vector<Json> updated = {note(500), note(501)};
  for (const Json& n : notes(0, 120)) updated.push_back(n);
  serve(updated, 2);
  inbox->load();
  loaded();
  ASSERT_EQ(inbox->items().size(), 122u);
  EXPECT_EQ(panel->list()->entryCount(), 123) << "the records and Load older";

  panel->reject();
  WAIT_FOR(!inbox->panelOpen());
  inbox->load();
  loaded();
  EXPECT_EQ(inbox->items().size(), 50u);
}
TEST_F(InboxTest, LoadOlderEntryOnlyAfterAFullPage) {
  for (int count : {49, 50}) {
    SCOPED_TRACE(count);
    serve(notes(0, count), 0);
    primedBell();
    NotificationPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    NotificationList* list = panel->list();
    EXPECT_EQ(list->entryCount(), count == 50 ? 51 : 49);
    list->setCurrentIndex(list->entryCount() - 1);
    if (count == 50) {
      ASSERT_NE(list->loadOlderButton(), nullptr);
      EXPECT_EQ(list->loadOlderButton()->text(), "Load older notifications");
      server.clearRequests();
      QTest::mouseClick(list->loadOlderButton(), Qt::LeftButton);
      loaded();
      EXPECT_EQ(listTargets(), std::vector<std::string>{"/api/v1/notifications?offset=50"});
      EXPECT_FALSE(inbox->hasMore());
    } else {
      EXPECT_EQ(list->loadOlderButton(), nullptr);
    }
    panel->reject();
    WAIT_FOR(!inbox->panelOpen());
    dropBell();
  }
}

TEST_F(InboxTest, LoadOlderKeepsTheKeyboardInTheList) {
  serve(notes(0, 120), 0);
  primedBell();
  NotificationPanel* panel = openActivePanel();
  ASSERT_NE(panel, nullptr);
  NotificationList* list = panel->list();
  // End goes to "Load older notifications", Enter loads: the keyboard moves on to the first new row.
  for (const char* first : {"n50", "n100"}) {
    SCOPED_TRACE(first);
    list->setCurrentIndex(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    ASSERT_EQ(QApplication::focusWidget(), list->loadOlderButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    WAIT_FOR(QApplication::focusWidget() == list->rowFor(first));
    EXPECT_EQ(list->currentIndex(), std::stoi(first + 1));
  }
  EXPECT_EQ(list->loadOlderButton(), nullptr);
  EXPECT_EQ(list->entryCount(), 120) << "the last page was short";
}

TEST_F(InboxTest, RowsShowTheirRecordAndOnlyTheOnesOnScreenAreBuilt) {
  std::vector<Json> many = {note(0, false, true, "warning"), note(1, true, true, "alert"), note(2, true, false, "odd")};
  for (const Json& n : notes(3, 4997)) many.push_back(n);
  // One page of 5000: the client does not insist on pages of 50.
  {
    std::lock_guard lock(store->mutex);
    store->pageSize = 5000;
  }
  serve(many, 4998);
  primedBell();
  NotificationPanel* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  NotificationList* list = panel->list();
  EXPECT_EQ(list->entryCount(), 5000);
  EXPECT_LT(list->builtRows().size(), 12u);
  NotificationRow* unreadWithBody = list->rowFor("n0");
  ASSERT_NE(unreadWithBody, nullptr);
  EXPECT_EQ(texts(unreadWithBody, "notificationTitle"), std::vector<QString>{"Title 0"});
  EXPECT_EQ(texts(unreadWithBody, "notificationMessage"), std::vector<QString>{"Message 0"});
  EXPECT_EQ(texts(unreadWithBody, "notificationMeta"), std::vector<QString>{"Harbour Portal · 05/03/2024 14:07"});
  EXPECT_EQ(texts(unreadWithBody, "notificationBodyHint"),
            std::vector<QString>{"Unread · tap to read full notification"});
  EXPECT_EQ(unreadWithBody->accessibleName(), "Warning: Title 0, unread, Harbour Portal");
  EXPECT_EQ(unreadWithBody->findChild<QLabel*>("notificationTitle")->font().weight(), QFont::ExtraBold);
  NotificationRow* readWithBody = list->rowFor("n1");
  ASSERT_NE(readWithBody, nullptr);
  EXPECT_EQ(texts(readWithBody, "notificationBodyHint"), std::vector<QString>{"Read full notification"});
  EXPECT_EQ(readWithBody->accessibleName(), "Alert: Title 1, read, Harbour Portal");
  EXPECT_EQ(readWithBody->findChild<QLabel*>("notificationTitle")->font().weight(), QFont::Medium);
  EXPECT_TRUE(texts(list->rowFor("n2"), "notificationBodyHint").empty());
  EXPECT_EQ(list->rowFor("n2")->dismissButton()->toolTip(), "Dismiss notification");

  // To the end: the last rows are built, the first ones are gone.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  EXPECT_NE(list->rowFor("n4999"), nullptr);
  EXPECT_EQ(list->rowFor("n1"), nullptr);
  // The first row holds the keyboard focus: it stays, out of sight, so the focus is not lost.
  ASSERT_NE(list->rowFor("n0"), nullptr);
  EXPECT_TRUE(list->rowFor("n0")->hasFocus());
  EXPECT_LT(list->rowFor("n0")->geometry().bottom(), 0);
  EXPECT_LT(list->builtRows().size(), 12u);
  const QRect last = list->rowFor("n4999")->geometry();
  EXPECT_EQ(last.bottom() + 1, list->viewport()->height()) << "the last row ends at the bottom";
  EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
}

TEST_F(InboxTest, RowIsReadOnceEnoughOfItHasBeenSeen) {
  std::vector<Json> records = {note(0, false, true)};
  for (const Json& n : notes(1, 40)) records.push_back(n);
  serve(records, 41);
  primedBell();
  NotificationPanel* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  NotificationList* list = panel->list();
  // The rows in view are read (but not the one with a body), nothing further down.
  WAIT_FOR(posts("read").size() >= 2);
  // Gives reads that should not be sent time to arrive before the paths are checked.
  QTest::qWait(50);
  for (const std::string& path : posts("read")) {
    EXPECT_NE(path, "/api/v1/notifications/n0/read");
    // Cuts the path after the "n", so ".../n12/read" leaves "12/read", and stoi stops at the slash
    // with 12.
    const int index = std::stoi(path.substr(std::string("/api/v1/notifications/n").size()));
    EXPECT_LT(index, 8) << path;
  }

  // Row 20 comes in from below with exactly 47 of its pixels inside the viewport.
  const int viewport = list->viewport()->height();
  // Scrolls until the top of row 20 lies `visible` pixels above the viewport's lower edge. With a
  // viewport of 400 and 47 wanted, the top belongs at 353; a row at 380 gives a delta of 27 to
  // scroll down. It repeats because newly built rows can shift the layout, and moves on by 100
  // while the row is not built. It returns false if eight tries do not settle it.
  auto place = [&](int visible) {
    if (!list->rowFor("n20")) list->ensureVisible(20);
    for (int i = 0; i < 8; ++i) {
      NotificationRow* row = list->rowFor("n20");
      const int delta = row ? row->y() - (viewport - visible) : 100;
      if (row && delta == 0) return true;
      list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + delta);
    }
    return false;
  };
  ASSERT_TRUE(place(47));
  // With a row this tall, 48 pixels are less than half of it, so the threshold below is not the
  // whole or half of the row coming into view.
  ASSERT_GE(list->rowFor("n20")->height(), 100);
  QTest::qWait(50);
  auto readsOf = [&](const char* id) {
    const std::string path = std::string("/api/v1/notifications/") + id + "/read";
    const auto all = posts("read");
    return std::count(all.begin(), all.end(), path);
  };
  EXPECT_EQ(readsOf("n20"), 0);
  // One more pixel makes the difference: 47 sent nothing, 48 sends the read.
  ASSERT_TRUE(place(48));
  WAIT_FOR(readsOf("n20") == 1);
  EXPECT_EQ(readsOf("n12"), 0) << "rows skipped over were never on screen";
  // Seen once is enough: scrolling it out and back in does not send it again.
  list->verticalScrollBar()->setValue(0);
  ASSERT_TRUE(place(100));
  QTest::qWait(50);
  EXPECT_EQ(readsOf("n20"), 1);
}

TEST_F(InboxTest, FullNotificationIsReadWhenItsDialogCloses) {
  serve({note(0, false, true), note(1, true, true)}, 1);
  primedBell();
  NotificationPanel* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  QTest::qWait(50);
  EXPECT_TRUE(posts("read").empty()) << "a row with a body in full view stays unread";
  for (const char* id : {"n0", "n1"}) {
    SCOPED_TRACE(id);
    server.clearRequests();
    NotificationRow* row = panel->list()->rowFor(id);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    NotificationDetail* detail = nullptr;
    WAIT_FOR((detail = qobject_cast<NotificationDetail*>(openDialog("notificationDetail"))) != nullptr);
    EXPECT_EQ(server.requests("GET", std::string("/api/v1/notifications/") + id).size(), 1u);
    EXPECT_EQ(detail->windowTitle(), id == std::string("n0") ? "Title 0" : "Title 1");
    EXPECT_EQ(detail->textView()->toPlainText(), QString("05/03/2024 14:07\nMessage %1\nThe full text.").arg(id[1]));
    EXPECT_TRUE(posts("read").empty());
    detail->findChild<QPushButton*>("closeDetail")->click();
    // Sent also for the record that was read already.
    WAIT_FOR(posts("read") == std::vector<std::string>{std::string("/api/v1/notifications/") + id + "/read"});
  }
  WAIT_FOR(inbox->unread() == 0);

  // A failed fetch shows the message and marks nothing.
  server.on("GET", "/api/v1/notifications/*", Reply{500});
  serve({note(2, false, true)}, 1);
  inbox->load();
  loaded();
  server.clearRequests();
  QTest::mouseClick(panel->list()->rowFor("n2"), Qt::LeftButton);
  WAIT_FOR(inbox->error() == "Could not open full notification.");
  EXPECT_EQ(texts(panel, "notificationsError"), std::vector<QString>{"Could not open full notification."});
  QTest::qWait(50);
  EXPECT_TRUE(posts("read").empty());
  EXPECT_EQ(openDialog("notificationDetail"), nullptr);
}

TEST_F(InboxTest, KeyboardTriage) {
  serve({note(0), note(1, false, true), note(2)}, 3);
  primedBell();
  NotificationPanel* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  // The two rows without a body are read on sight.
  WAIT_FOR(inbox->unread() == 1);
  server.clearRequests();
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
  NotificationList* list = panel->list();
  // Tab from the enable button reaches the list's one stop, then the Close button.
  panel->enableButton()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), list->rowFor("n0"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), panel->closeButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), list->rowFor("n0"));

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), list->rowFor("n1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), list->rowFor("n2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), list->rowFor("n2")) << "the last stays current";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  ASSERT_EQ(QApplication::focusWidget(), list->rowFor("n1"));

  // Enter opens the full notification; Escape closes it and the keyboard is back on the row.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QDialog* detail = nullptr;
  WAIT_FOR((detail = openDialog("notificationDetail")) != nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(detail));
  QTest::keyClick(detail, Qt::Key_Escape);
  WAIT_FOR(posts("read") == std::vector<std::string>{"/api/v1/notifications/n1/read"});
  WAIT_FOR(QApplication::activeWindow() == panel);

  // Delete dismisses the current row; the next one takes its place.
  list->setCurrentIndex(0);
  ASSERT_EQ(QApplication::focusWidget(), list->rowFor("n0"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  WAIT_FOR(inbox->items().size() == 2u);
  EXPECT_EQ(posts("dismiss"), std::vector<std::string>{"/api/v1/notifications/n0/dismiss"});
  WAIT_FOR(QApplication::focusWidget() == list->rowFor("n1"));

  // Escape closes the panel and the keyboard returns to the bell.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  WAIT_FOR(!inbox->panelOpen());
  EXPECT_EQ(bell->panel(), nullptr);
}

// A poll while a full notification is open brings new records above it: the keyboard comes back on
// the record that was read, never on whichever record its old row widget shows now.
TEST_F(InboxTest, KeyboardStaysWithItsRecordAcrossAReload) {
  Json maintenance = note(1, false, true);
  maintenance["title"] = "Scheduled maintenance";
  Json outage = note(2, true);
  outage["title"] = "Service outage";
  std::vector<Json> records = {note(0, true), maintenance, outage};
  for (int i = 3; i < 6; ++i) records.push_back(note(i, true));
  serve(records, 1);
  primedBell();
  NotificationPanel* panel = openActivePanel();
  ASSERT_NE(panel, nullptr);
  NotificationList* list = panel->list();
  auto readFull = [&](const std::vector<Json>& polled) {
    const std::vector<std::string> ids = itemIds();
    list->setCurrentIndex(static_cast<int>(std::find(ids.begin(), ids.end(), "n1") - ids.begin()));
    ASSERT_EQ(QApplication::focusWidget(), list->rowFor("n1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QDialog* detail = nullptr;
    WAIT_FOR((detail = openDialog("notificationDetail")) != nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(detail));
    serve(polled, 2);
    inbox->load();
    loaded();
    server.clearRequests();
    QTest::keyClick(detail, Qt::Key_Escape);
    WAIT_FOR(posts("read") == std::vector<std::string>{"/api/v1/notifications/n1/read"});
    WAIT_FOR(QApplication::activeWindow() == panel);
  };

  std::vector<Json> polled = {note(10, true), note(11, true)};
  polled.insert(polled.end(), records.begin(), records.end());
  readFull(polled);
  EXPECT_EQ(QApplication::focusWidget(), list->rowFor("n1"));
  EXPECT_EQ(list->currentIndex(), 3);
  // The poll brought a new copy of the record: that copy is the one read, and its row says so.
  WAIT_FOR(inbox->unread() == 1);
  EXPECT_EQ(texts(list->rowFor("n1"), "notificationBodyHint"), std::vector<QString>{"Read full notification"});
  EXPECT_EQ(list->rowFor("n1")->findChild<QLabel*>("notificationTitle")->font().weight(), QFont::Medium);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  WAIT_FOR(!posts("dismiss").empty());
  EXPECT_EQ(posts("dismiss"), std::vector<std::string>{"/api/v1/notifications/n1/dismiss"});
  WAIT_FOR(inbox->items().size() == polled.size() - 1);

  // Gone from the list meanwhile (dismissed elsewhere): the keyboard goes to Close, and Delete
  // dismisses nothing it was not on.
  serve(polled, 2);
  inbox->load();
  loaded();
  std::vector<Json> without = polled;
  std::erase_if(without, [](const Json& n) { return n["id"] == "n1"; });
  readFull(without);
  EXPECT_EQ(QApplication::focusWidget(), panel->closeButton());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
  QTest::qWait(50);
  EXPECT_TRUE(posts("dismiss").empty());
}

// A poll while a row has the keyboard brings new records above it: the keyboard and the current
// entry stay on that record, not on the place it had, and the arrow keys go on from there.
TEST_F(InboxTest, APollKeepsTheKeyboardOnTheRecordItWasOn) {
  std::vector<Json> records;
  for (int i = 0; i < 6; ++i) records.push_back(note(i, true));
  serve(records, 0);
  primedBell();
  NotificationPanel* panel = openActivePanel();
  ASSERT_NE(panel, nullptr);
  NotificationList* list = panel->list();
  list->setCurrentIndex(1);
  ASSERT_EQ(QApplication::focusWidget(), list->rowFor("n1"));

  std::vector<Json> polled = {note(10, true), note(11, true)};
  polled.insert(polled.end(), records.begin(), records.end());
  serve(polled, 0);
  inbox->load();
  loaded();
  WAIT_FOR(inbox->items().size() == polled.size());
  EXPECT_EQ(QApplication::focusWidget(), list->rowFor("n1"));
  EXPECT_EQ(list->currentIndex(), 3);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), list->rowFor("n2"));
}

TEST_F(InboxTest, OnlyTheUsersOwnUpdatesShowAFailure) {
  serve(notes(0, 3), 3);
  server.on("POST", "/api/v1/notifications/*", Reply{500});
  primedBell();
  NotificationPanel* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  // The rows are read on sight, which fails: not the user's doing, nothing said.
  WAIT_FOR(posts("read").size() == 3u);
  QTest::qWait(50);
  EXPECT_TRUE(texts(panel, "notificationsError").empty());
  EXPECT_EQ(inbox->unread(), 3);
  // A poll that fails says that loading did.
  listStatus(503);
  inbox->load();
  loaded();
  EXPECT_EQ(texts(panel, "notificationsError"), std::vector<QString>{"Notifications unavailable. Retry to refresh."});
  listStatus(200);
  inbox->load();
  loaded();
  EXPECT_TRUE(texts(panel, "notificationsError").empty());
  // The user's own tap on a row does report its failure.
  QTest::mouseClick(panel->list()->rowFor("n0"), Qt::LeftButton);
  WAIT_FOR(texts(panel, "notificationsError") == std::vector<QString>{"Could not update notification. Please retry."});
}

TEST_F(InboxTest, PanelKeepsInsideANarrowWindow) {
  serve(notes(0, 3), 0);
  struct Case {
    int window;
    int content;
  };
  for (const Case& c : {Case{1280, 560}, Case{632, 560}, Case{600, 528}}) {
    SCOPED_TRACE(c.window);
    window.resize(c.window, 800);
    primedBell();
    NotificationPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->findChild<QWidget*>("notificationsContent")->width(), c.content);
    EXPECT_LE(panel->width(), c.window - 32);
    NotificationList* list = panel->list();
    ASSERT_NE(list->rowFor("n0"), nullptr);
    EXPECT_EQ(list->rowFor("n0")->width(), list->viewport()->width());
    panel->reject();
    WAIT_FOR(!inbox->panelOpen());
    dropBell();
  }
}

TEST_F(InboxTest, PanelShowsStatusErrorAndEmptyList) {
  serve({}, 0);
  primedBell();
  NotificationPanel* panel = openPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(texts(panel, "notificationsEmpty"), std::vector<QString>{"No notifications."});
  EXPECT_TRUE(texts(panel, "notificationsError").empty());
  EXPECT_TRUE(texts(panel, "deliveryStatus").empty());
  EXPECT_EQ(panel->windowTitle(), "Notifications");
  EXPECT_EQ(panel->refreshButton()->toolTip(), "Refresh notifications");
  EXPECT_EQ(panel->enableButton()->text(), "Enable platform notifications");
  EXPECT_EQ(panel->findChild<QWidget*>("notificationsContent")->size(), QSize(560, 480)) << "60% of the window's 800";

  // The refresh button loads; its failure shows in the panel.
  listStatus(500);
  server.clearRequests();
  QTest::mouseClick(panel->refreshButton(), Qt::LeftButton);
  WAIT_FOR(!inbox->error().isEmpty());
  EXPECT_EQ(listTargets(), std::vector<std::string>{"/api/v1/notifications?offset=0"});
  EXPECT_EQ(texts(panel, "notificationsError"), std::vector<QString>{"Notifications unavailable. Retry to refresh."});

  // Delivery that cannot be enabled says so, and a later press tries again.
  desktop->available = false;
  QTest::mouseClick(panel->enableButton(), Qt::LeftButton);
  WAIT_FOR(!inbox->deliveryStatus().isEmpty());
  EXPECT_EQ(texts(panel, "deliveryStatus"),
            std::vector<QString>{"Platform delivery could not be enabled. Your in-app inbox is still available."});
  desktop->available = true;
  QTest::mouseClick(panel->enableButton(), Qt::LeftButton);
  WAIT_FOR(texts(panel, "deliveryStatus") ==
           std::vector<QString>{"Desktop notifications enabled while Orvane is running."});
  EXPECT_EQ(desktop->initialisations, 2);
  // Enabled already: the same text, the desktop is not asked again.
  QTest::mouseClick(panel->enableButton(), Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_EQ(desktop->initialisations, 2);
  EXPECT_TRUE(panel->enableButton()->isEnabled());
  EXPECT_EQ(texts(panel, "deliveryStatus"),
            std::vector<QString>{"Desktop notifications enabled while Orvane is running."});
}

TEST_F(InboxTest, ActivatingADesktopNotificationOpensThePanelOnce) {
  serve({note(1)}, 1);
  NotificationBell& b = primedBell();
  runTask(inbox->enable());
  serve({note(2), note(1)}, 2);
  inbox->load();
  loaded();
  ASSERT_EQ(desktop->shown.size(), 1u);
  EXPECT_FALSE(inbox->panelOpen());
  server.clearRequests();
  desktop->activate(notificationIdentifier("n2"));
  WAIT_FOR(b.panel() && b.panel()->isVisible());
  EXPECT_FALSE(listTargets().empty());
  loaded();
  // Another activation while the panel is open loads again but opens no second panel.
  serve({note(3), note(2), note(1)}, 3);
  inbox->load();
  loaded();
  ASSERT_EQ(desktop->shown.size(), 1u);
  desktop->activate(notificationIdentifier("n3"));
  loaded();
  EXPECT_EQ(b.findChildren<NotificationPanel*>().size(), 1u);
}

TEST_F(InboxTest, PanelOpensOnceAndClosesWithTheBell) {
  serve(notes(0, 3), 3);
  NotificationBell& b = primedBell();
  ASSERT_NE(openPanel(), nullptr);
  b.open();
  QTest::mouseClick(&b, Qt::LeftButton);
  QTest::qWait(20);
  EXPECT_EQ(b.findChildren<NotificationPanel*>().size(), 1u);
  QPointer<NotificationPanel> panel = b.panel();
  delete bell;
  bell = nullptr;
  EXPECT_TRUE(panel.isNull());
  EXPECT_FALSE(inbox->panelOpen()) << "a later bell on the same inbox may open one";
  QTest::qWait(20);
}

}  // namespace
}  // namespace orvane::test
