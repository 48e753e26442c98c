// The root screen: which screen shows when, the sign-in card's organisation and password steps
// with their fields, buttons and focus, and the signed-in frame.
#include <QAccessible>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

#include "main_card_button.h"
#include "main_header.h"
#include "main_page_frame.h"
#include "main_signin_card.h"
#include "notifications_bell.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// The widgets under root in the order a screen reader reads them: depth first through the accessible
// children.
std::vector<QObject*> readingOrder(QWidget* root) {
  // Walks the tree with an explicit stack instead of recursion. The root must have an accessible
  // interface, since it is used without a check; null children are skipped. An entry of the result
  // is null where an interface stands for no QObject.
  std::vector<QObject*> order;
  std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(root)};
  while (!pending.empty()) {
    QAccessibleInterface* a = pending.back();
    pending.pop_back();
    order.push_back(a->object());
    // Children are pushed last first, so the first child is popped next. For a root with children
    // A and B the result is root, A, everything below A, then B.
    for (int i = a->childCount() - 1; i >= 0; --i)
      if (QAccessibleInterface* child = a->child(i)) pending.push_back(child);
  }
  return order;
}

// Position of the object in the reading order, or order.size() when it is not there. A missing
// object thus compares as later than all others, so callers must also check the result against the
// size.
std::ptrdiff_t readAt(const std::vector<QObject*>& order, QObject* object) {
  return std::find(order.begin(), order.end(), object) - order.begin();
}

QAccessibleInterface* accessible(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Drives the signed-out screens through their widgets and answers the server's calls from the
// test. A test sets the vault, the timings and the server's replies first and then calls start(),
// because restoring a session begins there.
class WorkspaceTest : public WorkspaceFixture {
 protected:
  // Options for an organisation code, as the server answers them.
  void options(Json answer) { server.on("GET", "/api/v1/auth/options", Reply{200, std::move(answer)}); }
  // Returns an empty string both for a hidden or absent label and for a shown label without text,
  // so a comparison with "" does not tell these apart.
  QString message() const {
    auto* label = find<QLabel>("signInMessage");
    return shown(label) ? label->text() : QString();
  }
  // Either button counts, so this holds in the organisation step and in the password step alike.
  // Tests wait for it to learn that the restore has ended without a session.
  bool signInCardShown() const {
    return shown(find<QPushButton>("continueButton")) || shown(find<QPushButton>("signInButton"));
  }
  bool passwordStepShown() const { return shown(find<QPushButton>("signInButton")); }
  // Empties the field first, so a remembered or earlier code does not end up in front of the new
  // one.
  void continueWith(const QString& code) {
    ws().organisationController()->clear();
    type(ws().organisationController(), code);
    click("continueButton");
  }
  // Keys typed from here on go where the focus is, as a user's do.
  void activate() {
    // Focus checks and keys sent without a target widget need an active window. The assertion
    // leaves this helper only; the calling test goes on after a failure.
    app().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app()));
  }
  static void typeAtFocus(const QString& text) { QTest::keyClicks(nullptr, text); }
  // The cast picks the QWidget overload; a bare nullptr would fit the QWindow overload as well and
  // not compile.
  static void enterAtFocus() { QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return); }
};

TEST_F(WorkspaceTest, RestoreShowsOnlyTheProgressIndicatorUntilItEnds) {
  // The held vault does not answer until release(), which keeps the restore open for as long as
  // the test needs to look at the screen.
  auto held = std::make_shared<HeldVault>();
  vault = held;
  start();
  EXPECT_TRUE(shown(find("restoringIndicator")));
  EXPECT_FALSE(signInCardShown());
  // Runs the event loop for a while, so a restore that ended too early, or a card shown too early,
  // would have come up before the next checks.
  QTest::qWait(30);
  EXPECT_TRUE(session().restoring());
  EXPECT_FALSE(signInCardShown());
  held->release();
  WAIT_FOR(signInCardShown());
  EXPECT_FALSE(shown(find("restoringIndicator")));
  EXPECT_EQ(message(), "");
}

TEST_F(WorkspaceTest, RestoreWaitingOnTheKeyringSaysSo) {
  auto held = std::make_shared<HeldVault>();
  vault = held;
  // Shortens the delay after which a wait for the keyring is explained, so the note appears soon
  // while the vault is still held.
  timings.keyringNotice = 10ms;
  start();
  auto* note = find<QLabel>("restoringMessage");
  ASSERT_NE(note, nullptr);
  WAIT_FOR(shown(note));
  EXPECT_EQ(note->text(), "Waiting for the system keyring…");
  EXPECT_TRUE(shown(find("restoringIndicator")));
  held->release();
  WAIT_FOR(signInCardShown());
  // isHidden() asks whether the note itself was hidden. It would be false for a note that is out
  // of sight merely because its parent is. The check after it makes sure the keyring sentence did
  // not move on to the card's message line.
  EXPECT_TRUE(note->isHidden());
  EXPECT_EQ(message(), "");
}

