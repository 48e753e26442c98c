// The shell from the keyboard: the order and names of the tab stops on each screen, the refresh
// keys and the keys that choose a tab.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "main_header.h"
#include "main_keys.h"
#include "main_page_frame.h"
#include "main_page_widgets.h"
#include "notifications_bell.h"
#include "notifications_composer.h"
#include "notifications_panel.h"
#include "organisations_users_view.h"
#include "projects_editor_page.h"
#include "projects_project_page.h"
#include "refresh_confirm.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// Reads the tab stops of each screen from Qt's focus chain and sends key presses to the window,
// checking which controls are reached and what the keys do. tabStops collects the widgets and
// namesOf turns them into accessible names, so a control that is lost, renamed or moved shows up
// as a different list. The workspace tests sign in through the demo route of the test server. The
// two that press keys do so afresh for each case and close the workspace at its end, while the
// tab-stop test walks its tabs in one session. The last test needs no workspace and watches a
// single scroll list hand on its focus.
QString nameOf(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// The widgets Tab stops at, in order: the window's focus chain, those that take Tab and are shown.
std::vector<QWidget*> tabStops(QWidget* window) {
  // Disabled widgets are kept in the list, since leaving them out here would hide them from
  // expectNamedAndEnabled.
  std::vector<QWidget*> stops;
  // The focus chain is a ring, so the walk ends when it is back at the window. isVisible is false
  // for a widget with a hidden ancestor, which drops the controls of screens that are not showing.
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible()) stops.push_back(w);
  return stops;
}

using Names = std::vector<std::string>;

// A widget without an accessible name gives an empty string and keeps its place, so it fails the
// comparison instead of vanishing from it.
Names namesOf(const std::vector<QWidget*>& stops) {
  Names names;
  for (QWidget* w : stops) names.push_back(nameOf(w).toStdString());
  return names;
}

Json project(const char* id, const char* name) {
  return Json{{"id", id}, {"name", name}, {"clientName", "Northwind"}, {"serviceStatus", "Healthy"}};
}

Json projects(int count) {
  Json list = Json::array();
  for (int i = 1; i <= count; ++i) {
    const std::string id = "p" + std::to_string(i);
    list.push_back(project(id.c_str(), ("Project " + std::to_string(i)).c_str()));
  }
  return Json{{"projects", list}};
}

QWidget* focused() { return QApplication::focusWidget(); }

// The key as the user presses it: to the widget that has the focus.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(focused(), k, modifiers); }

bool holdsFocus(const QWidget* w) { return w && focused() && (focused() == w || w->isAncestorOf(focused())); }

// The card is wholly inside the view of the list around it.
bool inView(QWidget* card) {
  for (QWidget* w = card->parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w))
      return scroll->viewport()->rect().contains(QRect(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size()));
  return false;
}

// The control a card gives the keyboard: the card itself, else its first control.
QWidget* stopOf(QWidget* card) {
  if (card->focusPolicy() & Qt::TabFocus) return card;
  for (QWidget* w : card->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) return w;
  return nullptr;
}

QWidget* cardWithRecord(QWidget* root, const char* name, const char* id) {
  for (QWidget* card : shownChildren(root, name))
    if (card->property(recordIdProperty).toString() == id) return card;
  return nullptr;
}

Json users(int count) {
  Json list = Json::array();
  for (int i = 1; i <= count; ++i) {
    const std::string id = "u" + std::to_string(i);
    list.push_back(Json{{"id", id},
                        {"displayName", "Name of " + id},
                        {"email", id + "@northwind.co"},
                        {"role", "user"},
                        {"enabled", true},
                        {"sessions", 1}});
  }
  return Json{{"users", list}, {"readOnly", false}, {"canManageRoles", true}};
}

QCoro::Task<> answerInto(QCoro::Task<bool> question, std::shared_ptr<std::optional<bool>> answer) {
  *answer = co_await std::move(question);
}

