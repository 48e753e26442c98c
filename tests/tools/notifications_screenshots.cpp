// Renders the notification bell in the header, its panel, the full notification and the composer
// with its confirmation, in light and dark, from real widgets against the in-process server:
// notifications_screenshots OUTDIR
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <mutex>

#include "main_header.h"
#include "notifications_bell.h"
#include "notifications_composer.h"
#include "notifications_list.h"
#include "notifications_panel.h"
#include "screenshot_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Makes one record as the list route returns it. The id is "n" and the number, so note(1, ...) is
// the row that rowFor("n1") finds later. The creation time is the same fixed one for each record,
// which keeps the shots alike from run to run.
Json note(int i, const char* severity, bool read, bool hasBody, const char* title, const char* message,
          const char* target = "Harbour Portal") {
  return Json{{"id", "n" + std::to_string(i)},
              {"title", title},
              {"message", message},
              {"severity", severity},
              {"read", read},
              {"hasBody", hasBody},
              {"targetName", target},
              {"createdAt", "2025-03-05T14:07:00Z"}};
}

// Three unread records followed by three read ones, with alert, warning and neutral once in each
// half. The panel shots pass 3 to set() to match. The first record has a body, and it is the one
// opened for the detail shot.
std::vector<Json> mixed() {
  return {
      note(1, "alert", false, true, "Search is down", "Customers cannot search orders. We are on it.",
           "Harbour Portal"),
      note(2, "warning", false, false, "Maintenance tonight",
           "The portal will be unavailable from 22:00 to 23:00 while we move it to new servers.", "Harbour Portal"),
      note(3, "neutral", false, false, "Release 2.4 is out", "Faster exports and a new dashboard.", "Dock App"),
      note(4, "alert", true, false, "Payment provider outage", "Resolved at 09:40.", "Northwind"),
      note(5, "warning", true, true, "Certificates renew on Friday", "No action needed on your side.", "Northwind"),
      note(6, "neutral", true, false, "Welcome to the workspace", "Your projects are listed under Projects.",
           "Northwind"),
  };
}

struct Shooter : ScreenshotFixture {
  // Read by the server's threads.
  std::mutex mutex;
  std::vector<Json> inbox;
  // Sent as given and not counted from inbox, so a badge of 150 can be shown over six records.
  qint64 unread = 0;
  // With a value other than 200 the list route answers with that status alone, without records.
  int listStatus = 200;
  // Replaces the records and the count under one lock, so a request being answered at that moment
  // sees either both old values or both new ones.
  void set(std::vector<Json> records, qint64 count) {
    std::lock_guard lock(mutex);
    inbox = std::move(records);
    unread = count;
  }
  // Changes only the status. The records stay, so failing(false) brings the same list back.
  void failing(bool fail) {
    std::lock_guard lock(mutex);
    listStatus = fail ? 503 : 200;
  }

