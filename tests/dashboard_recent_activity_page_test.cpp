// The Recent Activity tab against the in-process server: cards, logo colours and their cache,
// links for host staff, failures.
#include "dashboard_recent_activity_page.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "fixtures/logo_fixtures.h"
#include "logo_colour.h"
#include "main.h"
#include "main_page_widgets.h"
#include "platform_services_iso8601.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Runs the Recent Activity page against a local TestServer and reads the result from its visible
// widgets, found by object name. A test sets the server's reply with answer(), then start() builds
// and shows the page with hooks that replace the clock, the opening of links and, if wanted, the
// computation of logo colours. Loading is asynchronous, so tests wait for settled() or a narrower
// condition before they look; refresh() does the same for a second load. This helper makes the
// signed-in user, whose organisation and type decide whether issues can be opened.
Json person(const char* organisation, const char* type) {
  return Json{{"id", "u1"},
              {"displayName", "Ada"},
              {"role", "user"},
              {"organisation", organisation},
              {"organisationType", type}};
}

// The update time is five minutes before the fixed clock in start(), which gives the "5m ago" on
// the cards. The address is a Json value so that a test can also send one of the wrong type.
Json item(const char* projectKey, const char* key, const char* status, Json url = nullptr,
          const char* projectName = "Fallback") {
  Json i = {{"projectKey", projectKey},
            {"projectName", projectName},
            {"summary", std::string("Fix ") + key},
            {"key", key},
            {"status", status},
            {"updated", "2025-03-01T11:55:00Z"}};
  // A null address leaves the field out of the item altogether.
  if (!url.is_null()) i["url"] = url;
  return i;
}

// A colour computation that finishes when told.
class HeldColour : public QObject {
  Q_OBJECT
 public:
  // Counts calls, not results, so that a test can tell a shared computation from a repeated one.
  int started = 0;
  QCoro::Task<std::optional<QColor>> colour() {
    ++started;
    // Waits for the next release signal. One emitted earlier would be missed, so a test must see
    // started rise before it emits.
    co_await qCoro(this, &HeldColour::release);
    co_return std::optional<QColor>(QColor("#aa3300"));
  }
 signals:
  void release();
};

class ActivityTest : public ::testing::Test {
 protected:
  // The theme is set before any page exists, because the tests compare exact colours such as
  // #226744 for a finished status.
  ActivityTest() { applyTheme(orvaneTheme(Brightness::light)); }
  // The page goes first because it was given api. After the close, two turns of the event loop let
  // queued work finish while api and the server still exist, and only then does the server stop.
  ~ActivityTest() override {
    page.reset();
    api.close();
    QTest::qWait(0);
    QTest::qWait(0);
    server.stop();
  }