class KeyboardTest : public WorkspaceFixture {
 protected:
  static Json hostAdmin() { return user("a", "orvane.lumetra", "administrator", "host"); }
  void signIn(const Json& who) {
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(who)});
    start();
    WAIT_FOR(!session().restoring());
    ws().organisationController()->setText("demo");
    click("continueButton");
    WAIT_FOR(session().currentUser() != nullptr);
  }
  // Shortcuts act only in the active window.
  void activate() {
    app().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app()));
  }
  void press(const QKeySequence& keys) {
    const QKeyCombination combination = keys[0];
    QTest::keyClick(&app(), combination.key(), combination.keyboardModifiers());
  }
  LoadingPage* tabPage() const { return qobject_cast<LoadingPage*>(frame()->currentPage()); }
  // Shows the tab with its answer in.
  void showTab(int index) {
    frame()->tabBar()->setCurrentIndex(index);
    // The first tab was shown at sign-in, before its answer was set up.
    if (index == 0) tabPage()->load();
    WAIT_FOR(tabPage()->loaded());
  }
  // A page above the tabs with the users of northwind on it, as the organisation editor shows them.
  OrganisationUsers* pushUsers() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* view = new OrganisationUsers(session().api(), "northwind", nullptr, false);
    layout->addWidget(view);
    ws().navigator().push(page);
    if (!QTest::qWaitFor([&] { return view->users().has_value(); }, 5000)) return nullptr;
    return view;
  }
  void serveLists() {
    server.on("GET", "/api/v1/projects", Reply{200, projects(30)});
    server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}, {"releases", Json::array()}}});
    Json activity = Json::array();
    for (int i = 1; i <= 30; ++i)
      activity.push_back(Json{{"key", "HP-" + std::to_string(i)},
                              {"summary", "Change " + std::to_string(i)},
                              {"projectKey", "HP"},
                              {"status", "Done"},
                              {"updated", "2024-05-01T10:00:00Z"},
                              {"url", "https://jira.example/browse/HP-" + std::to_string(i)}});
    server.on("GET", "/api/v1/jira/activity", Reply{200, Json{{"activity", activity}}});
    Json organisations = Json::array();
    for (const char* code : {"acme", "bluepeak", "northwind", "demo"})
      organisations.push_back(Json{{"code", code}, {"name", std::string("Org ") + code}});
    server.on("GET", "/api/v1/organisations", Reply{200, Json{{"organisations", organisations}}});
    server.on("GET", "/api/v1/organisations/own",
              Reply{200, Json{{"code", "orvane.lumetra"}, {"name", "Orvane Lumetra"}, {"kind", "host"}}});
    server.on("GET", "/api/v1/organisations/northwind/users", Reply{200, users(12)});
  }
  void expectNamedAndEnabled(const std::vector<QWidget*>& stops) {
    for (QWidget* w : stops) {
      SCOPED_TRACE(w->metaObject()->className() + (" " + w->objectName()).toStdString());
      EXPECT_TRUE(w->isEnabled());
      EXPECT_FALSE(nameOf(w).trimmed().isEmpty());
    }
  }
};

TEST_F(KeyboardTest, SignedOutScreensStopOnTheirControlsInOrder) {
  server.on("GET", "/api/v1/auth/options", [](const Request& r) {
    return Reply{200, r.target.find("acme") != std::string::npos ? Json{{"sso", true}} : Json{{"passwordLogin", true}}};
  });
  server.on("POST", "/api/v1/auth/desktop/start",
            Reply{200, Json{{"id", 1}, {"url", (server.baseUrl() + "/sso/login").toStdString()}}});
  start();
  WAIT_FOR(!session().restoring());
  EXPECT_EQ(namesOf(tabStops(&app())), (Names{"Organisation code", "Continue", "Privacy policy", "Support"}));
  expectNamedAndEnabled(tabStops(&app()));

  ws().organisationController()->setText("northwind");
  click("continueButton");
  WAIT_FOR(session().passwordStep() && !session().busy());
  EXPECT_EQ(namesOf(tabStops(&app())),
            (Names{"Organisation code", "Client email", "Password", "Sign in", "Privacy policy", "Support"}));
  expectNamedAndEnabled(tabStops(&app()));

  // Editing the code leaves the password step; this code signs in in the browser.
  ws().organisationController()->clear();
  type(ws().organisationController(), "acme");
  click("continueButton");
  WAIT_FOR(!session().signInLink().isEmpty());
  EXPECT_EQ(namesOf(tabStops(&app())), (Names{"Open again", "Copy link", "Cancel"}));
}

