// The Dashboard tab against the in-process server: status summary and cards, next-release cards,
// the card columns, the release progress bar and the load counter.
#include "home_dashboard_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <thread>

#include "fixtures/logo_fixtures.h"
#include "home_dashboard_cards_layout.h"
#include "home_dashboard_next_release_card.h"
#include "home_dashboard_next_release_grid.h"
#include "home_dashboard_service_status.h"
#include "main.h"
#include "main_accessibility.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_spinner.h"
#include "projects_project_page.h"
#include "projects_release_progress.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// A null status or message leaves its key out of the record, so a test can stand for a project
// that carries no status at all. The status is a Json rather than a string so that a wrong type,
// such as the number 7, can be sent too.
Json project(const char* id, const char* name, Json status = nullptr, const char* message = nullptr) {
  Json p = {{"id", id},
            {"name", name},
            {"clientCode", "northwind"},
            {"clientName", "Northwind"},
            {"jiraSoftwareKey", "NW"},
            {"jiraServiceDeskKey", "NWSD"}};
  if (!status.is_null()) p["serviceStatus"] = status;
  if (message) p["serviceStatusMessage"] = message;
  return p;
}

// Projects p0, p1, … all named "P".
std::vector<Json> numberedProjects(int count) {
  std::vector<Json> list;
  // The string behind c_str() is a temporary that lives until the end of this full expression,
  // which is long enough because project() copies the id into the record.
  for (int i = 0; i < count; ++i) list.push_back(project(("p" + std::to_string(i)).c_str(), "P"));
  return list;
}

// Starts from an explicit array, so an empty list is sent as [] and not as null.
Json projects(const std::vector<Json>& list) {
  Json array = Json::array();
  for (const Json& p : list) array.push_back(p);
  return Json{{"projects", array}};
}

Json clientUser() {
  return Json{{"id", "u1"},
              {"displayName", "Ada"},
              {"role", "user"},
              {"organisation", "northwind"},
              {"organisationName", "Northwind"},
              {"organisationType", "client"}};
}

// The counts are Json so that a test can leave one out by passing null, or send a fraction such as
// 2.9. The date is fixed, and the result is wrapped under "release" as the next-release answer
// expects.
Json release(const char* name, Json total, Json done, Json inProgress) {
  Json r = {{"name", name}, {"releaseDate", "2025-03-07"}};
  if (!total.is_null()) r["totalIssues"] = total;
  if (!done.is_null()) r["done"] = done;
  if (!inProgress.is_null()) r["inProgress"] = inProgress;
  return Json{{"release", r}};
}

// Runs the page against a server of its own. The members are declared in the order they depend on
// each other: the client is built from the server's address, and the page, which the navigator
// holds, uses the client. The destructor takes them down in the opposite order: pages, then
// client, then server.
class DashboardTest : public ::testing::Test {
 protected:
  // The theme is set before a widget exists, and the colour checked in the summary test depends on
  // it being the light one.
  DashboardTest() { applyTheme(orvaneTheme(Brightness::light)); }
  ~DashboardTest() override {
    navigator.reset();
    // Requests still on their way end now, and their waits resume and drop the answers.
    api.close();
    // Two turns of the event loop: what the first turn queues still gets to run in the second,
    // while the client and the server exist.
    QTest::qWait(0);
    QTest::qWait(0);
    server.stop();
  }

  // May be called several times in one test. Assigning the new navigator destroys the former one
  // with its page, so pointers taken from the old page must not be used afterwards, and the new
  // page counts its loads from 1 again.
  DashboardPage& start(int width = 1280) {
    navigator = std::make_unique<Navigator>();
    page = new DashboardPage(api, user);
    navigator->setRoot(page);
    navigator->resize(width, 900);
    navigator->show();
    return *page;
  }
  void nextRelease(const char* id, Reply reply) {
    server.on("GET", std::string("/api/v1/jira/projects/") + id + "/next-release", std::move(reply));
  }
  // True once a load has ended either way, with a list or with an error sentence. It does not tell
  // which load that was, so tests that reload check loadCounter() as well.
  bool loaded() const { return page->projects().has_value() || !page->errorText().isEmpty(); }
  std::vector<NextReleaseCard*> releaseCards() const { return shownChildren<NextReleaseCard>(page, "nextReleaseCard"); }
  // Looks just at the cards now shown, and is true when there are none, because all_of over an
  // empty range is true. Callers therefore also check that cards exist, or how many.
  bool releasesSettled() const {
    auto cards = releaseCards();
    return std::all_of(cards.begin(), cards.end(), [](NextReleaseCard* c) { return !c->loading(); });
  }

  TestServer server;
  // Must come after server, whose address and options it is built from.
  Api api{server.baseUrl(), server.apiOptions()};
  SharedJson user = std::make_shared<Json>(clientUser());
  std::unique_ptr<Navigator> navigator;
  // Not owned here: it points into the current navigator and is set anew by each start().
  DashboardPage* page = nullptr;
};

