// The Projects tab, the project page with its releases and the service status editor, against
// the in-process server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <atomic>

#include "dashboard_recent_activity_page.h"
#include "fixtures/logo_fixtures.h"
#include "gestures.h"
#include "home_dashboard_page.h"
#include "home_dashboard_service_status.h"
#include "logo_colour_tile.h"
#include "main.h"
#include "main_keys.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "projects_list_page.h"
#include "projects_project_page.h"
#include "projects_release_progress.h"
#include "projects_service_status_editor.h"
#include "refresh_area.h"
#include "refresh_confirm.h"
#include "refresh_notify_button.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// Users are plain records. The organisation, type and role are passed separately so that a test
// can vary one of them while the id and display name stay the same.
Json person(const char* organisation, const char* type, const char* role) {
  return Json{
      {"id", "u1"}, {"displayName", "Ada"}, {"role", role}, {"organisation", organisation}, {"organisationType", type}};
}
// The three differ in the two things that decide who sees what: the first is both host and
// administrator, and each of the others lacks exactly one of these.
const Json hostAdmin = person("orvane.lumetra", "host", "administrator");
const Json hostUser = person("orvane.lumetra", "host", "user");
const Json clientAdmin = person("northwind", "client", "administrator");

// The two rights are Json rather than bool so that a test can leave a key out or give it a value
// of the wrong type, such as the text "true" or the number 1.
Json project(const char* id, const char* name, Json canEdit = nullptr, Json canSetStatus = nullptr) {
  Json p = {{"id", id},
            {"name", name},
            {"clientCode", "northwind"},
            {"clientName", "Northwind"},
            {"jiraSoftwareKey", "HP"},
            {"jiraServiceDeskKey", "HPSD"},
            {"serviceStatus", "Degraded"},
            {"serviceStatusMessage", "Slow search"}};
  // A null argument leaves the key out of the record altogether, which is not the same as sending
  // it with the value null.
  if (!canEdit.is_null()) p["canEdit"] = canEdit;
  if (!canSetStatus.is_null()) p["canSetServiceStatus"] = canSetStatus;
  return p;
}

// The day and month of the date differ, so a swapped order would show up in the formatted text,
// and inProgress has a fraction so that its conversion to a whole count can be checked.
Json releaseRecord(const char* name, bool released, const char* description = "") {
  return Json{{"name", name},         {"description", description}, {"releaseDate", "2025-03-07"},
              {"released", released}, {"totalIssues", 8},           {"done", 2},
              {"inProgress", 1.5}};
}

// Owns the server, the API client and the navigator for one test. Pages are built through show(),
// and the answers they need should be registered before that call because a page may ask for its
// data as soon as it is up.
class PagesTest : public ::testing::Test {
 protected:
  PagesTest() { applyTheme(orvaneTheme(Brightness::light)); }
  ~PagesTest() override {
    // Hand over what is still queued (a closed page's result) before the navigator goes.
    QTest::qWait(0);
    // The order of teardown matters: the pages hold a reference to the client, so they go first,
    // then the client closes while the server is still there to talk to. Each qWait(0) runs queued
    // events, and the second one picks up what the first has queued.
    navigator.reset();
    api.close();
    QTest::qWait(0);
    QTest::qWait(0);
    server.stop();
  }