TEST_F(KeyboardTest, SignedInFrameStopsOnHeaderThenTabsThenPage) {
  struct Case {
    const char* name;
    int tab;
    Json projects;  // the answer of the projects list, for the tab's page
    bool listStop;  // the page's list takes a stop of its own: nothing in it takes focus
  };
  const Json activity = {{"activity", Json::array({Json{{"key", "HP-1"},
                                                        {"summary", "Fix the search"},
                                                        {"projectKey", "HP"},
                                                        {"status", "Done"},
                                                        {"updated", "2024-05-01T10:00:00Z"}}})}};
  server.on("GET", "/api/v1/jira/activity", Reply{200, activity});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}}});
  server.on("GET", "/api/v1/organisations",
            Reply{200, Json{{"organisations", Json::array({Json{{"code", "northwind"}, {"name", "Northwind"}}})}}});
  server.on("GET", "/api/v1/organisations/own",
            Reply{200, Json{{"code", "orvane.lumetra"}, {"name", "Orvane Lumetra"}, {"kind", "host"}}});
  const std::vector<Case> cases = {
      {"dashboard", 0, Json::array(), false},
      {"recent activity", 1, Json::array(), true},
      {"projects", 2, Json::array({project("p1", "Harbour Portal")}), false},
      {"organisations", 3, Json::array(), false},
  };
  signIn(hostAdmin());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", c.projects}}});
    frame()->tabBar()->setCurrentIndex(c.tab);
    // The first tab was shown at sign-in, before its answer was set up.
    if (c.tab == 0) tabPage()->load();
    if (LoadingPage* page = tabPage()) {
      WAIT_FOR(page->loaded());
    }
    WAIT_FOR(frame()->currentPage()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const std::vector<QWidget*> stops = tabStops(&app());
    ASSERT_GE(stops.size(), 2u);
    EXPECT_EQ(stops[0], frame()->header()->userMenuButton());
    const auto bar = std::find(stops.begin(), stops.end(), frame()->tabBar());
    ASSERT_NE(bar, stops.end());
    for (auto it = stops.begin(); it != bar; ++it)
      EXPECT_TRUE(frame()->header()->isAncestorOf(*it)) << nameOf(*it).toStdString();
    for (auto it = bar + 1; it != stops.end(); ++it)
      EXPECT_TRUE(frame()->currentPage()->isAncestorOf(*it)) << nameOf(*it).toStdString();
    const bool listStop =
        std::any_of(bar + 1, stops.end(), [](QWidget* w) { return qobject_cast<QScrollArea*>(w) != nullptr; });
    EXPECT_EQ(listStop, c.listStop);
    expectNamedAndEnabled(stops);
  }

  // Impersonating, the banner's button comes between the header and the tabs.
  server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{200, grant(user("u2"), "imp")});
  session().loginAs("northwind", "u2");
  WAIT_FOR(openDialog() != nullptr);
  QTest::mouseClick(openDialog()->findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
  WAIT_FOR(session().impersonating() && !session().busy());
  // The new header is shown on the next turn of the event loop.
  WAIT_FOR(frame()->header()->isVisible());
  const Names names = namesOf(tabStops(&app()));
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(Names(names.begin(), names.begin() + 4),
            (Names{"User menu, User u2", "Notifications", "Return to my account", "Dashboard"}));
}

TEST_F(KeyboardTest, RefreshKeysReloadTheShownPage) {
  struct Case {
    const char* name;
    QKeySequence keys;
    enum { none, project, editor } pushed;
  };
  const std::vector<Case> cases = {
      {"tab page by F5", QKeySequence(Qt::Key_F5), Case::none},
      {"tab page by Ctrl+R", QKeySequence(Qt::CTRL | Qt::Key_R), Case::none},
      {"pushed project page by F5", QKeySequence(Qt::Key_F5), Case::project},
      {"pushed project page by Ctrl+R", QKeySequence(Qt::CTRL | Qt::Key_R), Case::project},
      {"pushed page that loads nothing", QKeySequence(Qt::Key_F5), Case::editor},
  };
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array({project("p1", "Harbour Portal")})}}});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"releases", Json::array()}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(user("u"));
    activate();
    frame()->tabBar()->setCurrentIndex(2);
    LoadingPage* tab = tabPage();
    WAIT_FOR(tab->loaded());
    LoadingPage* pushedPage = nullptr;
    if (c.pushed == Case::project) {
      pushedPage = new ProjectPage(session().api(), session().currentUser(),
                                   std::make_shared<Json>(project("p1", "Harbour Portal")));
      ws().navigator().push(pushedPage);
      WAIT_FOR(pushedPage->loaded());
    } else if (c.pushed == Case::editor) {
      ws().navigator().push(new PlaceholderPage("Edit project", "Nothing to load"));
    }
    const int tabLoads = tab->loadCounter();
    const int pushedLoads = pushedPage ? pushedPage->loadCounter() : 0;
    press(c.keys);
    EXPECT_EQ(tab->loadCounter(), tabLoads + (c.pushed == Case::none ? 1 : 0));
    if (pushedPage) {
      EXPECT_EQ(pushedPage->loadCounter(), pushedLoads + 1);
    }
    close();
  }
}

TEST_F(KeyboardTest, EnterOnTheHeaderOpensTheUserMenuAndTheInbox) {
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  server.on("GET", "/api/v1/notifications*", Reply{200, Json{{"notifications", Json::array()}, {"unread", 0}}});
  signIn(user("u"));
  activate();
  QToolButton* menuButton = frame()->header()->userMenuButton();
  menuButton->setFocus(Qt::TabFocusReason);
  WAIT_FOR(menuButton->hasFocus());
  QTest::keyClick(menuButton, Qt::Key_Return);
  auto* menu = find<QMenu>("userMenu");
  ASSERT_NE(menu, nullptr);
  WAIT_FOR(menu->isVisible());
  menu->hide();

  auto* bell = find<NotificationBell>("notificationBell");
  ASSERT_NE(bell, nullptr);
  activate();
  bell->setFocus(Qt::TabFocusReason);
  WAIT_FOR(bell->hasFocus());
  QTest::keyClick(bell, Qt::Key_Enter, Qt::KeypadModifier);
  WAIT_FOR(bell->panel() && bell->panel()->isVisible());
  bell->panel()->reject();
}