// Pins both sides of each width limit: 1000 gives three columns and 999 two, 650 gives two and 649
// one. There are never more columns than cards, so two cards at 1240 get two columns of (1240 -
// 16) / 2 = 612.
TEST(CardsLayoutTest, ColumnsAndWidthsByAvailableWidth) {
  struct Case {
    int width, cards, columns, cardWidth;
  };
  const std::vector<Case> cases = {
      {1240, 2, 2, 612}, {1000, 5, 3, 322},  {999, 5, 2, 491},   {650, 2, 2, 317},
      {649, 3, 1, 649},  {1280, 1, 1, 1280}, {1280, 0, 0, 1280},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " / " << c.cards);
    EXPECT_EQ(CardsLayout::columnsFor(c.width, c.cards), c.columns);
    // The gaps of 16 come off first and the rest is divided with rounding down: (1000 - 2 * 16) /
    // 3 = 322, and (999 - 16) / 2 = 491. With zero columns the whole width comes back, so an empty
    // grid does not divide by zero.
    EXPECT_EQ(CardsLayout::cardWidth(c.width, c.columns), c.cardWidth);
    QWidget grid;
    auto* layout = new CardsLayout(&grid);
    std::vector<QWidget*> cards;
    for (int i = 0; i < c.cards; ++i) {
      auto* card = new QWidget;
      // Each card asks for 10 more than the one before, so the cards of a row differ and the row's
      // height has to come from its tallest card.
      card->setMinimumHeight(40 + 10 * i);
      layout->addWidget(card);
      cards.push_back(card);
    }
    // The grid is never shown, so the layout is given its rectangle by hand, with the height it
    // asks for at this width.
    layout->setGeometry(QRect(0, 0, c.width, layout->heightForWidth(c.width)));
    for (int i = 0; i < c.cards; ++i) {
      const QRect g = cards[i]->geometry();
      EXPECT_EQ(g.width(), c.cardWidth) << i;
      // For example, with five cards at 1000, card 4 stands in column 1, at 1 * (322 + 16) = 338.
      // In the case without cards this loop does not run, so the remainder by zero columns is
      // never taken.
      EXPECT_EQ(g.x(), (i % c.columns) * (c.cardWidth + 16)) << i;
      // Cards of one row share its height; the next row starts 16 below.
      if (i % c.columns != 0) {
        EXPECT_EQ(g.top(), cards[i - 1]->geometry().top());
      }
      if (i >= c.columns) {
        // bottom() is the last row of pixels inside the card, hence the + 1. With five cards at
        // 1000 the first row is 60 high, from its third card, so its bottom is 59 and card 3
        // starts at 59 + 1 + 16 = 76.
        EXPECT_EQ(g.top(), cards[i - c.columns]->geometry().bottom() + 1 + 16);
      }
    }
  }
}

// The cases cover a plain release, one with no issues, one with more done than its total, and one
// with nothing done. A part with a count of zero gets no segment but keeps its legend line, and 12
// done of 10 is cut to 10.
TEST(ReleaseProgressTest, SegmentsLegendAndLabel) {
  // This test has no fixture, so it sets the theme itself.
  applyTheme(orvaneTheme(Brightness::light));
  struct Case {
    int total, done, inProgress;
    std::vector<const char*> segments;
    std::vector<QString> legend;
    const char* label;
  };
  const std::vector<Case> cases = {
      {10,
       3,
       2,
       {"release-done", "release-in-progress", "release-remaining"},
       {"3 of 10 done · 30.0%", "2 of 10 in progress · 20.0%", "5 of 10 remaining"},
       "30.0% done, 20.0% in progress, 5 of 10 remaining"},
      {0, 0, 0, {"release-remaining"}, {"No issues assigned"}, "No issues assigned"},
      {10,
       12,
       0,
       {"release-done"},
       {"10 of 10 done · 100.0%", "0 of 10 in progress · 0.0%", "0 of 10 remaining"},
       "100.0% done, 0.0% in progress, 0 of 10 remaining"},
      {4,
       0,
       1,
       {"release-in-progress", "release-remaining"},
       {"0 of 4 done · 0.0%", "1 of 4 in progress · 25.0%", "3 of 4 remaining"},
       "0.0% done, 25.0% in progress, 3 of 4 remaining"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* progress = new ReleaseProgress(c.total, c.done, c.inProgress);
    layout->addWidget(progress);
    layout->addStretch(1);
    window.resize(400, 200);
    window.show();
    QWidget* bar = progress->findChild<QWidget*>("releaseProgressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 8);
    EXPECT_EQ(bar->accessibleName(), c.label);
    // Each segment must begin where the one before it ended, and the last must end at the bar's
    // edge, so that rounding leaves neither a gap nor an overlap. At 400 wide, 3 and 2 of 10 give
    // starts of 0, 120 and 200.
    int x = 0;
    const auto segments = progress->segments();
    ASSERT_EQ(segments.size(), c.segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].name, c.segments[i]);
      EXPECT_EQ(segments[i].left, x);
      x += segments[i].width;
    }
    EXPECT_EQ(x, bar->width());
    EXPECT_EQ(texts(progress, "legendText"), c.legend);
  }
  // Widths follow the counts.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* progress = new ReleaseProgress(10, 3, 2);
  layout->addWidget(progress);
  window.resize(400, 100);
  window.show();
  // Gives -1 for a segment that is not there, which cannot be mistaken for a real width.
  const auto widthOf = [progress](const char* name) {
    for (const ReleaseProgress::Segment& segment : progress->segments())
      if (segment.name == QLatin1String(name)) return segment.width;
    return -1;
  };
  // 3 of 10 on a bar 400 wide is 120, 2 of 10 is 80, and the remaining 5 take 200.
  EXPECT_EQ(widthOf("release-done"), 120);
  EXPECT_EQ(widthOf("release-in-progress"), 80);
  EXPECT_EQ(widthOf("release-remaining"), 200);
}