TEST_F(WorkspaceTest, RememberedOrganisationCodeFillsTheField) {
  // The stored value is written before start(), so the field is filled from the preferences and
  // not by typing.
  preferences->setValue("orvane.organisation.v1", "northwind");
  start();
  WAIT_FOR(signInCardShown());
  EXPECT_EQ(ws().organisationController()->text(), "northwind");
}

TEST_F(WorkspaceTest, ContinueIsDisabledAndRelabelledWhileBusy) {
  // The handler blocks on the gate, which keeps the request unanswered and the session busy until
  // open(). The lambda holds its own copy of the gate, so it stays valid for as long as the
  // handler does.
  auto gate = server.gate();
  server.on("GET", "/api/v1/auth/options", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"passwordLogin", true}}};
  });
  start();
  WAIT_FOR(signInCardShown());
  continueWith("acme");
  auto* button = find<QPushButton>("continueButton");
  // Read straight after the click, without a wait: the busy state has to be in place by the time
  // the click returns.
  EXPECT_EQ(button->text(), "Please wait…");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(ws().organisationController()->isEnabled());
  // A second submit while busy sends nothing more.
  QTest::keyClick(ws().organisationController(), Qt::Key_Return);
  gate->open();
  WAIT_FOR(passwordStepShown());
  // Counted after the password step has appeared. Had the second Return sent a request too, the
  // count would be 2.
  EXPECT_EQ(server.requests("GET", "/api/v1/auth/options").size(), 1u);
  EXPECT_TRUE(ws().organisationController()->isEnabled());
}