// Up and Down go from card to card in reading order, Home and End to the ends, past the cards a
// lazy list has not made yet, and the card the keyboard lands on is scrolled into view.
TEST_F(KeyboardTest, UpAndDownWalkTheCardsOfEveryList) {
  struct Case {
    const char* name;
    int tab;  // -1: the users of an organisation, on a page above the tabs
    const char* card;
    int count;
    const char* before;  // a card of the same list before those (the status summary)
    bool walk;           // to the last card by Down, else by End
  };
  const std::vector<Case> cases = {
      {"projects by End", 2, "projectCard", 30, nullptr, false},
      {"recent activity", 1, "activityCard", 30, nullptr, true},
      {"projects by Down", 2, "projectCard", 30, nullptr, true},
      {"next releases", 0, "nextReleaseCard", 30, "service-status-summary", true},
      {"organisations", 3, "organisationCard", 5, nullptr, false},
      {"users", -1, "userCard", 12, nullptr, true},
  };
  installKeyRules();
  serveLists();
  signIn(hostAdmin());
  activate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* page = nullptr;
    if (c.tab >= 0) {
      showTab(c.tab);
      page = frame()->currentPage();
    } else {
      page = pushUsers();
      ASSERT_NE(page, nullptr);
    }
    WAIT_FOR(shownChildren(page, c.card).size() >= 2);
    // The cards in the order the keys visit them.
    auto cards = [&] {
      std::vector<QWidget*> all = shownChildren(page, c.card);
      if (c.before) all.insert(all.begin(), shownChild(page, c.before));
      return all;
    };
    const std::vector<QWidget*> start = cards();
    ASSERT_NE(stopOf(start[0]), nullptr);
    stopOf(start[0])->setFocus(Qt::TabFocusReason);
    WAIT_FOR(holdsFocus(start[0]));
    key(Qt::Key_Up);
    EXPECT_TRUE(holdsFocus(start[0])) << "the first card keeps the focus";
    key(Qt::Key_Down);
    EXPECT_TRUE(holdsFocus(start[1]));
    key(Qt::Key_Down);
    EXPECT_TRUE(holdsFocus(cards()[2]));
    key(Qt::Key_Up, Qt::KeypadModifier);
    EXPECT_TRUE(holdsFocus(start[1]));
    // End, or Down one card at a time, reaches the last card, however many the list has made.
    if (c.walk) {
      for (int presses = 0; presses < 2 * c.count && !holdsFocus(cards().back()); ++presses) {
        key(Qt::Key_Down);
        QCoreApplication::processEvents();
      }
    } else {
      key(Qt::Key_End);
    }
    ASSERT_EQ(static_cast<int>(shownChildren(page, c.card).size()), c.count);
    QWidget* last = cards().back();
    EXPECT_TRUE(holdsFocus(last));
    WAIT_FOR(inView(last));
    key(Qt::Key_Down);
    EXPECT_TRUE(holdsFocus(last)) << "the last card keeps the focus";
    key(Qt::Key_Home);
    EXPECT_TRUE(holdsFocus(cards()[0]));
    WAIT_FOR(inView(cards()[0]));
    if (c.tab < 0) ws().navigator().closeAllAboveRoot();
  }
}

// Fields keep their arrow keys: only a card, or a button on one, hands them to the list.
TEST(CardKeysTest, ArrowsInAFieldStayWithTheField) {
  installKeyRules();
  QWidget window;
  auto* outer = new QVBoxLayout(&window);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  std::vector<QLineEdit*> fields;
  for (int i = 0; i < 2; ++i) {
    auto* card = new QFrame;
    card->setProperty("card", true);
    auto* inside = new QVBoxLayout(card);
    fields.push_back(new QLineEdit("text"));
    inside->addWidget(fields.back());
    layout->addWidget(card);
  }
  outer->addWidget(listScroll(column, "list"));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  fields[0]->setFocus();
  WAIT_FOR(fields[0]->hasFocus());
  fields[0]->setCursorPosition(2);
  key(Qt::Key_End);
  EXPECT_EQ(fields[0]->cursorPosition(), 4);
  key(Qt::Key_Down);
  EXPECT_TRUE(fields[0]->hasFocus());
}