// With a single project the status card stands on the page directly, with no summary to expand,
// and both kinds of card take the full width.
TEST_F(DashboardTest, OneProjectHasNoSummaryAndFullWidthCards) {
  server.on("GET", "/api/v1/projects",
            Reply{200, projects({project("p1", "Harbour Portal", "Degraded", "Slow search")})});
  nextRelease("p1", Reply{200, release("2.4.0", 10, 3, 2.9)});
  start();
  WAIT_FOR(loaded() && releasesSettled() && !releaseCards().empty());
  EXPECT_EQ(shownChild(page, "service-status-summary"), nullptr);
  auto statusCards = shownChildren(page, "serviceStatusCard");
  ASSERT_EQ(statusCards.size(), 1u);
  EXPECT_EQ(texts(statusCards[0], "statusText"), std::vector<QString>{"Degraded"});
  EXPECT_EQ(texts(statusCards[0], "statusMessage"), std::vector<QString>{"Slow search"});
  auto* glyph = shownChild<QLabel>(statusCards[0], "statusIcon");
  EXPECT_EQ(glyph->accessibleName(), "Degraded");
  EXPECT_EQ(glyph->width(), 56);

  auto cards = releaseCards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]->width(), cards[0]->parentWidget()->width());
  EXPECT_EQ(statusCards[0]->width(), cards[0]->width());
  // The identity is the project's id and the number of the page load that made the card, here the
  // first.
  EXPECT_EQ(cards[0]->property("identity").toString(), "p1-1");
  EXPECT_EQ(texts(cards[0], "nextReleaseName"), std::vector<QString>{"2.4.0"});
  // The date sent as 2025-03-07 is shown with the day first.
  EXPECT_EQ(texts(cards[0], "nextReleaseDate"), std::vector<QString>{"Expected release: 07/03/2025"});
  // 2.9 in progress counts as 2.
  EXPECT_EQ(texts(cards[0], "legendText"),
            (std::vector<QString>{"3 of 10 done · 30.0%", "2 of 10 in progress · 20.0%", "5 of 10 remaining"}));
  // One request for the list and one for the single project's release. The list must come first,
  // since the release request needs an id from it.
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_EQ(server.requests("GET", "/api/v1/jira/projects/p1/next-release").size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/api/v1/projects");
}

// A project with no status counts as healthy, while any status other than "Healthy" counts as an
// issue, even an unknown word or a value that is not text. The tone is "healthy" without issues,
// "outage" if a project has one, and otherwise "degraded". The titles also cover singular and
// plural.
TEST_F(DashboardTest, SummaryCountsStatusesAndStartsCollapsed) {
  struct Case {
    const char* name;
    Json list;
    const char* title;
    const char* tone;
  };
  const std::vector<Case> cases = {
      {"unknown status is an issue, shown green",
       projects({project("p1", "A", "Healthy"), project("p2", "B"), project("p3", "C", "Maintenance")}),
       "2 projects healthy, 1 issue", "degraded"},
      {"an outage wins", projects({project("p1", "A", "Degraded"), project("p2", "B", "Outage")}),
       "0 projects healthy, 2 issues", "outage"},
      {"all healthy",
       projects({project("p1", "A"), project("p2", "B"), project("p3", "C", "Healthy"), project("p4", "D")}),
       "4 projects healthy, 0 issues", "healthy"},
      {"one and one", projects({project("p1", "A"), project("p2", "B", 7)}), "1 project healthy, 1 issue", "degraded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.list.dump());
    server.on("GET", "/api/v1/projects", Reply{200, c.list});
    // No project has a next release here, so those cards settle quickly and play no part in the
    // checks.
    server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}}});
    start(1240);
    WAIT_FOR(loaded());
    auto* summary = shownChild<ServiceStatusSummary>(page, "service-status-summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->title(), c.title);
    EXPECT_EQ(summary->tone(), c.tone);
    EXPECT_FALSE(summary->expanded());
    EXPECT_TRUE(shownChildren(page, "serviceStatusCard").empty());
    // A click on the header itself expands the summary; the toggle button is tried separately
    // below.
    QTest::mouseClick(shownChild(summary, "summaryHeader"), Qt::LeftButton);
    EXPECT_TRUE(summary->expanded());
    EXPECT_EQ(shownChildren(page, "serviceStatusCard").size(), c.list["projects"].size());
  }
  // The line under the title and the toggle say what a tap does next, by name too.
  auto* summary = shownChild<ServiceStatusSummary>(page, "service-status-summary");
  auto* toggle = shownChild<QToolButton>(summary, "summaryToggle");
  // The summary is the last case's, still expanded from the click in the loop above. Each pass
  // checks a row and then clicks, so the next row expects the opposite state.
  const struct {
    bool expanded;
    const char* subtitle;
    const char* toggle;
  } states[] = {{true, "Collapse to hide project statuses", "Collapse"},
                {false, "Expand to view project statuses", "Expand"},
                {true, "Collapse to hide project statuses", "Collapse"}};
  for (const auto& state : states) {
    SCOPED_TRACE(state.toggle);
    EXPECT_EQ(summary->expanded(), state.expanded);
    EXPECT_EQ(texts(summary, "summarySubtitle"), std::vector<QString>{state.subtitle});
    EXPECT_EQ(toggle->toolTip(), state.toggle);
    EXPECT_EQ(toggle->accessibleName(), state.toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
  }
  // The unknown status: the check icon in green with its own text.
  server.on("GET", "/api/v1/projects", Reply{200, cases[0].list});
  start(1240);
  WAIT_FOR(loaded());
  shownChild<ServiceStatusSummary>(page, "service-status-summary")->setExpanded(true);
  auto statusCards = shownChildren(page, "serviceStatusCard");
  ASSERT_EQ(statusCards.size(), 3u);
  auto* glyph = shownChild<QLabel>(statusCards[2], "statusIcon");
  EXPECT_EQ(glyph->property("icon").toInt(), static_cast<int>(IconName::checkCircle));
  EXPECT_EQ(texts(statusCards[2], "statusText"), std::vector<QString>{"Maintenance"});
  // The text takes the green of a healthy project although the summary counts this one as an
  // issue.
  EXPECT_EQ(shownChild<QLabel>(statusCards[2], "statusText")->palette().color(QPalette::WindowText).name(), "#24834b");
  // Two cards at this width share a row; after a reload the summary is collapsed again.
  EXPECT_EQ(statusCards[0]->y(), statusCards[1]->y());
  // The expected width is worked out from the container's real width, so the check holds whatever
  // margins surround the cards.
  EXPECT_EQ(statusCards[0]->width(), CardsLayout::cardWidth(statusCards[0]->parentWidget()->width(), 3));
  QTest::mouseClick(shownChild<QToolButton>(page, "refreshButton"), Qt::LeftButton);
  // The counter is needed here because loaded() can still be true from the first load just after
  // the click.
  WAIT_FOR(loaded() && page->loadCounter() == 2);
  EXPECT_FALSE(shownChild<ServiceStatusSummary>(page, "service-status-summary")->expanded());
}