  // Puts a page built from the client and the given arguments at the root of a fresh navigator.
  // Assigning the new navigator destroys the previous one, so a reference returned by an earlier
  // call must not be used after the next call.
  template <typename Page, typename... Args>
  Page& show(Args&&... args) {
    navigator = std::make_unique<Navigator>();
    auto* page = new Page(api, std::forward<Args>(args)...);
    navigator->setRoot(page);
    // The wide size gives the desktop layout; the test of pulling narrows the window itself after
    // this call.
    navigator->resize(1280, 900);
    navigator->show();
    return *page;
  }
  void projectList(std::vector<Json> list) {
    // Starting from an explicit array makes an empty list go out as [] instead of null, so it is
    // an answer with no projects and not a malformed one.
    Json array = Json::array();
    for (const Json& p : list) array.push_back(p);
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", array}}});
  }
  // The answer ignores the query, so released entries come back even when includeReleased=false
  // was sent. A test can therefore see whether the page filters them itself.
  void releases(std::vector<Json> list, const char* id = "p1") {
    Json array = Json::array();
    for (const Json& r : list) array.push_back(r);
    server.on("GET", std::string("/api/v1/jira/projects/") + id + "/releases", Reply{200, Json{{"releases", array}}});
  }
  QWidget* top() const { return navigator->currentWidget(); }
  // A failed ASSERT returns from this helper only, not from the test that called it, so the test
  // goes on after the failure is recorded.
  void click(QWidget* root, const char* name) {
    QAbstractButton* button = shownChild<QAbstractButton>(root, name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Looks at visible dialogs only, so one that has closed but is not yet deleted counts as gone.
  // That lets the same call be used to wait for opening and for closing.
  ServiceStatusEditor* editor() const {
    for (auto* dialog : navigator->findChildren<ServiceStatusEditor*>())
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }

  // The client is initialised from the server's address and options, so the server must be
  // declared before it. Members are destroyed in reverse order, which also keeps the server alive
  // longer than the client.
  TestServer server;
  Api api{server.baseUrl(), server.apiOptions()};
  std::unique_ptr<Navigator> navigator;
};

TEST_F(PagesTest, ProjectsListCardsAndTheAddButtonOnlyForHostAdministrators) {
  // Both projects may be edited by whoever loads them, yet the Add button is expected for one user
  // only: it follows the user's type and role, not the flags of the listed projects.
  projectList({project("p1", "Harbour Portal", true, true), project("p2", "Dock App", true)});
  struct Case {
    Json user;
    bool add;
  };
  for (const Case& c : {Case{hostAdmin, true}, Case{hostUser, false}, Case{clientAdmin, false}}) {
    SCOPED_TRACE(c.user.dump());
    auto& page = show<ProjectsPage>(std::make_shared<Json>(c.user));
    // The value is absent until a list has arrived, so an empty list can be told from one that is
    // still loading.
    WAIT_FOR(page.projects().has_value());
    EXPECT_EQ(shownChildren(&page, "addProjectButton").size(), c.add ? 1u : 0u);
    EXPECT_EQ(shownChildren(&page, "refreshButton").size(), 1u);
    auto cards = shownChildren(&page, "projectCard");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(texts(cards[0], "projectName"), std::vector<QString>{"Harbour Portal"});
    EXPECT_EQ(shownChildren<OrganisationLogo>(cards[1], "organisationLogo").size(), 1u);
  }
}

TEST_F(PagesTest, ProjectsListEmptyFailedAndRetried) {
  projectList({});
  auto& page = show<ProjectsPage>(std::make_shared<Json>(clientAdmin));
  WAIT_FOR(page.projects().has_value());
  EXPECT_EQ(texts(&page, "projectsEmpty"), std::vector<QString>{"No projects available."});
  // One failure is a refused request and the other a successful one whose "projects" is text
  // instead of an array. Both have to end in the same sentence with no cards left over from
  // before.
  for (Reply failure : {Reply{403}, Reply{200, Json{{"projects", "none"}}}}) {
    server.on("GET", "/api/v1/projects", failure);
    click(&page, "refreshButton");
    WAIT_FOR(!page.errorText().isEmpty());
    EXPECT_EQ(texts(&page, "projectsError"),
              std::vector<QString>{"Could not load projects. Check your connection and permissions."});
    EXPECT_TRUE(shownChildren(&page, "projectCard").empty());
  }
  projectList({project("p1", "Harbour Portal")});
  click(&page, "projectsRetry");
  WAIT_FOR(page.projects().has_value());
  EXPECT_EQ(shownChildren(&page, "projectCard").size(), 1u);
}

TEST_F(PagesTest, OpeningAProjectAndClosingItReloadsTheList) {
  projectList({project("p1", "Harbour Portal")});
  releases({});
  auto& page = show<ProjectsPage>(std::make_shared<Json>(hostAdmin));
  // The click below takes card 0 with at(), which throws on an empty list, so the wait covers the
  // drawn cards as well as the data.
  WAIT_FOR(page.projects().has_value() && !shownChildren(&page, "projectCard").empty());
  // Holding the shared pointer keeps this record alive when the list is reloaded. The later
  // comparison is of addresses: the project page must work on the list's own record, not on an
  // equal copy.
  const SharedJson record = page.projects()->front();
  QTest::mouseClick(shownChildren(&page, "projectCard").at(0), Qt::LeftButton);
  WAIT_FOR(navigator->depth() == 1);
  auto* projectPage = qobject_cast<ProjectPage*>(top());
  ASSERT_NE(projectPage, nullptr);
  EXPECT_EQ(projectPage->project().get(), record.get());
  click(projectPage, "backButton");
  // Two requests are the first load and the reload after closing; the editor's round further down
  // makes it three.
  WAIT_FOR(navigator->depth() == 0 && server.requests("GET", "/api/v1/projects").size() == 2);

  // "Add project" opens the editor; closing it reloads as well.
  click(&page, "addProjectButton");
  WAIT_FOR(navigator->depth() == 1);
  EXPECT_EQ(top()->objectName(), "projectEditor");
  // A new project has no id. An unset property also turns into an empty text, so this check
  // accepts either form.
  EXPECT_EQ(top()->property("projectId").toString(), "");
  click(top(), "backButton");
  WAIT_FOR(navigator->depth() == 0 && server.requests("GET", "/api/v1/projects").size() == 3);
}

TEST_F(PagesTest, TitleBarActionsFollowFlagsAndRole) {
  struct Case {
    const char* name;
    Json user;
    Json project;
    // Must be listed in the order in which the loop below probes the names, because the two
    // vectors are compared element by element.
    std::vector<const char*> shown;
  };
  // The third row shows that only real booleans grant a right, and that being a host administrator
  // does not stand in for them. The last row shows the reverse: a client with both flags gets both
  // buttons but still no notify button.
  const std::vector<Case> cases = {
      {"client without rights", clientAdmin, project("p1", "P"), {"refreshButton"}},
      {"host user without rights", hostUser, project("p1", "P"), {"notifyButton", "refreshButton"}},
      {"flags as text are not set", hostAdmin, project("p1", "P", "true", 1), {"notifyButton", "refreshButton"}},
      {"both rights",
       clientAdmin,
       project("p1", "P", true, true),
       {"refreshButton", "updateStatusButton", "editProjectButton"}},
  };
  releases({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& page = show<ProjectPage>(std::make_shared<Json>(c.user), std::make_shared<Json>(c.project));
    WAIT_FOR(page.releases().has_value());
    std::vector<const char*> got;
    for (const char* name : {"notifyButton", "refreshButton", "updateStatusButton", "editProjectButton"})
      if (shownChild(&page, name)) got.push_back(name);
    // Comparing vectors of const char* would compare addresses, so both sides are turned into
    // strings first.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()),
              std::vector<std::string>(c.shown.begin(), c.shown.end()));
    EXPECT_EQ(texts(&page, "pageTitle"), std::vector<QString>{"P"});
    if (auto* notify = shownChild<NotifyButton>(&page, "notifyButton")) {
      EXPECT_EQ(notify->targetType(), "project");
      EXPECT_EQ(notify->targetId(), "p1");
      EXPECT_EQ(notify->targetName(), "P");
    }
  }
}

TEST_F(PagesTest, ReleasesWithAndWithoutReleasedOnes) {
  // One released entry and two open ones, of which only 2.0 has a description, so the same list
  // serves for the filter and for the missing description line.
  releases({releaseRecord("1.0", true, "First"), releaseRecord("1.1", false), releaseRecord("2.0", false, "Big one")});
  auto& page = show<ProjectPage>(std::make_shared<Json>(clientAdmin), std::make_shared<Json>(project("p1", "P")));
  WAIT_FOR(page.releases().has_value());
  EXPECT_EQ(texts(&page, "projectKeyLine"), std::vector<QString>{"Northwind · HP"});
  // Off: the server's released ones are left out here as well.
  EXPECT_EQ(texts(&page, "releaseName"), (std::vector<QString>{"1.1", "2.0"}));
  EXPECT_EQ(texts(&page, "releaseDate"),
            (std::vector<QString>{"Expected release: 07/03/2025", "Expected release: 07/03/2025"}));
  auto cards = shownChildren(&page, "releaseCard");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_TRUE(texts(cards[0], "releaseDescription").empty());
  EXPECT_EQ(texts(cards[1], "releaseDescription"), std::vector<QString>{"Big one"});
  // The record says 1.5 and the count is 1, so the fraction is dropped; rounding to the nearest
  // number would give 2.
  EXPECT_EQ(shownChildren<ReleaseProgress>(cards[0], "releaseProgress").at(0)->counts().inProgress, 1);
  auto requests = server.requests("GET", "/api/v1/jira/projects/p1/releases");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, "includeReleased=false");

  click(&page, "showReleasedChip");
  // A value was already there before the click, so it could not show by itself that a new load has
  // begun. The request count does.
  WAIT_FOR(server.requests("GET", "/api/v1/jira/projects/p1/releases").size() == 2 && page.releases().has_value());
  EXPECT_TRUE(page.showReleased());
  EXPECT_EQ(server.requests("GET", "/api/v1/jira/projects/p1/releases")[1].query, "includeReleased=true");
  EXPECT_EQ(texts(&page, "releaseName"), (std::vector<QString>{"1.0", "1.1", "2.0"}));

  // The chip is still on here, so an empty list gets the general sentence. Below, the chip is
  // turned off and the two entries sent are both released, so nothing is left to show and the
  // sentence speaks of unreleased ones.
  releases({});
  click(&page, "refreshButton");
  WAIT_FOR(server.requests("GET", "/api/v1/jira/projects/p1/releases").size() == 3 && page.releases().has_value());
  EXPECT_EQ(texts(&page, "releasesEmpty"), std::vector<QString>{"No releases available."});
  releases({releaseRecord("1.0", true), releaseRecord("0.9", true)});
  click(&page, "showReleasedChip");
  WAIT_FOR(server.requests("GET", "/api/v1/jira/projects/p1/releases").size() == 4 && page.releases().has_value());
  EXPECT_EQ(texts(&page, "releasesEmpty"), std::vector<QString>{"No unreleased releases available."});
}

TEST_F(PagesTest, OnlyTheNewestReleasesLoadCountsAndFailuresOfferRetry) {
  // The handler runs outside the test's thread, which is why the counter is atomic, and it shares
  // ownership of gate and counter because the server outlives the locals of this test.
  auto gate = server.gate();
  auto calls = std::make_shared<std::atomic<int>>(0);
  server.on("GET", "/api/v1/jira/projects/p1/releases", [gate, calls](const Request& r) {
    // The first request is held until the gate opens, so its "stale" answer arrives after the
    // second request has already failed. Later requests are answered by their query alone.
    if (++*calls == 1) {
      gate->wait();
      return Reply{200, Json{{"releases", Json::array({releaseRecord("stale", false)})}}};
    }
    if (r.query == "includeReleased=true") return Reply{500};
    return Reply{200, Json{{"releases", Json::array({releaseRecord("fresh", false)})}}};
  });
  auto& page = show<ProjectPage>(std::make_shared<Json>(clientAdmin), std::make_shared<Json>(project("p1", "P")));
  // The first request must have reached the handler before the chip is clicked; otherwise the
  // chip's request could be counted as number one and be the one held back.
  ASSERT_TRUE(server.waitForRequests(1));
  click(&page, "showReleasedChip");
  WAIT_FOR(!page.errorText().isEmpty());
  EXPECT_EQ(texts(&page, "releasesError"), std::vector<QString>{"Could not load releases from Jira."});
  // The header and the chip stay usable.
  EXPECT_TRUE(shownChild(&page, "showReleasedChip")->isEnabled());
  gate->open();
  // With no reply object left under the client, the late answer has been received and dealt with.
  // Without this wait the checks below could pass simply because it had not come yet.
  WAIT_FOR(api.findChildren<QNetworkReply*>().isEmpty());
  EXPECT_EQ(texts(&page, "releasesError"), std::vector<QString>{"Could not load releases from Jira."});
  EXPECT_TRUE(texts(&page, "releaseName").empty());

  // Turns the chip off again, so this third request gets "fresh". Turning it on sends the fourth,
  // which fails, and the retry is the fifth.
  click(&page, "showReleasedChip");
  WAIT_FOR(page.releases().has_value());
  EXPECT_EQ(texts(&page, "releaseName"), std::vector<QString>{"fresh"});
  page.setShowReleased(true);
  WAIT_FOR(!page.errorText().isEmpty());
  click(&page, "releasesRetry");
  WAIT_FOR(*calls == 5 && !page.errorText().isEmpty());
}

TEST_F(PagesTest, SavedStatusGoesIntoTheVeryRecordCancelLeavesItAlone) {
  releases({});
  server.on("POST", "/api/v1/projects/p1/service-status", Reply::empty(204));
  // Only the right to set the status is given, and the test keeps its own pointer to the record so
  // that it can see what the page writes into it.
  auto record = std::make_shared<Json>(project("p1", "Harbour Portal", nullptr, true));
  auto& page = show<ProjectPage>(std::make_shared<Json>(clientAdmin), record);
  WAIT_FOR(page.releases().has_value());

  click(&page, "updateStatusButton");
  WAIT_FOR(editor());
  EXPECT_EQ(editor()->status(), "Degraded");
  EXPECT_EQ(editor()->message(), "Slow search");
  click(editor(), "statusCancel");
  WAIT_FOR(!editor());
  EXPECT_EQ((*record)["serviceStatus"], Json("Degraded"));
  EXPECT_TRUE(server.requests("POST", "/api/v1/projects/p1/service-status").empty());

  // Escape is no answer either.
  click(&page, "updateStatusButton");
  WAIT_FOR(editor());
  QTest::keyClick(editor(), Qt::Key_Escape);
  WAIT_FOR(!editor());
  EXPECT_EQ((*record)["serviceStatusMessage"], Json("Slow search"));

  click(&page, "updateStatusButton");
  WAIT_FOR(editor());
  editor()->findChild<QComboBox*>("statusChoice")->setCurrentText("Outage");
  // Clearing the text must be saved as an empty message. If an empty text were taken as
  // "unchanged", the old "Slow search" would stay in the record.
  editor()->findChild<QPlainTextEdit*>("statusMessage")->clear();
  click(editor(), "statusSave");
  // Waits for the record instead of the dialog, because the record is what the list and the
  // dashboard card draw from.
  WAIT_FOR((*record)["serviceStatus"] == Json("Outage"));
  EXPECT_FALSE(editor());
  EXPECT_EQ((*record)["serviceStatusMessage"], Json(""));
  auto posts = server.requests("POST", "/api/v1/projects/p1/service-status");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].json(), (Json{{"status", "Outage"}, {"message", ""}}));
  // Nothing reloaded.
  EXPECT_EQ(server.requests("GET", "/api/v1/jira/projects/p1/releases").size(), 1u);
  // The dashboard's status card drawn from that record shows no message line.
  ServiceStatusCard card(*record);
  EXPECT_TRUE(card.findChildren<QLabel*>("statusMessage").empty());
}