// Back (its button, Escape or Alt+Left) returns the keyboard to what opened the page: the list
// that loads again finds the card by its record, the same control on it where there is one, and
// the page's first control when the record has gone.
TEST_F(KeyboardTest, BackReturnsTheKeyboardToTheCardThatOpenedThePage) {
  enum class Back { button, escape, altLeft };
  struct Case {
    const char* name;
    int tab;
    const char* card;
    const char* id;
    const char* control;  // on the card; the card itself when none
    Back back;
    bool gone;  // the record is not in the list any more when it loads again
  };
  const std::vector<Case> cases = {
      {"project by Escape", 2, "projectCard", "p2", nullptr, Back::escape, false},
      {"project by Alt+Left", 2, "projectCard", "p2", nullptr, Back::altLeft, false},
      {"project by the back button", 2, "projectCard", "p2", nullptr, Back::button, false},
      {"project that went meanwhile", 2, "projectCard", "p2", nullptr, Back::escape, true},
      {"next release of a project", 0, "nextReleaseCard", "p3", "seeAllReleases", Back::escape, false},
      {"organisation", 3, "organisationCard", "bluepeak", nullptr, Back::escape, false},
  };
  serveLists();
  server.on("GET", "/api/v1/projects", Reply{200, projects(4)});
  signIn(hostAdmin());
  activate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/api/v1/projects", Reply{200, projects(4)});
    showTab(c.tab);
    LoadingPage* page = tabPage();
    QWidget* card = nullptr;
    WAIT_FOR(card = cardWithRecord(page, c.card, c.id));
    QWidget* opener = c.control ? shownChild(card, c.control) : card;
    ASSERT_NE(opener, nullptr);
    opener->setFocus(Qt::TabFocusReason);
    WAIT_FOR(opener->hasFocus());
    const int loads = page->loadCounter();
    key(Qt::Key_Return);
    WAIT_FOR(ws().navigator().depth() == 1);
    if (c.gone) server.on("GET", "/api/v1/projects", Reply{200, projects(1)});
    QWidget* pushed = ws().navigator().currentWidget();
    pushed->activateWindow();
    if (c.back == Back::button) {
      auto* back = shownChild<QToolButton>(pushed, "backButton");
      ASSERT_NE(back, nullptr);
      back->setFocus(Qt::TabFocusReason);
      WAIT_FOR(back->hasFocus());
      key(Qt::Key_Return);
    } else {
      press(c.back == Back::escape ? QKeySequence(Qt::Key_Escape) : QKeySequence(Qt::ALT | Qt::Key_Left));
    }
    WAIT_FOR(ws().navigator().depth() == 0);
    WAIT_FOR(page->loadCounter() > loads && page->loaded());
    if (c.gone) {
      const std::vector<QWidget*> stops = tabStops(&app());
      const auto first = std::find_if(stops.begin(), stops.end(), [&](QWidget* w) { return page->isAncestorOf(w); });
      ASSERT_NE(first, stops.end());
      WAIT_FOR(focused() == *first);
      continue;
    }
    QWidget* again = nullptr;
    WAIT_FOR((again = cardWithRecord(page, c.card, c.id)) && holdsFocus(again));
    if (c.control) {
      EXPECT_EQ(focused()->objectName(), c.control);
    } else {
      EXPECT_EQ(focused(), again);
    }
  }
}

// A page that loads nothing again keeps the control that opened the next page, and the way back
// leads through each page to the list.
TEST_F(KeyboardTest, BackThroughTwoPagesReturnsToEachOpener) {
  Json list = projects(3);
  for (Json& p : list["projects"]) p["canEdit"] = true;
  server.on("GET", "/api/v1/projects", Reply{200, list});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"releases", Json::array()}}});
  server.on("GET", "/api/v1/projects/options", Reply{200, Json{{"organisations", Json::array()}}});
  signIn(hostAdmin());
  activate();
  showTab(2);
  LoadingPage* page = tabPage();
  QWidget* card = nullptr;
  WAIT_FOR(card = cardWithRecord(page, "projectCard", "p2"));
  card->setFocus(Qt::TabFocusReason);
  WAIT_FOR(card->hasFocus());
  key(Qt::Key_Return);
  WAIT_FOR(ws().navigator().depth() == 1);
  auto* projectPage = qobject_cast<ProjectPage*>(ws().navigator().currentWidget());
  ASSERT_NE(projectPage, nullptr);
  WAIT_FOR(projectPage->loaded());
  auto* edit = shownChild<QToolButton>(projectPage, "editProjectButton");
  ASSERT_NE(edit, nullptr);
  edit->setFocus(Qt::TabFocusReason);
  WAIT_FOR(edit->hasFocus());
  key(Qt::Key_Return);
  WAIT_FOR(ws().navigator().depth() == 2);
  QPointer<QWidget> editor = ws().navigator().currentWidget();
  WAIT_FOR(editor->isVisible());
  press(QKeySequence(Qt::Key_Escape));
  WAIT_FOR(ws().navigator().depth() == 1);
  WAIT_FOR(focused() == edit);
  press(QKeySequence(Qt::Key_Escape));
  WAIT_FOR(ws().navigator().depth() == 0);
  WAIT_FOR(holdsFocus(cardWithRecord(page, "projectCard", "p2")));
}