// An empty list is a successful load with its own sentence. A server error, an answer without
// "projects", an answer without a body and a dropped connection all end in the same error
// sentence.
TEST_F(DashboardTest, EmptyListAndFailures) {
  server.on("GET", "/api/v1/projects", Reply{200, projects({})});
  start();
  WAIT_FOR(loaded());
  EXPECT_EQ(texts(page, "dashboardEmpty"),
            std::vector<QString>{"No projects available. Projects you have access to will appear here."});

  for (Reply failure : {Reply{500}, Reply{200, Json{{"items", Json::array()}}}, Reply::empty(204), Reply::reset()}) {
    server.on("GET", "/api/v1/projects", failure);
    start();
    WAIT_FOR(loaded());
    EXPECT_EQ(texts(page, "dashboardError"), std::vector<QString>{"Could not load your projects."});
    // findChildren also finds hidden widgets, so this says that no card was made at all, not
    // merely that none is visible.
    EXPECT_TRUE(page->findChildren<ServiceStatusCard*>().empty());
    EXPECT_TRUE(page->findChildren<NextReleaseCard*>().empty());
    EXPECT_EQ(shownChild(page, "service-status-summary"), nullptr);
  }
  server.on("GET", "/api/v1/projects", Reply{200, projects({project("p1", "A")})});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}}});
  // Forgets the requests of the earlier loads, so the count at the end shows that one press of
  // Retry sends exactly one list request.
  server.clearRequests();
  QTest::mouseClick(shownChild<QPushButton>(page, "dashboardRetry"), Qt::LeftButton);
  WAIT_FOR(page->projects().has_value());
  EXPECT_TRUE(page->errorText().isEmpty());
  EXPECT_EQ(server.requests("GET", "/api/v1/projects").size(), 1u);
}

// The first list request is held at the gate while a refresh starts a second, which is answered at
// once. When the gate opens, the older answer arrives last and must change nothing: neither the
// list nor the release requests.
TEST_F(DashboardTest, OnlyTheNewestLoadCounts) {
  auto gate = server.gate();
  // Counted in the server's handler and read by the test, hence atomic. The shared pointer keeps
  // the counter alive for as long as the handler holds its copy.
  auto calls = std::make_shared<std::atomic<int>>(0);
  server.on("GET", "/api/v1/projects", [gate, calls](const Request&) {
    if (++*calls == 1) {
      gate->wait();
      return Reply{200, projects({project("old", "Old")})};
    }
    return Reply{200, projects({project("new", "New")})};
  });
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}}});
  start();
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_TRUE(shownChild(page, "dashboardLoading"));
  QTest::mouseClick(shownChild<QToolButton>(page, "refreshButton"), Qt::LeftButton);
  // The list can only be the second load's, as the first answer is still held at the gate.
  WAIT_FOR(page->projects().has_value());
  gate->open();
  WAIT_FOR(*calls == 2 && server.requests("GET", "/api/v1/jira/projects/new/next-release").size() == 1);
  // Every answer, the stale one too, has been taken in once no reply is left.
  WAIT_FOR(api.findChildren<QNetworkReply*>().isEmpty());
  ASSERT_EQ(page->projects()->size(), 1u);
  EXPECT_EQ(text(*page->projects()->front(), "id"), "new");
  // The 2 is the load counter: the card belongs to the second load.
  EXPECT_EQ(releaseCards().front()->property("identity").toString(), "new-2");
  EXPECT_TRUE(server.requests("GET", "/api/v1/jira/projects/old/next-release").empty());
}