  RecentActivityPage& start(Json who = person("northwind", "client"), int width = 1280) {
    ActivityHooks hooks;
    // The hook is chosen when the page is built, so a test must set colourOf before start(). Only
    // the default path counts computations; a function of the test's own has to count for itself.
    hooks.colourOf = colourOf ? colourOf : [this](const Json& logo) {
      ++computations;
      return dominantLogoColour(logo);
    };
    // Records the address and reports success, so that no browser is opened during a test.
    hooks.openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return true;
    };
    // A fixed noon keeps the ages on the cards the same on every run.
    hooks.now = [] {
      return std::chrono::time_point_cast<std::chrono::system_clock::duration>(*parseIso8601("2025-03-01T12:00:00Z"));
    };
    page = std::make_unique<RecentActivityPage>(api, std::make_shared<Json>(who), hooks);
    // The width is set before the page is shown, because it decides between the desktop and the
    // mobile layout.
    page->resize(width, 800);
    page->show();
    return *page;
  }
  // Maps passed as null are left out of the reply, which is how tests cover their absence. A later
  // call sets the reply for the loads that follow.
  void answer(Json activity, Json names = nullptr, Json logos = nullptr) {
    Json body = {{"activity", activity}};
    if (!names.is_null()) body["projectNames"] = names;
    if (!logos.is_null()) body["projectLogos"] = logos;
    server.on("GET", "/api/v1/jira/activity", Reply{200, body});
  }
  // True for success and failure alike, so a test that needs one of them must check which it got.
  bool settled() const { return page->activity().has_value() || !page->errorText().isEmpty(); }
  // Needs the desktop layout, since the narrow one has no refresh button and at(0) would throw.
  // The request count is awaited as well because settled() alone could still be reporting the
  // previous load.
  void refresh() {
    const int before = static_cast<int>(server.requests("GET", "/api/v1/jira/activity").size());
    QTest::mouseClick(shownChildren<QToolButton>(page.get(), "refreshButton").at(0), Qt::LeftButton);
    WAIT_FOR(int(server.requests("GET", "/api/v1/jira/activity").size()) == before + 1 && settled());
  }
  std::vector<QWidget*> avatars() { return shownChildren(page.get(), "activityAvatar"); }

  // Declared before api, which takes its address, and api before page, which uses it; destruction
  // runs the other way round.
  TestServer server;
  Api api{server.baseUrl(), server.apiOptions()};
  std::unique_ptr<RecentActivityPage> page;
  LogoColourFunction colourOf;
  int computations = 0;
  std::vector<QUrl> opened;
};

TEST_F(ActivityTest, CardsShowNamesLettersStatusesAndAges) {
  // "Done " with a trailing space is deliberate: the second card must not count as done, so the
  // status has to match exactly.
  answer(Json::array({item("WEB", "WEB-1", "Done"), item("A", "A-7", "Done "),
                      item("APP", "APP-3", "In Progress", nullptr, "App")}),
         Json{{"WEB", "Website"}, {"A", nullptr}});
  start();
  WAIT_FOR(settled());
  EXPECT_EQ(texts(page.get(), "activitySummary"), (std::vector<QString>{"Fix WEB-1", "Fix A-7", "Fix APP-3"}));
  // The names map wins; a key it lacks (or maps to nothing) uses the item's own name.
  EXPECT_EQ(texts(page.get(), "activityProject"), (std::vector<QString>{"Website", "Fallback", "App"}));
  EXPECT_EQ(texts(page.get(), "activityMeta"),
            (std::vector<QString>{"WEB-1 · 5m ago", "A-7 · 5m ago", "APP-3 · 5m ago"}));
  auto statuses = shownChildren<QLabel>(page.get(), "activityStatus");
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_TRUE(statuses[0]->property("done").toBool());
  EXPECT_FALSE(statuses[1]->property("done").toBool());
  EXPECT_EQ(statuses[0]->palette().color(QPalette::WindowText).name(), "#226744");
  EXPECT_NE(statuses[1]->palette().color(QPalette::WindowText).name(), "#226744");
  auto badges = avatars();
  ASSERT_EQ(badges.size(), 3u);
  // At most two letters, and not from the displayed name: the second project is shown as
  // "Fallback", but its badge reads "A".
  EXPECT_EQ(badges[0]->property("letters").toString(), "WE");
  EXPECT_EQ(badges[1]->property("letters").toString(), "A");
  for (QWidget* badge : badges) {
    EXPECT_EQ(badge->property("fill").value<QColor>().name(), "#566174");
    EXPECT_EQ(badge->property("ink").value<QColor>().name(), "#ffffff");
  }
  // Not host staff: no links, even with URLs.
  EXPECT_TRUE(shownChildren(page.get(), "activityLink").empty());
}