TEST_F(PagesTest, EditingOpensTheEditorAndClosingItReloadsNothing) {
  releases({});
  auto record = std::make_shared<Json>(project("p1", "Harbour Portal", true));
  auto& page = show<ProjectPage>(std::make_shared<Json>(hostAdmin), record);
  WAIT_FOR(page.releases().has_value());
  click(&page, "editProjectButton");
  WAIT_FOR(navigator->depth() == 1);
  EXPECT_EQ(top()->objectName(), "projectEditor");
  EXPECT_EQ(top()->property("projectId").toString(), "p1");
  click(top(), "backButton");
  WAIT_FOR(navigator->depth() == 0);
  // The page under the editor is the same object as before, not one built anew.
  EXPECT_EQ(top(), &page);
  EXPECT_EQ(server.requests("GET", "/api/v1/jira/projects/p1/releases").size(), 1u);
}

// Opens the editor directly over a bare window, without a project page or navigator, so its own
// behaviour and its result can be checked.
class StatusEditorTest : public PagesTest {
 protected:
  // The dialog is a child of the host and is deleted with it. A second call replaces the host, so
  // the editor from the first call must not be touched afterwards.
  ServiceStatusEditor& open(Json record) {
    host = std::make_unique<QWidget>();
    host->resize(800, 700);
    host->show();
    dialog = new ServiceStatusEditor(api, std::make_shared<Json>(record), host.get());
    showDialog(dialog);
    return *dialog;
  }
  // This and button() search the current dialog, so open() has to come first; the pointer is null
  // until then.
  QPlainTextEdit* field() const { return dialog->findChild<QPlainTextEdit*>("statusMessage"); }
  QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(name); }
  std::unique_ptr<QWidget> host;
  ServiceStatusEditor* dialog = nullptr;
};