// A null release and a 204 both read as no upcoming release, a 500 as an error in that card alone,
// and a release without counts as one with no issues assigned.
TEST_F(DashboardTest, EachNextReleaseCardLoadsAndFailsOnItsOwn) {
  server.on("GET", "/api/v1/projects",
            Reply{200, projects({project("p1", "A"), project("p2", "B"), project("p3", "C"), project("p4", "D")})});
  nextRelease("p1", Reply{200, Json{{"release", nullptr}}});
  nextRelease("p2", Reply{500});
  nextRelease("p3", Reply::empty(204));
  nextRelease("p4", Reply{200, release("9.0", nullptr, nullptr, nullptr)});
  start();
  WAIT_FOR(loaded() && releaseCards().size() == 4 && releasesSettled());
  auto cards = releaseCards();
  EXPECT_EQ(texts(cards[0], "noUpcomingRelease"), std::vector<QString>{"No upcoming releases planned."});
  EXPECT_EQ(texts(cards[1], "nextReleaseError"), std::vector<QString>{"Could not load the next release."});
  EXPECT_EQ(texts(cards[2], "noUpcomingRelease"), std::vector<QString>{"No upcoming releases planned."});
  EXPECT_EQ(texts(cards[3], "legendText"), std::vector<QString>{"No issues assigned"});
  EXPECT_EQ(shownChildren(page, "nextReleaseError").size(), 1u);
  // Three columns at this width, then a second row.
  EXPECT_EQ(cards[0]->y(), cards[2]->y());
  EXPECT_GT(cards[3]->y(), cards[0]->y());

  // The server's answer is changed before Retry is pressed, so the same card goes from its error
  // to a loaded release.
  nextRelease("p2", Reply{200, release("1.1", 4, 1, 1)});
  QTest::mouseClick(shownChild<QPushButton>(cards[1], "nextReleaseRetry"), Qt::LeftButton);
  WAIT_FOR(!texts(cards[1], "nextReleaseName").empty());
  // Still load 1: retrying a card asks for its own release again and does not reload the page, as
  // the request counts below confirm.
  EXPECT_EQ(cards[1]->property("identity").toString(), "p2-1");
  EXPECT_EQ(server.requests("GET", "/api/v1/jira/projects/p2/next-release").size(), 2u);
  EXPECT_EQ(server.requests("GET", "/api/v1/projects").size(), 1u);
}

// Loading and building are separate: each project has a state that loads whether or not its card
// exists, and the grid builds cards, in whole rows, as the view reaches them. A card built late
// must show what its state already holds.
TEST_F(DashboardTest, ManyProjectsLoadEveryReleaseAndBuildCardsAsTheyComeIntoView) {
  std::vector<Json> list = numberedProjects(60);
  server.on("GET", "/api/v1/projects", Reply{200, projects(list)});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, release("2.4", 10, 3, 2)});
  start(1280);
  WAIT_FOR(loaded());
  auto* grid = page->findChild<NextReleaseGrid*>();
  ASSERT_NE(grid, nullptr);
  // Every release loads, the cards far below the view are not built.
  WAIT_FOR(std::all_of(grid->states().begin(), grid->states().end(), [](auto& s) { return !s->loading(); }));
  // One request for the list and one for each of the 60 releases.
  EXPECT_EQ(server.requests().size(), 61u);
  const int firstScreen = grid->builtCards();
  EXPECT_GE(firstScreen, 3);
  EXPECT_LT(firstScreen, 60);
  EXPECT_EQ(firstScreen % 3, 0);  // whole rows

  // Scrolled to the end, every card is there, each with what its state loaded before it was built.
  auto* scroll = page->findChild<QScrollArea*>("dashboardScroll");
  ASSERT_NE(scroll, nullptr);
  // The scroll bar's maximum is read again on each turn because the content's height can change as
  // cards are built. The turn limit ends the loop if the count stops growing.
  for (int turn = 0; turn < 60 && grid->builtCards() < 60; ++turn) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(1);
  }
  auto cards = releaseCards();
  ASSERT_EQ(cards.size(), 60u);
  // One more turn of the event loop lets pending layout work finish before positions are compared.
  QTest::qWait(0);
  const int width = cards[0]->width();
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cards[i]->property("identity").toString(), QStringLiteral("p%1-1").arg(i));
    EXPECT_FALSE(cards[i]->loading());
    EXPECT_EQ(texts(cards[i], "nextReleaseName"), std::vector<QString>{"2.4"});
    EXPECT_EQ(cards[i]->width(), width);
    EXPECT_EQ(cards[i]->x(), (i % 3) * (width + 16));
    if (i % 3) EXPECT_EQ(cards[i]->y(), cards[i - 1]->y());
    if (i >= 3) EXPECT_EQ(cards[i]->y(), cards[i - 3]->geometry().bottom() + 1 + 16);
  }
  // The grid ends with its last row, and Tab walks the cards in their order.
  EXPECT_EQ(grid->height(), cards[59]->geometry().bottom() + 1);
  // The focus chain is a ring, so the walk stops after 60 buttons or on coming back to the first,
  // whichever is sooner. Collecting each button's parent gives the cards in Tab order.
  std::vector<QWidget*> order;
  QWidget* first = shownChild(cards[0], "seeAllReleases");
  for (QWidget* w = first; order.size() < 60; w = w->nextInFocusChain()) {
    if (w->objectName() == "seeAllReleases") order.push_back(w->parentWidget());
    if (w->nextInFocusChain() == first) break;
  }
  EXPECT_EQ(order, std::vector<QWidget*>(cards.begin(), cards.end()));
}