TEST_F(WorkspaceTest, PasswordSignInSendsTheFieldsAndEmptiesThePasswordFirst) {
  options({{"passwordLogin", true}});
  auto gate = server.gate();
  server.on("POST", "/api/v1/auth/login", [gate](const Request&) {
    gate->wait();
    return Reply{200, grant(WorkspaceFixture::user("u7"), "token-7", 28800)};
  });
  start();
  WAIT_FOR(signInCardShown());
  continueWith("northwind");
  WAIT_FOR(passwordStepShown());
  type(ws().emailController(), "  ada@northwind.example ");
  type(ws().passwordController(), " s3cret ");
  QTest::keyClick(ws().passwordController(), Qt::Key_Return);
  // Two requests are the options lookup and the login. Once both have reached the server, the
  // login is held at the gate and the fields can be looked at in mid-flight.
  ASSERT_TRUE(server.waitForRequests(2));
  // The password is gone from its field while the request is on its way.
  EXPECT_EQ(ws().passwordController()->text(), "");
  EXPECT_FALSE(find<QPushButton>("signInButton")->isEnabled());
  gate->open();
  WAIT_FOR(session().currentUser() != nullptr);
  auto login = server.requests("POST", "/api/v1/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].header("Content-Type"), "application/json");
  EXPECT_EQ(login[0].json(),
            (Json{{"organisation", "northwind"}, {"email", "ada@northwind.example"}, {"password", " s3cret "}}));
}

TEST_F(WorkspaceTest, FailedPasswordSignInKeepsEmailAndDropsPassword) {
  options({{"passwordLogin", true}});
  server.on("POST", "/api/v1/auth/login", Reply{401, Json{{"error", "bad"}}});
  start();
  WAIT_FOR(signInCardShown());
  continueWith("northwind");
  WAIT_FOR(passwordStepShown());
  // Both fields are still empty here. The message is compared without a wait, so the refusal has
  // to come from the click itself and not from a server's answer.
  click("signInButton");
  EXPECT_EQ(message(), "Enter your organisation, email and password.");
  type(ws().emailController(), "ada@northwind.example");
  type(ws().passwordController(), "wrong");
  click("signInButton");
  // This sentence covers several causes, so it does not tell the user which of them it was; the
  // 401 answer's own "bad" is not shown.
  WAIT_FOR(message() == "Invalid credentials, password login disabled, or server unavailable.");
  EXPECT_EQ(ws().passwordController()->text(), "");
  EXPECT_EQ(ws().emailController()->text(), "ada@northwind.example");
  EXPECT_TRUE(passwordStepShown());
  EXPECT_FALSE(session().busy());
  // A screen reader hears it as an alert, the sentence its name.
  QAccessibleInterface* line = accessible(find<QLabel>("signInMessage"));
  EXPECT_EQ(line->role(), QAccessible::AlertMessage);
  EXPECT_EQ(line->text(QAccessible::Name), message());
}

TEST_F(WorkspaceTest, FocusReturnsToTheFieldWhenSigningInFails) {
  struct Case {
    const char* name;
    bool passwordStep;  // the failure is that of "Sign in", else of "Continue"
    const char* failure;
  };
  // One failure for each step: "Continue" fails through a 500 from the options call, "Sign in"
  // through a 401 after the options call has succeeded.
  const std::vector<Case> cases = {
      {"Continue", false, "Could not verify your organisation. Check the code and connection."},
      {"Sign in", true, "Invalid credentials, password login disabled, or server unavailable."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/api/v1/auth/options",
              c.passwordStep ? Reply{200, Json{{"passwordLogin", true}}} : Reply{500, Json::object()});
    server.on("POST", "/api/v1/auth/login", Reply{401, Json::object()});
    start();
    activate();
    WAIT_FOR(signInCardShown());
    ws().organisationController()->setFocus();
    typeAtFocus("northwind");
    enterAtFocus();
    // The field expected to have the focus again is the one Enter was pressed in: the code field,
    // or the password field once that step is reached.
    QLineEdit* field = ws().organisationController();
    if (c.passwordStep) {
      WAIT_FOR(passwordStepShown() && !session().busy());
      ws().emailController()->setText("ada@northwind.example");
      ws().passwordController()->setFocus();
      typeAtFocus("wrong");
      enterAtFocus();
      field = ws().passwordController();
    }
    // The message alone is not enough to wait for. Fields are disabled while the session is busy,
    // and a disabled widget cannot hold the focus, so the check has to come after the busy state
    // ends.
    WAIT_FOR(message() == c.failure && !session().busy());
    EXPECT_EQ(QApplication::focusWidget(), field);
    // Typing one more key shows that the focused field also takes input. The password field,
    // emptied by the attempt, goes from "" to "x"; the code field gets the "x" after whatever it
    // holds.
    const QString before = field->text();
    typeAtFocus("x");
    EXPECT_EQ(field->text(), before + "x");
    close();
  }
}

TEST_F(WorkspaceTest, EnterInTheEmailFieldMovesToThePassword) {
  options({{"passwordLogin", true}});
  server.on("POST", "/api/v1/auth/login", Reply{200, grant(WorkspaceFixture::user("u7"), "token-7")});
  start();
  activate();
  WAIT_FOR(signInCardShown());
  continueWith("northwind");
  WAIT_FOR(passwordStepShown() && !session().busy());
  // The focus moves to the email field when the password step opens; the keys typed next have no
  // target of their own and rely on it.
  ASSERT_EQ(QApplication::focusWidget(), ws().emailController());
  typeAtFocus("ada@northwind.example");
  enterAtFocus();
  EXPECT_EQ(QApplication::focusWidget(), ws().passwordController());
  // Enter in the email field moves on without submitting; with the password still empty, a submit
  // would be an incomplete one.
  EXPECT_TRUE(server.requests("POST", "/api/v1/auth/login").empty());
  typeAtFocus("s3cret");
  enterAtFocus();
  WAIT_FOR(session().currentUser() != nullptr);
  auto login = server.requests("POST", "/api/v1/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].json(),
            (Json{{"organisation", "northwind"}, {"email", "ada@northwind.example"}, {"password", "s3cret"}}));
}

TEST_F(WorkspaceTest, SlowVaultIsExplainedUntilItAnswers) {
  struct Case {
    const char* name;
    bool promptCancelled;
    const char* outcome;
  };
  const std::vector<Case> cases = {
      {"answered", false, ""},
      {"prompt cancelled", true,
       "Signed in, but your system credential vault is unavailable. This session cannot be remembered after closing "
       "the app."},
  };
  timings.keyringNotice = 10ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds writes and lets reads pass. The restore can therefore end and show the card, and the
    // wait falls on storing the new session after the server has granted it.
    auto held = std::make_shared<HeldVault>(HeldVault::Hold::writes);
    vault = held;
    options({{"demo", true}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(WorkspaceFixture::user("d", "demo"))});
    start();
    WAIT_FOR(signInCardShown());
    continueWith("demo");
    // The grant has been asked for, yet the card stays up with its busy button and explains the
    // wait; the user is signed in after the vault has answered.
    WAIT_FOR(message() == "Waiting for the system keyring…");
    EXPECT_TRUE(held->holding());
    EXPECT_EQ(find<QPushButton>("continueButton")->text(), "Please wait…");
    // Set before release(), because the held write takes its result when it is let go. A failed
    // write does not undo the sign-in, it changes the notice the session ends up with.
    held->failWrite = c.promptCancelled;
    held->release();
    WAIT_FOR(session().currentUser() != nullptr);
    EXPECT_EQ(session().noticeText(), c.outcome);
    EXPECT_EQ(frame()->messageLine()->text(), c.outcome);
    close();
  }
}