TEST_F(StatusEditorTest, StartsFromTheRecordAndSendsTrimmedText) {
  // The record has no status and no message, so the editor has to fall back to "Healthy" and an
  // empty text.
  auto& editor = open(Json{{"id", "p1"}, {"name", "Harbour Portal"}});
  EXPECT_EQ(editor.windowTitle(), "Update service status");
  EXPECT_EQ(editor.status(), "Healthy");
  EXPECT_EQ(editor.message(), "");
  auto* choice = editor.findChild<QComboBox*>("statusChoice");
  EXPECT_EQ(choice->count(), 3);
  EXPECT_EQ(choice->itemText(0), "Healthy");
  EXPECT_EQ(choice->itemText(2), "Outage");

  // Holding the answer back keeps the dialog in its saving state for as long as the checks need;
  // an immediate 204 could close it before they run.
  auto gate = server.gate();
  server.on("POST", "/api/v1/projects/p1/service-status", [gate](const Request&) {
    gate->wait();
    return Reply::empty(204);
  });
  field()->setFocus();
  QTest::keyClicks(field(), "   ");
  QTest::keyClick(field(), Qt::Key_Return);
  QTest::keyClicks(field(), "  ");
  EXPECT_EQ(editor.message(), "   \n  ");  // Enter is a line break, not Save
  QTest::mouseClick(button("statusSave"), Qt::LeftButton);
  WAIT_FOR(editor.saving());
  EXPECT_EQ(button("statusSave")->text(), "Saving…");
  EXPECT_FALSE(button("statusSave")->isEnabled());
  EXPECT_FALSE(button("statusCancel")->isEnabled());
  EXPECT_FALSE(choice->isEnabled());
  EXPECT_FALSE(field()->isEnabled());
  // While the status is on its way the dialog does not go.
  editor.reject();
  EXPECT_TRUE(editor.isVisible());
  gate->open();
  WAIT_FOR(!editor.isVisible());
  // An ASSERT, because the next line dereferences the result.
  ASSERT_TRUE(editor.result());
  EXPECT_EQ(*editor.result(), (Json{{"serviceStatus", "Healthy"}, {"serviceStatusMessage", ""}}));
  // message() returned the raw spaces and line break, but both the request and the result carry
  // the trimmed text, which here is empty.
  EXPECT_EQ(server.requests()[0].json(), (Json{{"status", "Healthy"}, {"message", ""}}));
}

