// The shell from the keyboard: the order and names of the tab stops on each screen, the refresh
// keys and the keys that choose a tab.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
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
#include "notifications_panel.h"
#include "projects_project_page.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

QString nameOf(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// The widgets Tab stops at, in order: the window's focus chain, those that take Tab and are shown.
std::vector<QWidget*> tabStops(QWidget* window) {
  std::vector<QWidget*> stops;
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible()) stops.push_back(w);
  return stops;
}

using Names = std::vector<std::string>;

Names namesOf(const std::vector<QWidget*>& stops) {
  Names names;
  for (QWidget* w : stops) names.push_back(nameOf(w).toStdString());
  return names;
}

Json project(const char* id, const char* name) {
  return Json{{"id", id}, {"name", name}, {"clientName", "Northwind"}, {"serviceStatus", "Healthy"}};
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

TEST_F(KeyboardTest, CtrlDigitsChooseTheTabsOfTheFrameOnly) {
  struct Case {
    const char* name;
    Json who;
    bool pushed;
    int digit;
    int expected;  // the tab shown afterwards; the first tab is shown before
  };
  const std::vector<Case> cases = {
      {"second tab", user("u"), false, 2, 1},           {"third tab", user("u"), false, 3, 2},
      {"fourth of four", hostAdmin(), false, 4, 3},     {"fourth of three", user("u"), false, 4, 0},
      {"under a pushed page", hostAdmin(), true, 3, 0},
  };
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.who);
    activate();
    QWidget* page = nullptr;
    if (c.pushed) {
      page = new PlaceholderPage("Project", "Above the frame");
      ws().navigator().push(page);
    }
    press(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + c.digit)));
    if (page) ws().navigator().pop(page);
    EXPECT_EQ(frame()->tabBar()->currentIndex(), c.expected);
    close();
  }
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
  for (QLineEdit* field : {first, second}) {
    field->setEnabled(false);
    items->addWidget(field);
  }
  QScrollArea* list = listScroll(column, "list");
  layout->addWidget(list);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
  list->setFocus();
  WAIT_FOR(list->hasFocus());
  for (QLineEdit* field : {first, second}) field->setEnabled(true);
  WAIT_FOR(list->focusPolicy() == Qt::NoFocus);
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