TEST_F(ActivityTest, EmptyActivityAndFailures) {
  answer(Json::array());
  start();
  WAIT_FOR(settled());
  EXPECT_EQ(texts(page.get(), "activityEmpty"), std::vector<QString>{"No recent activity available."});

  // A successful status is not enough. A missing activity list, a names or logos field of the
  // wrong type, a single bad logo entry or an empty 204 fails the whole load, even where the
  // activity list itself is fine.
  const std::vector<Reply> failures = {
      Reply{500},
      Reply{200, Json{{"projectNames", Json::object()}}},
      Reply{200, Json{{"activity", Json::array()}, {"projectLogos", Json{{"WEB", "not a map"}}}}},
      Reply{200, Json{{"activity", Json::array()}, {"projectLogos", Json::array()}}},
      Reply{200, Json{{"activity", Json::array()}, {"projectNames", "x"}}},
      Reply::empty(204),
  };
  for (const Reply& failure : failures) {
    server.on("GET", "/api/v1/jira/activity", failure);
    refresh();
    EXPECT_EQ(texts(page.get(), "activityError"), std::vector<QString>{"Could not load recent Jira activity."});
    // A failed load shows the error in place of cards, not next to them.
    EXPECT_TRUE(shownChildren(page.get(), "activityCard").empty());
    EXPECT_EQ(shownChildren(page.get(), "activityRetry").size(), 1u);
  }
  answer(Json::array({item("WEB", "WEB-1", "Done")}), nullptr, nullptr);
  QTest::mouseClick(shownChildren<QPushButton>(page.get(), "activityRetry").at(0), Qt::LeftButton);
  // Waits for the activity itself, because settled() is also satisfied by an error text and one
  // was on show before the click.
  WAIT_FOR(page->activity().has_value());
  EXPECT_EQ(shownChildren(page.get(), "activityCard").size(), 1u);
}

TEST_F(ActivityTest, LogoColoursTintTheAvatarsAndAreWorkedOutOncePerLogo) {
  const Json red = pngLogo(solidPng(40, 20, QColor("#c8102e")));
  const Json yellow = svgLogo(solidSvg(60, 30, "#ffd400"));
  // Five items but four logos: WEB and APP share the same one, BAD's cannot be read, and NON has
  // none.
  answer(Json::array({item("WEB", "WEB-1", "Done"), item("APP", "APP-2", "Done"), item("DOC", "DOC-3", "Done"),
                      item("BAD", "BAD-4", "Done"), item("NON", "NON-5", "Done")}),
         nullptr,
         Json{{"WEB", red}, {"APP", red}, {"DOC", yellow}, {"BAD", {{"logoType", "image/png"}, {"logoData", "AAAA"}}}});
  start();
  WAIT_FOR(settled());
  auto badges = avatars();
  ASSERT_EQ(badges.size(), 5u);
  auto fill = [&](int i) { return badges[i]->property("fill").value<QColor>().name(); };
  auto ink = [&](int i) { return badges[i]->property("ink").value<QColor>().name(); };
  EXPECT_EQ(fill(0), "#c8102e");
  EXPECT_EQ(ink(0), "#ffffff");
  EXPECT_EQ(fill(1), "#c8102e");
  EXPECT_EQ(fill(2), "#ffd400");
  // Letters turn black on a light fill and stay white on the dark red, so that they remain
  // readable.
  EXPECT_EQ(ink(2), "#000000");
  EXPECT_EQ(fill(3), "#566174");  // an unreadable logo never fails the load
  EXPECT_EQ(fill(4), "#566174");
  // Red once for both of its projects, yellow once, and one failed attempt for BAD make 3. NON has
  // nothing to work out.
  EXPECT_EQ(computations, 3);
  EXPECT_EQ(page->cachedLogos(), 3u);

  // The cache lives as long as the page: unchanged logos, failed ones included, are not redone.
  refresh();
  EXPECT_EQ(computations, 3);
  EXPECT_EQ(avatars().at(0)->property("fill").value<QColor>().name(), "#c8102e");
}