TEST_F(KeyboardTest, CtrlDigitsChooseTheTabs) {
  struct Case {
    const char* name;
    Json who;
    bool pushed;
    int digit;
    int expected;  // the tab shown afterwards; the first tab is shown before
    bool closes;   // the pushed page closes
  };
  const std::vector<Case> cases = {
      {"second tab", user("u"), false, 2, 1, false},
      {"third tab", user("u"), false, 3, 2, false},
      {"fourth of four", hostAdmin(), false, 4, 3, false},
      {"fourth of three", user("u"), false, 4, 0, false},
      {"from a pushed page", hostAdmin(), true, 3, 2, true},
      {"no such tab from a pushed page", user("u"), true, 4, 0, false},
  };
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.who);
    activate();
    QPointer<QWidget> page;
    if (c.pushed) {
      page = new PlaceholderPage("Project", "Above the frame");
      ws().navigator().push(page);
    }
    press(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + c.digit)));
    EXPECT_EQ(ws().navigator().depth(), c.pushed && !c.closes ? 1 : 0);
    if (page && !c.closes) ws().navigator().pop(page);
    EXPECT_EQ(frame()->tabBar()->currentIndex(), c.expected);
    close();
  }
}

// An editor with changes asks before Ctrl+digit takes it away: "Keep editing" leaves every page,
// the text and the tab as they were; "Discard" closes them all and shows the tab.
TEST_F(KeyboardTest, CtrlDigitAsksBeforeClosingAnEditorWithChanges) {
  installKeyRules();
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"releases", Json::array()}}});
  server.on("GET", "/api/v1/projects/options", Reply{200, Json{{"organisations", Json::array()}}});
  signIn(hostAdmin());
  activate();
  Json record = project("p1", "Harbour Portal");
  record["canEdit"] = true;
  auto shared = std::make_shared<Json>(record);
  ws().navigator().push(new ProjectPage(session().api(), session().currentUser(), shared));
  QPointer<QWidget> editor = makeProjectEditor(session().api(), session().currentUser(), shared, services());
  ws().navigator().push(editor);
  auto* name = shownChild<QLineEdit>(editor, "projectName");
  ASSERT_NE(name, nullptr);
  WAIT_FOR(name->isEnabled());
  name->setFocus();
  WAIT_FOR(name->hasFocus());
  QTest::keyClicks(name, " 2");

  for (bool discard : {false, true}) {
    SCOPED_TRACE(discard ? "Discard" : "Keep editing");
    activate();
    press(QKeySequence(Qt::CTRL | Qt::Key_3));
    QDialog* dialog = nullptr;
    WAIT_FOR(dialog = openDialog());
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), "Discard changes?");
    dialog->activateWindow();
    WAIT_FOR(focused() && dialog->isAncestorOf(focused()));
    if (discard) {
      auto* yes = dialog->findChild<QPushButton*>("confirmAccept");
      yes->setFocus();
      WAIT_FOR(yes->hasFocus());
    }
    // Enter answers with the focused button; the dialog opens on "Keep editing".
    key(Qt::Key_Return);
    WAIT_FOR(!openDialog() && !ws().navigator().asking());
    if (!discard) {
      EXPECT_EQ(ws().navigator().depth(), 2);
      EXPECT_EQ(ws().navigator().currentWidget(), editor.data());
      EXPECT_EQ(name->text(), "Harbour Portal 2");
      EXPECT_EQ(frame()->tabBar()->currentIndex(), 0);
    }
  }
  WAIT_FOR(!editor);
  EXPECT_EQ(ws().navigator().depth(), 0);
  EXPECT_EQ(frame()->tabBar()->currentIndex(), 2);
}

// The default button of a question: the confirming one, but Cancel where the action destroys.
TEST_F(KeyboardTest, EnterAnswersAQuestionWithItsDefaultButton) {
  installKeyRules();
  struct Case {
    const char* name;
    bool destructive;
    bool cancelIsDefault;
    bool yes;  // what Enter answers
  };
  const std::vector<Case> cases = {
      {"a question that saves", false, false, true},
      {"a question that deletes", true, false, false},
      {"a question that keeps by default", false, true, false},
  };
  start();
  activate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Confirmation question{"Title", "Text", "Go"};
    question.destructive = c.destructive;
    question.cancelIsDefault = c.cancelIsDefault;
    auto answer = std::make_shared<std::optional<bool>>();
    answerInto(confirm(&ws(), question), answer);
    QDialog* dialog = nullptr;
    WAIT_FOR(dialog = openDialog());
    auto* accept = dialog->findChild<QPushButton*>("confirmAccept");
    EXPECT_EQ(accept->property("danger").toBool(), c.destructive);
    dialog->activateWindow();
    WAIT_FOR(focused() && dialog->isAncestorOf(focused()));
    key(Qt::Key_Return);
    WAIT_FOR(answer->has_value());
    EXPECT_EQ(**answer, c.yes);
  }
}