// Hundreds of projects with a short time limit: the releases load a few at a time, so none waits
// for a connection until its time has run out.
TEST_F(DashboardTest, ManyReleasesLoadAFewAtATimeAndNoneRunsOutOfTime) {
  // At 30 ms an answer and four at a time, 300 releases take about 75 * 30 = 2250 ms, well over
  // the limit of 1000 ms. They can all succeed only if a request's time starts when its turn
  // comes, not when the list arrives.
  constexpr int count = 300, inFlight = 4;
  std::vector<Json> list = numberedProjects(count);
  server.on("GET", "/api/v1/projects", Reply{200, projects(list)});
  auto running = std::make_shared<std::atomic<int>>(0);
  auto most = std::make_shared<std::atomic<int>>(0);
  server.on("GET", "/api/v1/jira/projects/*", [running, most](const Request&) {
    const int now = ++*running;
    // Raises the recorded maximum to now without a lock. A failed exchange puts the current value
    // into seen, so the loop ends once this thread has stored its number or another has stored one
    // at least as high: with now at 3 and 4 already stored, nothing is written.
    for (int seen = *most; now > seen && !most->compare_exchange_weak(seen, now);) {
    }
    // Holds the request open long enough for others to overlap with it, so that the maximum means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    --*running;
    return Reply{200, release("2.4", 10, 3, 2)};
  });
  // This client has its own time limit, so the page is set up by hand here instead of through
  // start(), which uses the fixture's client.
  Api limited(server.baseUrl(), server.apiOptions(std::chrono::milliseconds(1000)));
  navigator = std::make_unique<Navigator>();
  page = new DashboardPage(limited, user);
  // Set before the page is shown, so the limit is in place when the first releases are asked for.
  page->setNextReleasesInFlight(inFlight);
  navigator->setRoot(page);
  navigator->resize(1280, 900);
  navigator->show();
  WAIT_FOR(loaded());
  auto* grid = page->findChild<NextReleaseGrid*>();
  ASSERT_NE(grid, nullptr);
  const auto& states = grid->states();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::none_of(states.begin(), states.end(), [](auto& s) { return s->loading(); }); }, 60000));
  for (const auto& state : states) {
    SCOPED_TRACE(state->identity().toStdString());
    ASSERT_TRUE(state->errorText().isEmpty());
    ASSERT_TRUE(state->release());
  }
  EXPECT_LE(most->load(), inFlight);
  // At least two overlapped, so the upper limit was not met merely by loading one after another.
  EXPECT_GE(most->load(), 2);
  EXPECT_EQ(grid->queue().inFlight(), 0);
  // Exactly one request for each release and one for the list: nothing was sent twice.
  EXPECT_EQ(server.requests().size(), std::size_t(count) + 1);
  // The page goes before the client it was given.
  navigator.reset();
  // This client is local and is gone before the fixture's destructor runs, so the page and the
  // client's pending work have to be finished here.
  limited.close();
  QTest::qWait(0);
}

// A client closed under a long list fails every load at once: each failure starts the next
// without going deeper on the stack.
TEST(NextReleaseQueueTest, LoadsThatEndAtOnceRunThroughTheWholeList) {
  Api closed("https://localhost:1");
  closed.close();
  std::vector<std::unique_ptr<NextReleaseState>> states;
  // With 20000 states, a queue that started each load from inside the end of the one before would
  // nest that many calls.
  for (int i = 0; i < 20000; ++i)
    states.push_back(std::make_unique<NextReleaseState>(
        closed, std::make_shared<Json>(Json{{"id", "p" + std::to_string(i)}}), QString::number(i)));
  // The states are declared before the queue and so outlive it; eight may load at a time.
  NextReleaseQueue queue(states, 8);
  queue.start();
  // No event loop runs between start() and this check, so the whole list has failed within the
  // call itself.
  EXPECT_EQ(queue.inFlight(), 0);
  for (const auto& state : states) {
    ASSERT_FALSE(state->loading());
    ASSERT_EQ(state->errorText(), "Could not load the next release.");
  }
}