TEST_F(WorkspaceTest, PasswordStepWithALongMessageFitsWithoutScrolling) {
  options({{"passwordLogin", true}});
  start(1280, 720);
  WAIT_FOR(signInCardShown());
  continueWith("northwind");
  WAIT_FOR(passwordStepShown() && !session().busy());
  // The longest sentence a signed-out screen shows.
  session().notice(
      "Signed out on this device. Server revocation could not be confirmed; the session expires automatically.");
  // Delivers the pending layout requests now, so the scroll range read below is the one with the
  // long message in place and not the one from before it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  auto shownScroll = shownChildren<QScrollArea>(&app(), "screenScroll");
  QScrollArea* scroll = nullptr;
  // More than one shown screen may have a scroll area of this name, so the card's own is found by
  // the password field inside it.
  for (QScrollArea* area : shownScroll)
    if (area->isAncestorOf(ws().passwordController())) scroll = area;
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(shown(find<QLabel>("signInMessage")));
  // The maximum of a scroll bar is the content's height beyond the viewport; 0 means that all of
  // it fits.
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

TEST_F(WorkspaceTest, EditingTheCodeLeavesThePasswordStep) {
  options({{"passwordLogin", true}});
  start();
  WAIT_FOR(signInCardShown());
  continueWith("northwind");
  WAIT_FOR(passwordStepShown());
  type(ws().passwordController(), "half-typed");
  session().notice("Something earlier");
  // The password step belongs to the code that was looked up. One more letter turns "northwind"
  // into another code, so the step, the half-typed password and the earlier message all go, and at
  // once, since nothing below waits.
  type(ws().organisationController(), "x");
  EXPECT_FALSE(passwordStepShown());
  EXPECT_TRUE(shown(find<QPushButton>("continueButton")));
  EXPECT_EQ(ws().passwordController()->text(), "");
  EXPECT_EQ(message(), "");
}

TEST_F(WorkspaceTest, SessionThatCannotBeRememberedSaysSoInTheMessageLine) {
  const char* vaultMessage =
      "Signed in, but your system credential vault is unavailable. This session cannot be remembered after closing "
      "the app.";
  // The vault refuses to store the session, but signing in still succeeds. The card is gone by
  // then, so the warning has to appear in the signed-in frame.
  vault->failWrite = true;
  options({{"demo", true}});
  server.on("POST", "/api/v1/auth/demo", Reply{200, grant(WorkspaceFixture::user("d", "demo"), "t")});
  start();
  WAIT_FOR(signInCardShown());
  continueWith("demo");
  WAIT_FOR(session().currentUser() != nullptr);
  EXPECT_TRUE(shown(frame()->messageLine()));
  EXPECT_EQ(frame()->messageLine()->text(), vaultMessage);
}

TEST_F(WorkspaceTest, SigningInFreesTheSignedOutScreensAndSigningOutBuildsAWorkingCard) {
  // The answer depends on the code in the request's target: "acme" gets single sign-on, any other
  // code the password step. One server thus serves both sign-ins of this test.
  server.on("GET", "/api/v1/auth/options", [](const Request& r) {
    return Reply{200, r.target.find("acme") != std::string::npos ? Json{{"sso", true}} : Json{{"passwordLogin", true}}};
  });
  server.on("POST", "/api/v1/auth/desktop/start",
            Reply{200, Json{{"id", 1}, {"url", (server.baseUrl() + "/sso/login").toStdString()}}});
  server.on("POST", "/api/v1/auth/desktop/poll", Reply{200, grant(WorkspaceFixture::user("u1"), "sso-token")});
  server.on("POST", "/api/v1/auth/login", Reply{200, grant(WorkspaceFixture::user("u2"), "token-2")});
  server.on("POST", "/api/v1/auth/logout", Reply{200, Json::object()});
  start();
  activate();
  WAIT_FOR(signInCardShown());
  // A QPointer turns null when its object is deleted, which is how the test sees below that the
  // screens were freed and not just hidden.
  QPointer<SignInCard> card = ws().findChild<SignInCard*>();
  continueWith("acme");
  WAIT_FOR(shown(find<QPushButton>("openAgainButton")));
  QPointer<BrowserWaitScreen> wait = ws().findChild<BrowserWaitScreen*>();
  ASSERT_TRUE(card && wait);
  // Plays the part of the browser handing its link back to the app; the granted token comes from
  // the poll reply set up above.
  linkReceiver("orvane-lumetra://auth/complete");
  WAIT_FOR(session().currentUser() != nullptr);
  EXPECT_TRUE(card.isNull());
  EXPECT_TRUE(wait.isNull());
  // The fields outlive the card, out of sight.
  EXPECT_EQ(ws().organisationController()->text(), "acme");
  for (QLineEdit* field : {ws().organisationController(), ws().emailController(), ws().passwordController()})
    EXPECT_FALSE(shown(field));

  session().logout();
  WAIT_FOR(signInCardShown());
  // Exactly one card may exist after signing out. The pointer is then set to the new one, as the
  // old card is already deleted.
  ASSERT_EQ(ws().findChildren<SignInCard*>().size(), 1u);
  card = ws().findChild<SignInCard*>();
  EXPECT_TRUE(card->isAncestorOf(ws().organisationController()));
  // Typing starts in the code field, which kept the code; the new card signs in as the first did.
  EXPECT_EQ(QApplication::focusWidget(), ws().organisationController());
  // The field still holds "acme". Without the selection the typed text would be added to it and
  // give "acmenorthwind".
  ws().organisationController()->selectAll();
  typeAtFocus("northwind");
  enterAtFocus();
  WAIT_FOR(passwordStepShown() && !session().busy());
  EXPECT_TRUE(card->isAncestorOf(ws().passwordController()));
  ASSERT_EQ(QApplication::focusWidget(), ws().emailController());
  typeAtFocus("ada@northwind.example");
  enterAtFocus();
  typeAtFocus("s3cret");
  enterAtFocus();
  WAIT_FOR(session().currentUser() != nullptr);
  auto login = server.requests("POST", "/api/v1/auth/login");
  // The first sign-in went through the browser and did not use this endpoint, so the one request
  // is that of the new card.
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].json(),
            (Json{{"organisation", "northwind"}, {"email", "ada@northwind.example"}, {"password", "s3cret"}}));
  EXPECT_TRUE(card.isNull());
}