TEST_F(StatusEditorTest, AFailedSaveKeepsTheValuesForAnotherTry) {
  server.on("POST", "/api/v1/projects/p1/service-status", Reply{403});
  auto& editor = open(Json{{"id", "p1"}, {"name", "P"}, {"serviceStatus", "Degraded"}, {"serviceStatusMessage", "x"}});
  // Qt reports a focus widget only while one of the application's windows is active, so the focus
  // checks need this wait.
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  // The form's first control has the focus; its scroll area takes no tab stop of its own.
  EXPECT_EQ(QApplication::focusWidget(), editor.findChild<QComboBox*>("statusChoice"));
  EXPECT_EQ(editor.findChild<QScrollArea*>()->focusPolicy(), Qt::NoFocus);
  editor.findChild<QComboBox*>("statusChoice")->setCurrentText("Outage");
  field()->setPlainText("  Database failover  ");
  // The button must hold the focus when the save starts, as disabling a focused widget takes the
  // focus away, and that loss is what the check after the failure is about.
  button("statusSave")->setFocus();
  QTest::keyClick(button("statusSave"), Qt::Key_Space);
  WAIT_FOR(!editor.errorText().isEmpty());
  // Disabled while saving, the button gets the focus back, so another Space tries again.
  EXPECT_EQ(QApplication::focusWidget(), button("statusSave"));
  auto* error = editor.findChild<QLabel*>("statusError");
  EXPECT_EQ(error->text(), "Could not update service status. Check your connection and permissions.");
  EXPECT_TRUE(editor.isVisible());
  // The sentence is in view without scrolling: the dialog fits itself to what it shows.
  auto* scroll = editor.findChild<QScrollArea*>();
  // Gives the layout one turn of the event loop to settle after the error label has appeared.
  QTest::qWait(0);
  // A maximum of 0 means the content fits and there is nothing to scroll.
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  // The label's rectangle is moved into the viewport's coordinates, since its own geometry is
  // relative to its parent.
  const QRect inViewport(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport))
      << inViewport.y() << " of " << scroll->viewport()->height();
  EXPECT_TRUE(button("statusSave")->isEnabled());
  EXPECT_EQ(button("statusSave")->text(), "Save status");
  EXPECT_TRUE(field()->isEnabled());
  EXPECT_EQ(editor.status(), "Outage");
  QTest::mouseClick(button("statusSave"), Qt::LeftButton);
  // The dialog stays open after a refusal, so the wait is for the second request and for the end
  // of saving. The two bodies must be equal: a failed try changes nothing in the values.
  WAIT_FOR(server.requests().size() == 2 && !editor.saving());
  EXPECT_EQ(server.requests()[0].json(), server.requests()[1].json());
  EXPECT_EQ(server.requests()[1].json(), (Json{{"status", "Outage"}, {"message", "Database failover"}}));
  EXPECT_FALSE(editor.result());
}