TEST_F(ActivityTest, TheCacheIsEmptiedWholeWhenASixtyFifthLogoArrives) {
  Json logos = Json::object();
  // Hues run from 0 to 315 in steps of 5, so all 64 logos differ and each takes its own place in
  // the cache.
  for (int i = 0; i < 64; ++i)
    logos["K" + std::to_string(i)] = pngLogo(solidPng(4, 4, QColor::fromHsv(i * 5, 200, 180)));
  answer(Json::array({item("K0", "K0-1", "Done")}), nullptr, logos);
  start();
  WAIT_FOR(settled());
  EXPECT_EQ(page->cachedLogos(), 64u);
  // Only K0 has a card, yet all 64 logos were worked out: the colours follow the reply's logo map,
  // not the items shown.
  EXPECT_EQ(computations, 64);

  // Exactly 64 entries still fit, so loading the same logos again neither empties the cache nor
  // computes anything.
  refresh();
  EXPECT_EQ(page->cachedLogos(), 64u);
  EXPECT_EQ(computations, 64);

  answer(Json::array({item("NEW", "NEW-1", "Done")}), nullptr,
         Json{{"NEW", pngLogo(solidPng(4, 4, QColor("#123456")))}});
  refresh();
  // The 65th logo clears the 64 older entries before it is stored, so it is left alone in the
  // cache. Only the new logo is worked out, which makes 64 + 1 = 65.
  EXPECT_EQ(page->cachedLogos(), 1u);
  EXPECT_EQ(computations, 65);
  EXPECT_EQ(avatars().at(0)->property("fill").value<QColor>().name(), "#123456");
  // The colours by project belong to the latest reply, so the 64 earlier projects are gone from
  // them.
  EXPECT_EQ(page->projectColours().size(), 1u);
}

TEST_F(ActivityTest, OverlappingLoadsShareAPendingComputation) {
  HeldColour held;
  // Ignores the logo it is given, so the "x" sent as image data below does not need to be a
  // picture.
  colourOf = [&held](const Json&) { return held.colour(); };
  answer(Json::array({item("WEB", "WEB-1", "Done")}), nullptr, Json{{"WEB", pngLogo("x")}});
  start();
  WAIT_FOR(held.started == 1);
  // The reply has arrived, but the load does not count as finished until its colours are known.
  EXPECT_FALSE(page->activity().has_value());
  EXPECT_TRUE(shownChildren(page.get(), "activityLoading").size() == 1);
  QTest::mouseClick(shownChildren<QToolButton>(page.get(), "refreshButton").at(0), Qt::LeftButton);
  // Both loads must be waiting before the release. Otherwise the second could arrive after the
  // computation had ended, and the test would no longer show that a pending one is shared.
  WAIT_FOR(page->loadsWaitingForColours() == 2);
  EXPECT_EQ(held.started, 1);
  emit held.release();
  WAIT_FOR(settled());
  EXPECT_EQ(avatars().at(0)->property("fill").value<QColor>().name(), "#aa3300");
  EXPECT_EQ(held.started, 1);
}