// Starts each check from a signed-in frame. A test that signs in more than once calls close() in
// between, so each pass has a new app.
class SignedInFrameTest : public WorkspaceFixture {
 protected:
  // Signs in through the demo branch with the given user record.
  void signIn(const Json& user, int width = 1280) {
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(user)});
    // An entry left by an earlier pass could be restored as a session, and the sign-in card this
    // helper works through would not appear.
    vault->entries.clear();
    start(width);
    WAIT_FOR(!session().restoring());
    ws().organisationController()->setText("demo");
    click("continueButton");
    WAIT_FOR(session().currentUser() != nullptr);
  }
  QStringList tabs() const {
    QStringList labels;
    for (int i = 0; i < frame()->tabBar()->count(); ++i) labels << frame()->tabBar()->tabText(i);
    return labels;
  }
};

TEST_F(SignedInFrameTest, TabsFollowTheRole) {
  struct Case {
    const char* name;
    Json user;
    bool organisations;
  };
  // The Organisations tab needs the host's code, the administrator role and the host type
  // together. Each of the three later cases lacks just one: staff have another role, the client
  // has another code, the last record has no type.
  const std::vector<Case> cases = {
      {"host administrator", user("a", "orvane.lumetra", "administrator", "host"), true},
      {"host staff", user("s", "orvane.lumetra", "user", "host"), false},
      {"client administrator claiming host type", user("c", "northwind", "administrator", "host"), false},
      {"host code without type",
       [] {
         Json u = WorkspaceFixture::user("n", "orvane.lumetra", "administrator");
         u.erase("organisationType");
         return u;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signIn(c.user);
    QStringList expected{"Dashboard", "Recent Activity", "Projects"};
    if (c.organisations) expected << "Organisations";
    EXPECT_EQ(tabs(), expected);
    EXPECT_EQ(frame()->tabBar()->currentIndex(), 0);
    // The bar is laid out with its tabs, not at the height of the empty bar it started as.
    WAIT_FOR(frame()->tabBar()->height() >= frame()->tabBar()->sizeHint().height());
    // With three tabs, index 3 does not exist and QTabBar ignores it, so the page stays as it was.
    // With four it opens the organisations page.
    frame()->tabBar()->setCurrentIndex(3);
    EXPECT_EQ(find("organisationsPage") != nullptr, c.organisations);
    close();
  }
}

TEST_F(SignedInFrameTest, OnlyTheShownTabPageExists) {
  signIn(user("u"));
  QPointer<QWidget> dashboard = find("dashboardPage");
  ASSERT_TRUE(dashboard);
  EXPECT_EQ(find("projectsPage"), nullptr);
  frame()->tabBar()->setCurrentIndex(2);
  // No event loop runs between the switch and this check, so the old page has to be deleted within
  // the switch; a deleteLater() would still leave the pointer set.
  EXPECT_TRUE(dashboard.isNull());
  ASSERT_NE(find("projectsPage"), nullptr);
  QPointer<QWidget> projects = find("projectsPage");
  frame()->tabBar()->setCurrentIndex(0);
  EXPECT_TRUE(projects.isNull());
  EXPECT_NE(find("dashboardPage"), nullptr);
  EXPECT_NE(find("dashboardPage"), dashboard.data());
}

TEST_F(SignedInFrameTest, IssueLinksOfTheActivityTabOpenThroughTheWorkspace) {
  const Json issue = {{"projectKey", "WEB"},
                      {"projectName", "Web"},
                      {"summary", "Fix WEB-1"},
                      {"key", "WEB-1"},
                      {"status", "Done"},
                      {"updated", "2025-03-01T11:55:00Z"},
                      {"url", "https://jira.example/browse/WEB-1"}};
  server.on("GET", "/api/v1/jira/activity", Reply{200, Json{{"activity", Json::array({issue})}}});
  signIn(user("s", "orvane.lumetra", "user", "host"));
  frame()->tabBar()->setCurrentIndex(1);
  // The activity arrives from the server after the tab is opened, so the click has to wait for the
  // card.
  WAIT_FOR(shownChildren<CardButton>(frame()->currentPage(), "activityCard").size() == 1u);
  QTest::mouseClick(shownChildren<CardButton>(frame()->currentPage(), "activityCard").at(0), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(), "https://jira.example/browse/WEB-1");
}

TEST_F(SignedInFrameTest, DemoUsersGetNoBell) {
  signIn(user("d", "demo"));
  // The bell must not exist at all for a demo user; a hidden one would fail here.
  EXPECT_EQ(find<NotificationBell>("notificationBell"), nullptr);
  close();
  signIn(user("u"));
  auto* bell = find<NotificationBell>("notificationBell");
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->property("userId").toString(), "u");
}

TEST_F(SignedInFrameTest, HeaderIsCompactBelow600Pixels) {
  // Both sides of the limit are tried: 599 is compact, 600 is not.
  for (auto [width, compact] : std::vector<std::pair<int, bool>>{{599, true}, {600, false}, {1280, false}}) {
    SCOPED_TRACE(width);
    signIn(user("u"), width);
    WAIT_FOR((frame()->header()->width()) == (width));
    EXPECT_EQ(frame()->header()->compact(), compact);
    auto* wordmark = frame()->header()->findChild<Wordmark*>();
    EXPECT_EQ(wordmark->compact(), compact);
    EXPECT_EQ(wordmark->size(), compact ? QSize(72, 26) : QSize(90, 33));
    close();
  }
}

TEST_F(SignedInFrameTest, UserMenuIsAsWideAsItsFaceAndOpensBelowIt) {
  struct Case {
    const char* name;
    int width;
    const char* displayName;
    bool elided;
  };
  const std::vector<Case> cases = {
      {"wide", 1280, "Ada Lovelace", false},
      {"compact", 599, "Ada Lovelace", false},
      {"compact with a long name", 599, "Ada Augusta King, Countess of Lovelace, née Byron, of Ockham Park", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json who = user("u");
    who["displayName"] = c.displayName;
    signIn(who, c.width);
    OrvaneHeader* header = frame()->header();
    WAIT_FOR(header->width() == c.width);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QToolButton* button = header->userMenuButton();
    // The first label in the button is the name. The next line makes sure of that, and also that
    // the label keeps the full text when it is too narrow to draw it.
    auto* name = button->findChildren<QLabel*>().at(0);
    ASSERT_EQ(name->text(), c.displayName);
    auto* bell = find<NotificationBell>("notificationBell");
    auto* wordmark = header->findChild<Wordmark*>();
    const QRect face(button->mapTo(header, QPoint(0, 0)), button->size());
    // Never wider than its content, at the right before the bell, never over the wordmark.
    EXPECT_LE(button->width(), button->sizeHint().width());
    // right() is the last pixel inside the rectangle, so a button that touches the bell passes: at
    // x 100 and 50 wide its right() is 149, with the bell at 150. The check below asks for at
    // least one free pixel after the wordmark.
    EXPECT_LT(face.right(), bell->mapTo(header, QPoint(0, 0)).x());
    EXPECT_GT(face.left(), wordmark->mapTo(header, QPoint(wordmark->width(), 0)).x());
    const int textWidth = name->fontMetrics().horizontalAdvance(name->text());
    if (c.elided) {
      EXPECT_LT(name->width(), textWidth);
    } else {
      EXPECT_EQ(button->width(), button->sizeHint().width());
      EXPECT_GE(name->width(), textWidth);
    }
    // The offscreen screen is 800 pixels wide: only a window within it shows the menu unmoved.
    if (c.width <= 800) {
      QTest::mouseClick(button, Qt::LeftButton);
      QMenu* menu = header->userMenu();
      WAIT_FOR(menu->isVisible());
      // This point lies just outside the button's lower right corner. For a button from x 400 to
      // 499 it is at 500; a menu flush with it has a right() of 499, hence the + 1 below.
      const QPoint below = button->mapToGlobal(QPoint(button->width(), button->height()));
      EXPECT_EQ(menu->geometry().top(), below.y());
      EXPECT_EQ(menu->geometry().right() + 1, below.x());
      menu->close();
    }
    close();
  }
}

TEST_F(SignedInFrameTest, SmallestWindowKeepsFourTabsWholeAndCompactStaysReachable) {
  signIn(user("a", "orvane.lumetra", "administrator", "host"));
  // Asks for less than the minimum, so the size that results is the minimum itself.
  app().resize(100, 100);
  EXPECT_EQ(app().size(), OrvaneApp::smallestSize);
  QTabBar* bar = frame()->tabBar();
  for (int tab = 0; tab < 4; ++tab) {
    SCOPED_TRACE(tab);
    // The bar is measured with each tab selected, since the page below it changes too and may ask
    // for another layout.
    bar->setCurrentIndex(tab);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Every label at its full width inside the bar; so no scroll arrows either.
    EXPECT_GE(bar->width(), bar->sizeHint().width());
    for (int i = 0; i < bar->count(); ++i) EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << i;
    EXPECT_TRUE(shownChildren<QToolButton>(bar, nullptr).empty());
  }
  // The smallest width has to stay at or below 599, or the compact header could not be reached by
  // resizing.
  app().resize(599, 720);
  EXPECT_EQ(app().width(), 599);
  WAIT_FOR(frame()->header()->compact());

  // The main window honours the root view's minimum.
  QMainWindow window;
  // The window takes ownership of the view it is given. This second view shows that its minimum
  // also holds when it is a central widget and not a window of its own.
  window.setCentralWidget(new OrvaneApp(platform()));
  window.show();
  window.resize(100, 100);
  EXPECT_GE(window.width(), OrvaneApp::smallestSize.width());
  EXPECT_GE(window.height(), OrvaneApp::smallestSize.height());
  window.resize(599, 720);
  EXPECT_EQ(window.width(), 599);
}

// The header is made after the rest of the frame, for each identity; it is still read first.
TEST_F(SignedInFrameTest, ScreenReadersReadHeaderThenTabsThenPage) {
  for (const char* id : {"a", "b"}) {
    SCOPED_TRACE(id);
    signIn(user(id, "orvane.lumetra", "administrator", "host"));
    WAIT_FOR(frame()->header()->isVisible());
    const std::vector<QObject*> order = readingOrder(&app());
    const auto header = readAt(order, frame()->header());
    const auto tabs = readAt(order, frame()->tabBar());
    const auto page = readAt(order, frame()->currentPage());
    // Checking the page is enough: an absent header or tab bar would be at order.size(), and could
    // not come before a page that is inside the list.
    ASSERT_LT(page, static_cast<std::ptrdiff_t>(order.size()));
    EXPECT_LT(header, tabs);
    EXPECT_LT(tabs, page);
    // Widgets that are hidden or have no entry of their own in the reading order are left out; the
    // others in the header have to come before the tabs.
    for (QWidget* w : frame()->header()->findChildren<QWidget*>())
      if (w->isVisible() && readAt(order, w) < static_cast<std::ptrdiff_t>(order.size()))
        EXPECT_LT(readAt(order, w), tabs) << w->objectName().toStdString();
    // As drawn, unchanged: the header above the tabs above the page.
    const auto top = [](QWidget* w) { return w->mapTo(w->window(), QPoint()).y(); };
    EXPECT_LT(top(frame()->header()), top(frame()->tabBar()));
    EXPECT_LT(top(frame()->tabBar()), top(frame()->currentPage()));
    close();
  }
}

TEST_F(SignedInFrameTest, ShellWidgetsSayWhatTheyAre) {
  signIn(user("u"));
  struct Case {
    const char* name;
    QObject* object;
    QAccessible::Role role;
    QString accessibleName;
  };
  OrvaneHeader* header = frame()->header();
  // The offline line has its sentence as its name although the server is reachable here, while the
  // message line has an empty name because there is no message.
  const std::vector<Case> cases = {
      {"header", header, QAccessible::Client, "Header"},
      {"wordmark", header->findChild<Wordmark*>(), QAccessible::Graphic, "Orvane Lumetra"},
      {"user menu button", header->userMenuButton(), QAccessible::Button, "User menu, User u"},
      {"user menu", header->userMenu(), QAccessible::PopupMenu, "User menu"},
      {"tab band", frame()->tabBar()->parent(), QAccessible::Border, "Sections"},
      {"message line", frame()->messageLine(), QAccessible::AlertMessage, ""},
      {"offline line", frame()->offlineLine(), QAccessible::AlertMessage,
       "You are offline. The workspace reloads when the connection is back."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.object, nullptr);
    QAccessibleInterface* a = accessible(c.object);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), c.role);
    EXPECT_EQ(a->text(QAccessible::Name), c.accessibleName);
  }
  EXPECT_EQ(accessible(header->userMenuButton())->text(QAccessible::Description), "Org northwind");
}