TEST_F(StatusEditorTest, EnterSavesFromTheChoiceAndPressesAFocusedCancel) {
  installKeyRules();
  server.on("POST", "/api/v1/projects/p1/service-status", Reply::empty(204));
  // Cancel comes first because requests add up on the one server: it must leave the count at 0,
  // and the save then brings it to 1. In the other order the Cancel round would already find one.
  for (const bool onCancel : {true, false}) {
    SCOPED_TRACE(onCancel ? "on Cancel" : "on the choice");
    auto& editor = open(Json{{"id", "p1"}, {"name", "P"}});
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    // The two branches have different pointer types, so one is cast to the common base to give the
    // expression a single type.
    QWidget* focused =
        onCancel ? static_cast<QWidget*>(button("statusCancel")) : editor.findChild<QComboBox*>("statusChoice");
    focused->setFocus();
    WAIT_FOR(focused->hasFocus());
    QTest::keyClick(focused, Qt::Key_Return);
    WAIT_FOR(!editor.isVisible());
    EXPECT_EQ(editor.result().has_value(), !onCancel);
    EXPECT_EQ(server.requests().size(), onCancel ? 0u : 1u);
  }
}

// The notice outlives the dialog: it is the window's, at its bottom, where the dialog was.
TEST_F(StatusEditorTest, ASaveShowsItsNoticeInTheWindowUnderTheDialog) {
  server.on("POST", "/api/v1/projects/p1/service-status", Reply::empty(204));
  auto& editor = open(Json{{"id", "p1"}, {"name", "P"}});
  // Resized after the dialog has opened, so the notice has to be placed by the window's size at
  // the time of saving. With a height of 600 its top must lie below 300.
  host->resize(1280, 600);
  QTest::mouseClick(button("statusSave"), Qt::LeftButton);
  WAIT_FOR(!editor.isVisible());
  auto* notice = host->findChild<QLabel*>("transientNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), "Service status saved");
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(editor.findChild<QLabel*>("transientNotice"), nullptr);
  EXPECT_TRUE(host->rect().contains(notice->geometry()));
  EXPECT_GT(notice->geometry().top(), host->height() / 2);
}

TEST_F(StatusEditorTest, MessageStopsAtTwoThousandCharactersAndGrowsToSixLines) {
  auto& editor = open(Json{{"id", "p1"}, {"name", "P"}});
  // The height of the empty field, taken before any typing, is the smallest one the growth is
  // measured against.
  const int threeLines = field()->height();
  field()->setFocus();
  // Five words, each followed by Return, make six lines, the last one empty. The four extra
  // Returns below make ten lines, and the height must not change any more.
  for (int i = 0; i < 5; ++i) {
    QTest::keyClicks(field(), "line");
    QTest::keyClick(field(), Qt::Key_Return);
  }
  const int sixLines = field()->height();
  EXPECT_GT(sixLines, threeLines);
  for (int i = 0; i < 4; ++i) QTest::keyClick(field(), Qt::Key_Return);
  EXPECT_EQ(field()->height(), sixLines);

  // With 1995 characters in place, five of the nine typed ones fit: "bcdef" is taken and "ghij" is
  // dropped, so the text ends with the last "a" and those five.
  field()->setPlainText(QString(1995, 'a'));
  field()->moveCursor(QTextCursor::End);
  QTest::keyClicks(field(), "bcdefghij");
  EXPECT_EQ(editor.message().size(), ServiceStatusEditor::maxMessageLength);
  EXPECT_TRUE(editor.message().endsWith("abcdef"));
  // A paste is cut to what still fits.
  field()->setPlainText(QString(1990, 'a'));
  field()->moveCursor(QTextCursor::Start);
  // With 1990 characters in place, ten of the thirty inserted ones fit. The cut falls on the
  // pasted text, not on the end of the old one, so ten "z" are followed directly by "a".
  field()->insertPlainText(QString(30, 'z'));
  EXPECT_EQ(editor.message().size(), ServiceStatusEditor::maxMessageLength);
  EXPECT_TRUE(editor.message().startsWith(QString(10, 'z') + "a")) << editor.message().left(40).toStdString();
}

TEST_F(PagesTest, PullingAnyTabPageOnAMobileLayoutReloadsIt) {
  // The reload replaces the body under the pointer while the pull's release is delivered.
  projectList({project("p1", "Harbour Portal")});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}}});
  server.on("GET", "/api/v1/jira/activity",
            Reply{200, Json{{"activity", Json::array({Json{{"projectKey", "HP"}, {"summary", "Fix"}}})}}});
  const SharedJson user = std::make_shared<Json>(Json{{"id", "u1"}, {"organisation", "northwind"}});
  struct Case {
    const char* path;
    // A function instead of a finished page, because show() destroys the navigator before it; each
    // page has to be built in its own round.
    std::function<LoadingPage*()> make;
    const char* pulled;
  };
  const std::vector<Case> cases = {
      {"/api/v1/projects", [&] { return &show<DashboardPage>(user); }, "statusProjectName"},
      {"/api/v1/jira/activity", [&] { return &show<RecentActivityPage>(user); }, "activitySummary"},
      {"/api/v1/projects", [&] { return &show<ProjectsPage>(user); }, "projectName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pulled);
    // Two of the cases ask the same path and the server keeps counting across rounds, so each
    // round measures from its own start: one request for loading and one for the pull make before
    // + 2.
    const std::size_t before = server.requests("GET", c.path).size();
    LoadingPage* page = c.make();
    navigator->resize(599, 900);
    WAIT_FOR(page->loaded() && shownChild(page, c.pulled));
    // The extra 40 takes the pull clearly past the distance at which it counts. It starts on a
    // label in the body, which is the part that gets replaced.
    pull(shownChild(page, c.pulled), RefreshArea::pullDistance + 40);
    WAIT_FOR(server.requests("GET", c.path).size() == before + 2);
    WAIT_FOR(page->loaded());
  }
}