// Scrolled far down while the first answers are held: what is in view loads next, before the
// cards passed over.
TEST_F(DashboardTest, ReleasesInViewLoadBeforeThoseScrolledPast) {
  constexpr int count = 120;
  std::vector<Json> list = numberedProjects(count);
  server.on("GET", "/api/v1/projects", Reply{200, projects(list)});
  auto gate = server.gate();
  server.on("GET", "/api/v1/jira/projects/*", [gate](const Request&) {
    gate->wait();
    return Reply{200, release("2.4", 10, 3, 2)};
  });
  navigator = std::make_unique<Navigator>();
  page = new DashboardPage(api, user);
  page->setNextReleasesInFlight(2);
  navigator->setRoot(page);
  navigator->resize(1280, 900);
  navigator->show();
  WAIT_FOR(loaded());
  auto* grid = page->findChild<NextReleaseGrid*>();
  ASSERT_NE(grid, nullptr);
  // The list and two releases: the queue is now full, with both places held at the gate, and the
  // rest have to wait.
  ASSERT_TRUE(server.waitForRequests(3));
  auto* scroll = page->findChild<QScrollArea*>("dashboardScroll");
  auto* bar = scroll->verticalScrollBar();
  // Scrolls to the end while nothing can finish, so that by the time the gate opens the cards in
  // view are the last ones.
  for (int turn = 0; turn < 200 && grid->builtCards() < count; ++turn) {
    bar->setValue(bar->maximum());
    QTest::qWait(1);
  }
  ASSERT_EQ(grid->builtCards(), count);
  gate->open();
  // The card at the middle of the view, whichever that is as the cards above it change height.
  auto centred = [&]() -> NextReleaseCard* {
    // Turns the middle of the visible area into the grid's own coordinates, in which the cards are
    // placed. That point can fall in the gap between two rows, and then there is no card to
    // return, which is why the wait below tests for null first.
    const int y = grid->mapFrom(scroll->viewport(), scroll->viewport()->rect().center()).y();
    for (NextReleaseCard* card : releaseCards())
      if (card->y() <= y && y <= card->geometry().bottom()) return card;
    return nullptr;
  };
  WAIT_FOR(centred() && !centred()->loading());
  const auto& states = grid->states();
  // From an identity such as "p97-1", mid(1) leaves "97-1" and stoi stops at the dash, giving 97.
  // The card in view must lie in the second half of the list.
  EXPECT_GT(std::stoi(centred()->property("identity").toString().mid(1).toStdString()), count / 2);
  // Card 30 was scrolled past and is still waiting although a card much further down has loaded.
  EXPECT_TRUE(states[count / 4]->loading());
  // Being passed over only delays a release: in the end the whole list loads.
  WAIT_FOR(std::none_of(states.begin(), states.end(), [](auto& s) { return s->loading(); }));
}

// The project page gets the same shared record as the dashboard, not a copy. Opening it sends no
// new list request, while returning from it reloads the dashboard.
TEST_F(DashboardTest, OpeningAProjectPushesItsPageWithTheVeryRecordAndReloadsAfter) {
  server.on("GET", "/api/v1/projects", Reply{200, projects({project("p1", "Harbour Portal")})});
  nextRelease("p1", Reply{200, Json{{"release", nullptr}}});
  server.on("GET", "/api/v1/jira/projects/p1/releases", Reply{200, Json{{"releases", Json::array()}}});
  start();
  WAIT_FOR(loaded() && releasesSettled() && !releaseCards().empty());
  const SharedJson record = page->projects()->front();
  QTest::mouseClick(shownChild<QPushButton>(releaseCards()[0], "seeAllReleases"), Qt::LeftButton);
  // The root does not count towards the depth, so 1 means that one page lies on top of the
  // dashboard.
  WAIT_FOR(navigator->depth() == 1);
  auto* projectPage = qobject_cast<ProjectPage*>(navigator->currentWidget());
  ASSERT_NE(projectPage, nullptr);
  // Compares the pointers, not the contents.
  EXPECT_EQ(projectPage->project().get(), record.get());
  EXPECT_EQ(server.requests("GET", "/api/v1/projects").size(), 1u);
  navigator->pop(projectPage);
  WAIT_FOR(server.requests("GET", "/api/v1/projects").size() == 2);
  WAIT_FOR(loaded() && page->loadCounter() == 2);
}

TEST_F(DashboardTest, MobileLayoutDropsTheRefreshButtonAndNarrowsTheMargins) {
  server.on("GET", "/api/v1/projects", Reply{200, projects({project("p1", "A"), project("p2", "B")})});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}}});
  start(599);
  WAIT_FOR(loaded());
  EXPECT_EQ(shownChild(page, "refreshButton"), nullptr);
  auto* body = shownChild(page, "dashboardBody");
  EXPECT_EQ(body->mapTo(page, QPoint(0, 0)).x(), 16);
  // The cards that can be seen are there by the first frame.
  WAIT_FOR(releaseCards().size() == 2u);
  auto cards = releaseCards();
  EXPECT_GT(cards[1]->y(), cards[0]->y());  // one column
  // The same page is widened in place, so the button, the margin and the columns must follow the
  // new size without the page being made again.
  navigator->resize(1280, 900);
  WAIT_FOR(shownChild(page, "refreshButton"));
  EXPECT_EQ(body->mapTo(page, QPoint(0, 0)).x(), 24);
  EXPECT_EQ(releaseCards()[1]->y(), releaseCards()[0]->y());
  EXPECT_EQ(page->loadCounter(), 1);  // a new layout is no new load
}

TEST_F(DashboardTest, ContentStaysUnderTheHeadingInATallWindowAcrossReloads) {
  server.on("GET", "/api/v1/projects", Reply{200, projects({project("p1", "A"), project("p2", "B")})});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}}});
  start();
  // Much taller than two projects need, so there is spare height that a layout could wrongly put
  // between the heading and the content.
  navigator->resize(1280, 1600);
  // The heading is found by its text, before the first load has ended. The pointer is used through
  // all three loads, so the label must survive a reload.
  QLabel* heading = nullptr;
  for (QLabel* label : page->findChildren<QLabel*>())
    if (label->text() == "Service Status") heading = label;
  ASSERT_NE(heading, nullptr);
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE(load);
    // The first load was begun by start(); the later ones are asked for directly.
    if (load > 1) page->load();
    WAIT_FOR(loaded() && page->loadCounter() == load && shownChild(page, "dashboardBody"));
    QWidget* body = shownChild(page, "dashboardBody");
    QTest::qWait(0);
    // The distance from the bottom edge of the heading to the top of the body, both in the page's
    // coordinates. Below zero they would overlap.
    const int gap = body->mapTo(page, QPoint(0, 0)).y() - heading->mapTo(page, QPoint(0, heading->height())).y();
    EXPECT_LE(gap, 24);
    EXPECT_GE(gap, 0);
  }
}