// Enter in a single-line field of a form dialog sends the form; the focused button keeps its own.
TEST_F(KeyboardTest, EnterInAFormDialogFieldSendsTheForm) {
  installKeyRules();
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  server.on("GET", "/api/v1/organisations/northwind/users", Reply{200, users(1)});
  server.on("POST", "/api/v1/organisations/northwind/users", Reply{200, Json::object()});
  signIn(hostAdmin());
  activate();
  OrganisationUsers* view = pushUsers();
  ASSERT_NE(view, nullptr);
  auto* add = shownChild<QToolButton>(view, "addUserButton");
  ASSERT_NE(add, nullptr);
  add->setFocus(Qt::TabFocusReason);
  WAIT_FOR(add->hasFocus());
  key(Qt::Key_Return);
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog("organisationUserDialog"));
  dialog->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  for (const auto& [field, value] : {std::pair{"userField_firstName", "Una"}, std::pair{"userField_lastName", "Tester"},
                                     std::pair{"userField_email", "una@northwind.co"}}) {
    auto* edit = shownChild<QLineEdit>(dialog, field);
    ASSERT_NE(edit, nullptr) << field;
    edit->setFocus();
    WAIT_FOR(edit->hasFocus());
    QTest::keyClicks(edit, value);
  }
  key(Qt::Key_Return);
  WAIT_FOR(server.requests("POST", "/api/v1/organisations/northwind/users").size() == 1);
  WAIT_FOR(!openDialog("organisationUserDialog"));
}

// Enter in the composer's title asks for the recipients; Enter on the list of them never sends:
// the question that sends defaults to Cancel, and only "Confirm send" itself sends.
TEST_F(KeyboardTest, EnterSendsANotificationOnlyFromConfirmSend) {
  installKeyRules();
  const Json people = {
      {"recipients",
       Json::array({Json{{"id", "u1"}, {"name", "Ada"}, {"email", "ada@x.test"}, {"organisation", "X"}}})},
      {"targetName", "Harbour Portal"}};
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  server.on("POST", "/api/v1/notifications/preview", Reply{200, people});
  server.on("POST", "/api/v1/notifications/send", Reply{200, Json{{"sent", 1}}});
  signIn(hostAdmin());
  QPointer<NotificationComposer> composer =
      new NotificationComposer(session().api(), "project", "p1", "Harbour Portal", &app());
  composer->open();
  composer->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(composer));
  composer->messageField()->setFocus();
  WAIT_FOR(composer->messageField()->hasFocus());
  QTest::keyClicks(composer->messageField(), "Search is down");
  composer->titleField()->setFocus();
  WAIT_FOR(composer->titleField()->hasFocus());
  QTest::keyClicks(composer->titleField(), "Maintenance");
  for (bool confirmed : {false, true}) {
    SCOPED_TRACE(confirmed ? "Confirm send" : "the default");
    if (confirmed) {
      composer->activateWindow();
      composer->titleField()->setFocus();
      WAIT_FOR(composer->titleField()->hasFocus());
    }
    key(Qt::Key_Return);
    QDialog* dialog = nullptr;
    WAIT_FOR(dialog = openDialog("recipientConfirmation"));
    dialog->activateWindow();
    WAIT_FOR(focused() && dialog->isAncestorOf(focused()));
    if (confirmed) {
      auto* send = dialog->findChild<QPushButton*>("confirmationAccept");
      send->setFocus();
      WAIT_FOR(send->hasFocus());
    }
    key(Qt::Key_Return);
    WAIT_FOR(!openDialog("recipientConfirmation"));
    if (!confirmed) {
      QTest::qWait(20);
      EXPECT_TRUE(server.requests("POST", "/api/v1/notifications/send").empty());
      EXPECT_TRUE(composer && composer->isVisible());
      WAIT_FOR(!composer->busy());
    }
  }
  WAIT_FOR(server.requests("POST", "/api/v1/notifications/send").size() == 1);
  WAIT_FOR(!composer || !composer->isVisible());
  delete composer.data();
}

// The questions of the users list that take something away open on Cancel: Enter sends nothing.
TEST_F(KeyboardTest, EnterOnTheUsersQuestionsThatTakeAwayKeepsEverything) {
  installKeyRules();
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  server.on("GET", "/api/v1/organisations/northwind/users", Reply{200, users(1)});
  signIn(hostAdmin());
  activate();
  OrganisationUsers* view = pushUsers();
  ASSERT_NE(view, nullptr);
  QWidget* card = shownChild(view, "userCard");
  ASSERT_NE(card, nullptr);
  server.clearRequests();
  for (const auto& [button, title] : {std::pair{"deleteUserButton", "Delete user Name of u1?"},
                                      std::pair{"endSessionButton", "End all sessions of Name of u1?"}}) {
    SCOPED_TRACE(button);
    activate();
    auto* action = shownChild<QPushButton>(card, button);
    ASSERT_NE(action, nullptr);
    action->setFocus(Qt::TabFocusReason);
    WAIT_FOR(action->hasFocus());
    key(Qt::Key_Return);
    QDialog* dialog = nullptr;
    WAIT_FOR(dialog = openDialog());
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), title);
    dialog->activateWindow();
    WAIT_FOR(focused() == dialog->findChild<QPushButton*>("confirmCancel"));
    key(Qt::Key_Return);
    WAIT_FOR(!openDialog());
  }
  QTest::qWait(20);
  for (const Request& r : server.requests()) EXPECT_NE(r.method, "POST") << r.target;
}