TEST_F(PagesTest, AnIdThatIsNoPathSegmentFailsWithoutARequest) {
  // "/api/v1/jira/projects/../releases" would be sent as another path.
  server.on("GET", "*", Reply{200, Json{{"releases", Json::array()}}});
  for (const char* id : {"", ".", ".."}) {
    SCOPED_TRACE(id);
    // The page is also given no user here and must still load and show its error.
    auto& page = show<ProjectPage>(nullptr, std::make_shared<Json>(Json{{"id", id}, {"name", "P"}}));
    WAIT_FOR(!page.errorText().isEmpty());
    EXPECT_EQ(page.errorText(), "Could not load releases from Jira.");
    EXPECT_TRUE(shownChild(&page, "releasesRetry"));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PagesTest, EscapeAndAltLeftCloseTheFullPageOnTop) {
  projectList({project("p1", "Harbour Portal")});
  releases({});
  show<ProjectsPage>(nullptr);
  // Closing the project page makes the list reload, so each round waits for a card again and looks
  // it up anew through top().
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    WAIT_FOR(shownChild(top(), "projectCard"));
    QTest::mouseClick(shownChild(top(), "projectCard"), Qt::LeftButton);
    WAIT_FOR(qobject_cast<ProjectPage*>(top()));
    // Qt delivers shortcuts only to an active window.
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    // keys[0] is the first and only combination of the sequence; keyClick takes its key and its
    // modifiers as separate arguments.
    QTest::keyClick(top(), keys[0].key(), keys[0].keyboardModifiers());
    WAIT_FOR(qobject_cast<ProjectsPage*>(top()));
  }
  // On the root there is nothing to go back from.
  QTest::keyClick(top(), Qt::Key_Escape);
  EXPECT_EQ(navigator->depth(), 0);
}

}  // namespace
}  // namespace orvane::test