// Read by assistive technology: the page is busy while it loads, its indicator says what loads,
// and a failed load's sentence is said as an alert.
TEST_F(DashboardTest, TheLoadIsBusyAndItsFailureIsSaid) {
  std::vector<std::pair<QObject*, QAccessible::Event>> events;
  // Records each accessibility event with its object, so the test can count afterwards what was
  // announced and for which widget.
  setAccessibleEventObserver([&events](QAccessibleEvent* e) { events.emplace_back(e->object(), e->type()); });
  Reply slow{500};
  // The delay keeps the load running while the busy state and the indicator are checked.
  slow.delay = std::chrono::milliseconds(200);
  server.on("GET", "/api/v1/projects", slow);
  start();
  auto* indicator = page->findChild<QWidget*>("dashboardLoading");
  ASSERT_NE(indicator, nullptr);
  auto* spinner = indicator->findChild<Spinner*>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(spinner)->text(QAccessible::Name), "Loading dashboard");
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(page)->state().busy);
  WAIT_FOR(loaded());
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(page)->state().busy);
  auto* error = shownChild<QLabel>(page, "dashboardError");
  ASSERT_NE(error, nullptr);
  QAccessibleInterface* said = QAccessible::queryAccessibleInterface(error);
  EXPECT_EQ(said->role(), QAccessible::AlertMessage);
  EXPECT_EQ(said->text(QAccessible::Name), "Could not load your projects.");
  const auto count = [&events](QObject* object, QAccessible::Event type) {
    return std::count(events.begin(), events.end(), std::pair{object, type});
  };
  // Exactly one alert, so the sentence is announced and not repeated.
  EXPECT_EQ(count(error, QAccessible::Alert), 1);
  // One change when the page becomes busy and one when it no longer is.
  EXPECT_EQ(count(page, QAccessible::StateChanged), 2);
  // The observer holds a reference to the local event list, so it is taken off before that list
  // goes out of scope.
  setAccessibleEventObserver(nullptr);
}

// The next-release grid builds the cards near the view; it reads as a list of every project's
// card, and a card asked for far below is built then, with the rows above it.
TEST_F(DashboardTest, TheCardGridsReadAsListsOfEveryProject) {
  std::vector<Json> list = numberedProjects(45);
  // A name of its own for one project far down makes it possible to tell that the right card was
  // built.
  list[40]["name"] = "Harbour Portal";
  server.on("GET", "/api/v1/projects", Reply{200, projects(list)});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, release("2.4", 10, 3, 2)});
  start(1280);
  WAIT_FOR(loaded());
  auto* grid = page->findChild<NextReleaseGrid*>();
  ASSERT_NE(grid, nullptr);
  // Makes sure that card 40 does not exist yet, so that asking for it below really has to build
  // it.
  ASSERT_LT(grid->builtCards(), 40);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::List);
  // The child count is the number of projects, not of the cards built so far.
  EXPECT_EQ(iface->childCount(), 45);
  QAccessibleInterface* card = iface->child(40);
  ASSERT_NE(card, nullptr);
  // Card 40 is in row 40 / 3 = 13, counted from 0, so building whole rows up to it makes at least
  // 14 * 3 = 42 cards.
  EXPECT_GE(grid->builtCards(), 41);
  EXPECT_EQ(grid->builtCards() % 3, 0);  // whole rows
  EXPECT_EQ(card->role(), QAccessible::ListItem);
  // Index and child must agree in both directions, and the card must name this list as its parent.
  EXPECT_EQ(iface->indexOfChild(card), 40);
  EXPECT_EQ(card->parent(), iface);
  auto* built = qobject_cast<NextReleaseCard*>(card->object());
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(texts(built, "nextReleaseProject"), std::vector<QString>{"Harbour Portal"});
  // The last valid index is 44; one past it gives null.
  EXPECT_EQ(iface->child(45), nullptr);

  // The status cards, made all at once, are a list too.
  shownChild<ServiceStatusSummary>(page, "service-status-summary")->setExpanded(true);
  auto* statusCards = page->findChild<QWidget*>("statusCards");
  ASSERT_NE(statusCards, nullptr);
  QAccessibleInterface* statuses = QAccessible::queryAccessibleInterface(statusCards);
  EXPECT_EQ(statuses->role(), QAccessible::List);
  EXPECT_EQ(statuses->childCount(), 45);
  QAccessibleInterface* status = statuses->child(40);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->role(), QAccessible::ListItem);
  EXPECT_EQ(statuses->indexOfChild(status), 40);
  EXPECT_EQ(texts(qobject_cast<QWidget*>(status->object()), "statusProjectName"),
            std::vector<QString>{"Harbour Portal"});
}

}  // namespace
}  // namespace orvane::test