TEST_F(ActivityTest, ALongListMakesItsCardsInOrderAsTheyAreScrolledTo) {
  Json items = Json::array();
  for (int i = 0; i < 150; ++i) items.push_back(item("WEB", ("WEB-" + std::to_string(i)).c_str(), "Done"));
  answer(items);
  start();
  WAIT_FOR(settled());
  // Gives the page time to go on adding cards by itself, so that fewer than 150 means it is
  // waiting for scrolling and was not just caught halfway.
  QTest::qWait(20);
  const auto firstScreen = shownChildren(page.get(), "activityCard").size();
  EXPECT_GE(firstScreen, 1u);
  EXPECT_LT(firstScreen, 150u);
  auto* scroll = page->findChild<QScrollArea*>("activityList");
  ASSERT_NE(scroll, nullptr);
  // The maximum grows as cards are added, so it is read again on each turn. The limit of 100 turns
  // makes a page that stops adding cards fail instead of hanging.
  for (int turn = 0; turn < 100 && shownChildren(page.get(), "activityCard").size() < 150; ++turn) {
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(1);
  }
  std::vector<QString> expected;
  for (int i = 0; i < 150; ++i) expected.push_back(QStringLiteral("Fix WEB-%1").arg(i));
  EXPECT_EQ(texts(page.get(), "activitySummary"), expected);
  // Laid out one under the other, 8 apart, and walked by Tab in the same order.
  QTest::qWait(0);
  // Qt's bottom() is the last row inside a rectangle, hence the extra 1 below: a card at y 0 with
  // a height of 60 has its bottom at 59, and the next must start at 68.
  auto cards = shownChildren(page.get(), "activityCard");
  ASSERT_EQ(cards.size(), 150u);
  for (std::size_t i = 1; i < cards.size(); ++i)
    EXPECT_EQ(cards[i]->y(), cards[i - 1]->geometry().bottom() + 1 + 8) << i;
  std::vector<QWidget*> order;
  // The focus chain is a ring that also passes through other widgets. Those are skipped, and the
  // walk ends when it comes back to the first card, so a missing card cannot make it endless.
  for (QWidget* w = cards[0]; order.size() < cards.size(); w = w->nextInFocusChain()) {
    if (w->objectName() == "activityCard") order.push_back(w);
    if (w->nextInFocusChain() == cards[0]) break;
  }
  EXPECT_EQ(order, cards);
}

TEST_F(ActivityTest, HostStaffOpenIssuesFromTheirCards) {
  // One item with an address, one without, and one with a number in its place. The number must
  // leave the card without a link and not fail the load.
  answer(Json::array({item("WEB", "WEB-1", "Done", "https://jira.example/browse/WEB-1"), item("APP", "APP-2", "Done"),
                      item("DOC", "DOC-3", "Done", 42)}));
  start(person("orvane.lumetra", "host"));
  WAIT_FOR(settled());
  auto cards = shownChildren<CardButton>(page.get(), "activityCard");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_TRUE(cards[0]->clickable());
  EXPECT_FALSE(cards[1]->clickable());
  EXPECT_FALSE(cards[2]->clickable());
  EXPECT_EQ(shownChildren(cards[0], "activityLink").size(), 1u);
  EXPECT_TRUE(shownChildren(cards[1], "activityLink").empty());
  EXPECT_TRUE(shownChildren(cards[2], "activityLink").empty());
  // The card without an address is clicked first, so the single recorded address also proves that
  // this click opened nothing.
  QTest::mouseClick(cards[1], Qt::LeftButton);
  QTest::mouseClick(cards[0], Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), "https://jira.example/browse/WEB-1");
}

TEST_F(ActivityTest, ClientUsersCannotOpenIssues) {
  answer(Json::array({item("WEB", "WEB-1", "Done", "https://jira.example/browse/WEB-1")}));
  // The type "host" is not enough: with another organisation, the same kind of item as above gets
  // neither a link nor a click.
  start(person("northwind", "host"));
  WAIT_FOR(settled());
  auto cards = shownChildren<CardButton>(page.get(), "activityCard");
  ASSERT_EQ(cards.size(), 1u);
  QTest::mouseClick(cards[0], Qt::LeftButton);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(shownChildren(page.get(), "activityLink").empty());
}

TEST_F(ActivityTest, MobileLayoutHasNarrowMarginsAndNoRefreshButton) {
  answer(Json::array({item("WEB", "WEB-1", "Done")}));
  start(person("northwind", "client"), 599);
  WAIT_FOR(settled());
  EXPECT_TRUE(shownChildren(page.get(), "refreshButton").empty());
  auto cards = shownChildren(page.get(), "activityCard");
  ASSERT_EQ(cards.size(), 1u);
  // Measured from the page's edge through mapTo, because a card's own x is relative to its parent
  // widget.
  EXPECT_EQ(cards[0]->mapTo(page.get(), QPoint(0, 0)).x(), 12);
}

}  // namespace
}  // namespace orvane::test

#include "dashboard_recent_activity_page_test.moc"