TEST_F(SignedInFrameTest, UserMenuShowsEmptyTextsForMissingMembersAndOneLogoutEntry) {
  Json bare = Json::object();
  bare["id"] = "x";
  signIn(bare);
  auto* button = frame()->header()->userMenuButton();
  // Without a display name the text ends after "User menu", with no comma left over; a user with a
  // name gets "User menu, User u" as the accessible name.
  EXPECT_EQ(button->toolTip(), "User menu");
  EXPECT_EQ(button->accessibleName(), "User menu");
  // A missing member must not reach the labels as the word "null".
  for (auto* label : button->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("null"));
  ASSERT_NE(frame()->header()->userMenu(), nullptr);
  auto actions = frame()->header()->userMenu()->actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), "Logout");
  EXPECT_EQ(actions[0]->data().toString(), "logout");
  EXPECT_FALSE(shown(frame()->banner()));
  EXPECT_FALSE(shown(frame()->messageLine()));
}

}  // namespace
}  // namespace orvane::test

namespace orvane::test {
namespace {

// Without a way to the server the frame says so under the header; the periodic check finds the
// server again, the line goes and the page shown loads again by itself.
TEST_F(WorkspaceTest, OfflineLineComesAndGoesAndThePageReloadsOnTheReturn) {
  timings.checkInterval = std::chrono::milliseconds(50);
  server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
  server.on("POST", "/api/v1/auth/demo", Reply{200, grant(user("u"))});
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  start();
  WAIT_FOR(!session().restoring());
  ws().organisationController()->setText("demo");
  click("continueButton");
  WAIT_FOR(session().currentUser() != nullptr);
  auto* page = qobject_cast<LoadingPage*>(frame()->currentPage());
  ASSERT_NE(page, nullptr);
  // The first load has to succeed before the server stops, so that the failure seen later comes
  // from the load() below.
  WAIT_FOR(page->loaded());
  EXPECT_FALSE(shown(frame()->offlineLine()));

  // The app goes on calling the address it was started with, so the server that comes back has to
  // listen on the same port.
  const int port = server.port();
  server.stop();
  page->load();
  WAIT_FOR(shown(frame()->offlineLine()));
  EXPECT_EQ(frame()->offlineLine()->text(), "You are offline. The workspace reloads when the connection is back.");
  // The line sits under the header, above the tabs.
  EXPECT_LT(frame()->header()->geometry().bottom(), frame()->offlineLine()->geometry().top());
  // The tab bar is mapped into the frame because it sits inside the tab band, and its own geometry
  // would be relative to that.
  EXPECT_LT(frame()->offlineLine()->geometry().bottom(), frame()->tabBar()->mapTo(frame(), QPoint()).y());
  // Read after the failed load, so only a load that begins later can raise the counter above this
  // value.
  const int loads = page->loadCounter();

  TestServer back(port);
  back.on("GET", "/api/v1/auth/me", Reply{200, user("u")});
  back.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  WAIT_FOR(!shown(frame()->offlineLine()));
  WAIT_FOR(page->loadCounter() > loads && page->loaded());
  // The new server starts with no requests on record, so 1 means a single reload, however many
  // checks ran at their 50 ms interval.
  EXPECT_EQ(back.requests("GET", "/api/v1/projects").size(), 1u);
  // The second server is local to this test and goes at its end; closing here ends the app while
  // that server still answers.
  close();
}

}  // namespace
}  // namespace orvane::test