  // Registers the answers once for all windows of this fixture, since the server outlives each
  // close(). The list handler reads the members at the time of the request, so later calls of
  // set() and failing() take effect without registering it again.
  void routes() {
    server.on("GET", "/api/v1/notifications", [this](const Request& r) {
      std::lock_guard lock(mutex);
      if (listStatus != 200) return Reply{listStatus};
      // A request without an offset starts at record 0.
      const std::size_t offset = std::stoul(r.params.count("offset") ? r.params.find("offset")->second : "0");
      Json page = Json::array();
      // A page holds at most 50 records. With 60 in the inbox, offset 0 gives records 0 to 49,
      // offset 50 gives the remaining ten, and an offset at or past the end gives an empty array.
      for (std::size_t i = offset; i < inbox.size() && i < offset + 50; ++i) page.push_back(inbox[i]);
      return Reply{200, Json{{"notifications", page}, {"unread", unread}}};
    });
    // The same text for whichever notification is opened.
    server.on(
        "GET", "/api/v1/notifications/*",
        Reply{200,
              Json{{"body",
                    "What happened\nThe search index ran out of disk space at 08:12 and stopped answering.\n\n"
                    "What we do\nWe are moving the index to a larger volume; searches will work again within the hour. "
                    "Orders, exports and the rest of the portal are not affected.\n\nNext update at 10:00."}}});
    // Reads are not answered in the shots: the rows keep their state while they are taken.
    server.on("POST", "/api/v1/notifications/*", Reply::neverAnswer());
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
  }
  // Opens a new window and signs in through the demo route. The restore that start() sets off has
  // to end before Continue is pressed, and the organisation text has to be set first because
  // pressContinue() passes on the fields as they stand. The results of the waits are not looked
  // at: after five seconds the run goes on, so later steps test for null themselves.
  void signIn(int width, int height = 800) {
    Json staff = user("s1", "orvane.lumetra", "user", "host");
    staff["displayName"] = "Morgan Ellery";
    staff["organisationName"] = "Orvane Lumetra";
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(staff)});
    start(width, height);
    waitFor([&] { return !session().restoring(); });
    ws().organisationController()->setText("demo");
    pressContinue();
    waitFor([&] { return session().currentUser() != nullptr; });
  }
  NotificationBell* bell() { return find<NotificationBell>("notificationBell"); }
  NotificationsInbox* bellInbox() { return bell() ? bell()->inbox() : nullptr; }
  // Waits for the inbox to finish its first load before opening, so the shot shows records and not
  // a load in progress. Gives null without a bell, and possibly when the panel does not appear in
  // time.
  NotificationPanel* openPanel() {
    NotificationBell* b = bell();
    if (!b) return nullptr;
    waitFor([&] { return b->inbox()->primed() && !b->inbox()->loading(); });
    b->open();
    waitFor([&] { return b->panel() && b->panel()->isVisible(); });
    return b->panel();
  }
  // Can be called even when openPanel() gave null: without a bell nothing is rejected and the wait
  // ends at once.
  void closePanel() {
    if (NotificationBell* b = bell(); b && b->panel()) b->panel()->reject();
    waitFor([&] { return !bellInbox() || !bellInbox()->panelOpen(); });
  }

  // Each part sets the records, signs in, takes its shots and closes the window. The records come
  // before signIn() because the inbox is loaded from the server once the user is signed in.
  void shots() {
    routes();
    // The bell in the header with its badge, compact and wide.
    for (int width : {599, 1280}) {
      // Counts of none, one digit, two digits and three digits, each in both widths, make eight
      // shots per theme. The file name carries count, width and theme, as in
      // bell-150-599-dark.png.
      for (qint64 count : {0, 7, 99, 150}) {
        set(mixed(), count);
        signIn(width);
        // The count arrives with the first load, so a grab before that could miss the badge.
        waitFor([&] { return bellInbox() && bellInbox()->primed(); });
        save(frame()->header(), QStringLiteral("bell-%1-%2").arg(count).arg(width));
        close();
      }
    }

    set({}, 0);
    signIn(1280);
    if (NotificationPanel* panel = openPanel()) save(panel, "panel-empty");
    closePanel();
    close();

    set(mixed(), 3);
    signIn(1280);
    if (NotificationPanel* panel = openPanel()) {
      save(panel, "panel-rows");
      // The keyboard on the second row shows its focus ring.
      panel->activateWindow();
      (void)QTest::qWaitForWindowActive(panel);
      panel->list()->setCurrentIndex(1);
      save(panel, "panel-rows-focus");
      // A failed refresh and the status of delivery sit above the list.
      failing(true);
      // This load meets the 503 set just above. Both waits have to end before the grab, as the
      // error and the delivery status arrive separately.
      bellInbox()->load();
      waitFor([&] { return !bellInbox()->error().isEmpty(); });
      bellInbox()->enable();
      waitFor([&] { return !bellInbox()->deliveryStatus().isEmpty(); });
      save(panel, "panel-error");
      failing(false);
      // The full notification of the first row.
      QTest::mouseClick(panel->list()->rowFor("n1"), Qt::LeftButton);
      QDialog* detail = nullptr;
      // The lambda assigns detail on each poll, so after the wait it holds the last result, which
      // is null when no detail was found.
      waitFor([&] {
        return (detail = qobject_cast<QDialog*>(app().findChild<NotificationDetail*>())) && detail->isVisible();
      });
      if (detail) {
        save(detail, "detail");
        detail->reject();
      }
    }
    closePanel();
    close();

    // A narrow window: the panel keeps inside it.
    set(mixed(), 3);
    signIn(599);
    if (NotificationPanel* panel = openPanel()) save(panel, "panel-rows-599");
    closePanel();
    close();

    // Fifty records: the list ends with "Load older notifications".
    std::vector<Json> many;
    // Records n100 to n159. Only i = 0 to 4 are unread, which matches the count of 5 passed to
    // set(). Sixty is more than one page, so ten older records remain to be loaded.
    for (int i = 0; i < 60; ++i)
      many.push_back(note(100 + i, i % 3 == 0 ? "warning" : "neutral", i > 4, i % 4 == 0, "Nightly export finished",
                          "All exports of the night are ready to download.", "Dock App"));
    set(many, 5);
    signIn(1280);
    if (NotificationPanel* panel = openPanel()) {
      // The end of the list is below the visible part, so the bar goes to its maximum before the
      // grab.
      auto* bar = panel->list()->verticalScrollBar();
      bar->setValue(bar->maximum());
      save(panel, "panel-load-older");
    }
    closePanel();
    close();

    composer();
  }

  // Takes one composer through its states in order: empty, refused, filled in, confirmed, failed
  // and ready to retry, then refused because the recipients changed. Each step builds on the one
  // before, so the order matters.
  void composer() {
    signIn(1280, 900);
    Json people = Json::array();
    const char* names[] = {"Ada Lovelace", "Grace Hopper",    "Linus Pauling",  "Katherine Johnson", "Alan Turing",
                           "Hedy Lamarr",  "Edsger Dijkstra", "Barbara Liskov", "Donald Knuth",      "Frances Allen"};
    // Forty people from ten names. From i = 10 on a number is added: i = 10 gives the first name
    // with 2 behind it, and i = 39 the last name with 4. Ids and email addresses come from i and
    // stay distinct.
    for (int i = 0; i < 40; ++i) {
      const std::string name = std::string(names[i % 10]) + (i >= 10 ? " " + std::to_string(i / 10 + 1) : "");
      people.push_back(Json{{"id", "u" + std::to_string(i)},
                            {"name", name},
                            {"email", "person" + std::to_string(i) + "@northwind.example"},
                            {"organisation", i % 4 == 0 ? "Orvane Lumetra" : "Northwind Logistics"}});
    }
    server.on("POST", "/api/v1/notifications/preview",
              Reply{200, Json{{"recipients", people}, {"targetName", "Harbour Portal"}}});
    // The first send is to fail, which leads to the retry state.
    server.on("POST", "/api/v1/notifications/send", Reply{500});
    auto* c = new NotificationComposer(session().api(), "project", "p1", "Harbour Portal", &app());
    c->open();
    waitFor([&] { return c->isVisible(); });
    save(c, "composer-empty");
    // Pressed before any field is filled in, so that the shot shows how the form answers.
    c->sendButton()->click();
    save(c, "composer-invalid");
    c->typeField()->setCurrentIndex(1);
    c->titleField()->setText("Maintenance tonight");
    c->messageField()->setPlainText("The portal will be unavailable from 22:00 to 23:00.");
    c->bodyField()->setPlainText(
        "We move the portal to new servers. Exports started before 22:00 finish; "
        "anything started later waits until 23:00.");
    save(c, "composer-filled");
    c->sendButton()->click();
    QDialog* question = nullptr;
    waitFor([&] { return (question = app().findChild<RecipientConfirmation*>()) && question->isVisible(); });
    if (question) {
      save(question, "confirmation-many");
      // Accepting lets the send go out, and it meets the 500 registered above.
      if (auto* accept = question->findChild<QPushButton*>("confirmationAccept")) accept->click();
    }
    // The two waits tell the answers apart: after the 500 pending() still holds a value, after the
    // 409 it holds none. Waiting on busy() alone could pass before the request has begun.
    waitFor([&] { return !c->busy() && c->pending().has_value(); });
    save(c, "composer-retry");
    // Relies on a later registration for the same path taking over from the earlier one.
    server.on("POST", "/api/v1/notifications/send", Reply{409});
    // Clicked while pending() still holds a value; no confirmation is answered this time.
    c->sendButton()->click();
    waitFor([&] { return !c->busy() && !c->pending().has_value(); });
    save(c, "composer-recipients-changed");
    c->reject();
    close();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Set before runScreenshots() creates the application, so that local times equal the UTC times
  // in the records on whatever machine this runs.
  qputenv("TZ", "UTC");
  return runScreenshots<Shooter>(argc, argv, "notifications_screenshots", [](Shooter& s) { s.shots(); });
}