// The Login-As question names the user it acts as; the server is told only who by the path.
TEST_F(KeyboardTest, LoginAsFromTheKeyboardNamesTheUser) {
  installKeyRules();
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  server.on("GET", "/api/v1/organisations/northwind/users", Reply{200, users(2)});
  server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{200, grant(user("u2"), "imp")});
  signIn(hostAdmin());
  activate();
  OrganisationUsers* view = pushUsers();
  ASSERT_NE(view, nullptr);
  QWidget* card = nullptr;
  for (QWidget* w : shownChildren(view, "userCard"))
    if (w->property("userId").toString() == "u2") card = w;
  ASSERT_NE(card, nullptr);
  auto* button = shownChild<QPushButton>(card, "loginAsButton");
  ASSERT_NE(button, nullptr);
  button->setFocus(Qt::TabFocusReason);
  WAIT_FOR(button->hasFocus());
  key(Qt::Key_Return);
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog());
  EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), "Log in as Name of u2?");
  dialog->activateWindow();
  WAIT_FOR(focused() == dialog->findChild<QPushButton*>("confirmAccept"));
  key(Qt::Key_Return);
  WAIT_FOR(session().impersonating() && !session().busy());
  const auto asked = server.requests("POST", "/api/v1/organisations/northwind/users/u2/login-as");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].body, "{}");
}

}  // namespace
}  // namespace orvane::test

namespace orvane::test {

// A form that starts busy (every field disabled) gives its list the focus; once the fields are
// enabled the list's own stop would be a dead one, and the focus goes on to the first field.
TEST(ListScrollTest, GivesUpItsStopAndTheFocusWhenItsItemsBecomeEnabled) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* column = new QWidget;
  auto* items = new QVBoxLayout(column);
  auto* first = new QLineEdit;
  auto* second = new QLineEdit;
  // The fields are disabled before listScroll sees them, so the list starts with nothing in it
  // that can take the focus and has to be a stop itself.
  for (QLineEdit* field : {first, second}) {
    field->setEnabled(false);
    items->addWidget(field);
  }
  QScrollArea* list = listScroll(column, "list");
  layout->addWidget(list);
  window.show();
  window.activateWindow();
  // Focus is given only in the active window; without this wait the list might never get it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
  list->setFocus();
  WAIT_FOR(list->hasFocus());
  for (QLineEdit* field : {first, second}) field->setEnabled(true);
  WAIT_FOR(list->focusPolicy() == Qt::NoFocus);
  // The first field in order gets the focus, although both were enabled one after the other before
  // the event loop ran again.
  EXPECT_EQ(QApplication::focusWidget(), first);
}

// Enter presses the button that has the focus, once, and only that one: in a dialog too, where Qt
// would otherwise hand the key to the dialog's default button.
TEST(EnterKeyTest, PressesTheFocusedButtonOnly) {
  installKeyRules();
  struct Case {
    const char* name;
    bool inDialog;
    bool focusDefault;  // in the dialog: the focus on its default button rather than the other
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const std::vector<Case> cases = {
      {"button on a page", false, false, Qt::Key_Return, Qt::NoModifier},
      {"keypad Enter", false, false, Qt::Key_Enter, Qt::KeypadModifier},
      {"button beside a dialog's default", true, false, Qt::Key_Return, Qt::NoModifier},
      {"a dialog's default button", true, true, Qt::Key_Return, Qt::NoModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QWidget> window(c.inDialog ? new QDialog : new QWidget);
    auto* layout = new QVBoxLayout(window.get());
    auto* push = new QPushButton("Cancel");
    push->setAutoDefault(false);
    auto* other = new QPushButton("Save");
    if (c.inDialog) other->setDefault(true);
    auto* tool = new QToolButton;
    tool->setText("Notifications");
    tool->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* w : {static_cast<QWidget*>(push), static_cast<QWidget*>(other), static_cast<QWidget*>(tool)})
      layout->addWidget(w);
    QSignalSpy pushed(push, &QPushButton::clicked), saved(other, &QPushButton::clicked),
        tooled(tool, &QToolButton::clicked);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QPushButton* focused = c.focusDefault ? other : push;
    focused->setFocus();
    WAIT_FOR(focused->hasFocus());
    QTest::keyClick(focused, c.key, c.modifiers);
    EXPECT_EQ(pushed.count(), c.focusDefault ? 0 : 1);
    EXPECT_EQ(saved.count(), c.focusDefault ? 1 : 0);
    // A held key presses once.
    QKeyEvent repeat(QEvent::KeyPress, c.key, c.modifiers, QString(), true);
    QApplication::sendEvent(focused, &repeat);
    EXPECT_EQ(pushed.count() + saved.count(), 1);

    tool->setFocus();
    WAIT_FOR(tool->hasFocus());
    QTest::keyClick(tool, c.key, c.modifiers);
    EXPECT_EQ(tooled.count(), 1);
    EXPECT_EQ(pushed.count() + saved.count(), 1);
  }
}

}  // namespace orvane::test
