// The root screen: which screen shows when, the sign-in card's organisation and password steps,
// accepting a session, and the signed-in frame.
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

#include "main_header.h"
#include "main_signin_card.h"
#include "notifications_bell.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

class WorkspaceTest : public WorkspaceFixture {
 protected:
  // Options for an organisation code, as the server answers them.
  void options(Json answer) { server.on("GET", "/api/v1/auth/options", Reply{200, std::move(answer)}); }
  QString message() const {
    auto* label = find<QLabel>("signInMessage");
    return shown(label) ? label->text() : QString();
  }
  bool signInCardShown() const { return shown(find<QPushButton>("continueButton")) || shown(find<QPushButton>("signInButton")); }
  bool passwordStepShown() const { return shown(find<QPushButton>("signInButton")); }
  void continueWith(const QString& code) {
    ws().organisationController()->clear();
    type(ws().organisationController(), code);
    click("continueButton");
  }
};

TEST_F(WorkspaceTest, RestoreShowsOnlyTheProgressIndicatorUntilItEnds) {
  auto held = std::make_shared<HeldVault>();
  vault = held;
  start();
  EXPECT_TRUE(shown(find("restoringIndicator")));
  EXPECT_FALSE(signInCardShown());
  QTest::qWait(30);
  EXPECT_TRUE(ws().restoring());
  EXPECT_FALSE(signInCardShown());
  held->release();
  WAIT_FOR(signInCardShown());
  EXPECT_FALSE(shown(find("restoringIndicator")));
  EXPECT_EQ(message(), "");
}

TEST_F(WorkspaceTest, RememberedOrganisationCodeFillsTheField) {
  preferences->setValue("orvane.organisation.v1", "northwind");
  start();
  WAIT_FOR(signInCardShown());
  EXPECT_EQ(ws().organisationController()->text(), "northwind");
}

TEST_F(WorkspaceTest, ContinueDecidesBySignInOptions) {
  struct Case {
    const char* name;
    Json options;
    const char* expectedMessage;
    bool passwordStep;
    bool demoRequested;
  };
  const Json user = WorkspaceFixture::user("u1");
  const std::vector<Case> cases = {
      {"demo wins over password", {{"demo", true}, {"passwordLogin", true}}, "", false, true},
      {"google unconfigured wins over sso and password",
       {{"google", true}, {"googleConfigured", false}, {"sso", true}, {"passwordLogin", true}},
       "Google sign-in is not configured yet. Contact your Orvane administrator.", false, false},
      {"password", {{"passwordLogin", true}}, "", true, false},
      {"flags that are not exactly true", {{"demo", "true"}, {"sso", 1}, {"passwordLogin", "yes"}},
       "Organisation not found or sign-in is not configured. Check your organisation code.", false, false},
      {"nothing offered", Json::object(),
       "Organisation not found or sign-in is not configured. Check your organisation code.", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    vault->entries.clear();
    options(c.options);
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(WorkspaceFixture::user("demo-user", "demo"))});
    start();
    WAIT_FOR(signInCardShown());
    continueWith("acme");
    if (c.demoRequested) {
      WAIT_FOR(ws().currentUser() != nullptr);
      auto demo = server.requests("POST", "/api/v1/auth/demo");
      ASSERT_EQ(demo.size(), 1u);
      EXPECT_EQ(demo[0].body, "{}");
    } else {
      WAIT_FOR(!ws().busy());
      EXPECT_EQ(ws().currentUser(), nullptr);
      EXPECT_EQ(message(), c.expectedMessage);
      EXPECT_EQ(passwordStepShown(), c.passwordStep);
      EXPECT_TRUE(server.requests("POST", "/api/v1/auth/demo").empty());
    }
    auto asked = server.requests("GET", "/api/v1/auth/options");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, "/api/v1/auth/options?organisation=acme");
    close();
  }
}

TEST_F(WorkspaceTest, ContinueRejectsCodesOutsideThePatternWithoutARequest) {
  start();
  WAIT_FOR(signInCardShown());
  for (const char* code : {"", "  ", "Acme", "-acme", "ac me"}) {
    SCOPED_TRACE(code);
    ws().organisationController()->setText(code);
    click("continueButton");
    EXPECT_EQ(message(), "Enter your organisation code.");
  }
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WorkspaceTest, FailedOptionsOrDemoShowTheVerifyMessage) {
  const char* verify = "Could not verify your organisation. Check the code and connection.";
  struct Case {
    const char* name;
    Reply options;
    Reply demo;
  };
  const std::vector<Case> cases = {
      {"options status", Reply{500, Json::object()}, Reply{200, Json::object()}},
      {"options empty", Reply::empty(204), Reply{200, Json::object()}},
      {"options not an object", Reply::raw(200, "[1]"), Reply{200, Json::object()}},
      {"demo refused", Reply{200, Json{{"demo", true}}}, Reply{403, Json::object()}},
      {"demo without token", Reply{200, Json{{"demo", true}}}, Reply{200, Json{{"user", Json::object()}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/api/v1/auth/options", c.options);
    server.on("POST", "/api/v1/auth/demo", c.demo);
    start();
    WAIT_FOR(signInCardShown());
    continueWith(" acme ");
    WAIT_FOR((message()) == (QString(verify)));
    EXPECT_FALSE(ws().busy());
    EXPECT_EQ(ws().currentUser(), nullptr);
    EXPECT_EQ(ws().organisationController()->text(), " acme ");
    close();
  }
}

TEST_F(WorkspaceTest, ContinueIsDisabledAndRelabelledWhileBusy) {
  auto gate = server.gate();
  server.on("GET", "/api/v1/auth/options", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"passwordLogin", true}}};
  });
  start();
  WAIT_FOR(signInCardShown());
  continueWith("acme");
  auto* button = find<QPushButton>("continueButton");
  EXPECT_EQ(button->text(), "Please wait…");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(ws().organisationController()->isEnabled());
  // A second submit while busy sends nothing more.
  QTest::keyClick(ws().organisationController(), Qt::Key_Return);
  gate->open();
  WAIT_FOR(passwordStepShown());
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
  ASSERT_TRUE(server.waitForRequests(2));
  // The password is gone from its field while the request is on its way.
  EXPECT_EQ(ws().passwordController()->text(), "");
  EXPECT_FALSE(find<QPushButton>("signInButton")->isEnabled());
  gate->open();
  WAIT_FOR(ws().currentUser() != nullptr);
  auto login = server.requests("POST", "/api/v1/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].header("Content-Type"), "application/json");
  EXPECT_EQ(login[0].json(), (Json{{"organisation", "northwind"}, {"email", "ada@northwind.example"}, {"password", " s3cret "}}));
  EXPECT_EQ(ws().api().token, QString("token-7"));
  // The session is remembered in the vault as the own session.
  ASSERT_TRUE(vault->entries.count("orvane.session.v1"));
  EXPECT_EQ(Json::parse(vault->entries["orvane.session.v1"].toStdString())["token"], "token-7");
  EXPECT_FALSE(ws().busy());
}

TEST_F(WorkspaceTest, FailedPasswordSignInKeepsEmailAndDropsPassword) {
  options({{"passwordLogin", true}});
  server.on("POST", "/api/v1/auth/login", Reply{401, Json{{"error", "bad"}}});
  start();
  WAIT_FOR(signInCardShown());
  continueWith("northwind");
  WAIT_FOR(passwordStepShown());
  click("signInButton");
  EXPECT_EQ(message(), "Enter your organisation, email and password.");
  type(ws().emailController(), "ada@northwind.example");
  type(ws().passwordController(), "wrong");
  click("signInButton");
  WAIT_FOR(message() == "Invalid credentials, password login disabled, or server unavailable.");
  EXPECT_EQ(ws().passwordController()->text(), "");
  EXPECT_EQ(ws().emailController()->text(), "ada@northwind.example");
  EXPECT_TRUE(passwordStepShown());
  EXPECT_FALSE(ws().busy());
}

TEST_F(WorkspaceTest, EditingTheCodeLeavesThePasswordStep) {
  options({{"passwordLogin", true}});
  start();
  WAIT_FOR(signInCardShown());
  continueWith("northwind");
  WAIT_FOR(passwordStepShown());
  type(ws().passwordController(), "half-typed");
  ws().notice("Something earlier");
  type(ws().organisationController(), "x");
  EXPECT_FALSE(passwordStepShown());
  EXPECT_TRUE(shown(find<QPushButton>("continueButton")));
  EXPECT_EQ(ws().passwordController()->text(), "");
  EXPECT_EQ(message(), "");
}

TEST_F(WorkspaceTest, SessionThatCannotBeRememberedStillSignsIn) {
  const char* vaultMessage =
      "Signed in, but your system credential vault is unavailable. This session cannot be remembered after closing "
      "the app.";
  struct Case {
    const char* name;
    Json expiresIn;
    bool vaultFails;
  };
  for (const Case& c : std::vector<Case>{{"vault fails", 3600, true}, {"no lifetime", Json(), false},
                                         {"lifetime not an integer", 3600.5, false}}) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    vault->failWrite = c.vaultFails;
    options({{"demo", true}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(WorkspaceFixture::user("d", "demo"), "t", c.expiresIn)});
    start();
    WAIT_FOR(signInCardShown());
    continueWith("demo");
    WAIT_FOR(ws().currentUser() != nullptr);
    EXPECT_EQ(ws().noticeText(), vaultMessage);
    EXPECT_TRUE(shown(frame()->messageLine()));
    EXPECT_EQ(frame()->messageLine()->text(), vaultMessage);
    EXPECT_FALSE(vault->entries.count("orvane.session.v1"));
    close();
  }
}

TEST_F(WorkspaceTest, ResultArrivingAfterCloseIsDropped) {
  auto gate = server.gate();
  server.on("GET", "/api/v1/auth/options", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"demo", true}}};
  });
  start();
  WAIT_FOR(signInCardShown());
  continueWith("demo");
  ASSERT_TRUE(server.waitForRequests(1));
  close();
  gate->open();
  QTest::qWait(50);
  EXPECT_TRUE(server.requests("POST", "/api/v1/auth/demo").empty());
}

class SignedInFrameTest : public WorkspaceFixture {
 protected:
  // Signs in through the demo branch with the given user record.
  void signIn(const Json& user, int width = 1280) {
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(user)});
    vault->entries.clear();
    start(width);
    WAIT_FOR(!ws().restoring());
    ws().organisationController()->setText("demo");
    click("continueButton");
    WAIT_FOR(ws().currentUser() != nullptr);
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
  const std::vector<Case> cases = {
      {"host administrator", user("a", "orvane.lumetra", "administrator", "host"), true},
      {"host staff", user("s", "orvane.lumetra", "user", "host"), false},
      {"client administrator claiming host type", user("c", "northwind", "administrator", "host"), false},
      {"host code without type", [] {
         Json u = WorkspaceFixture::user("n", "orvane.lumetra", "administrator");
         u.erase("organisationType");
         return u;
       }(), false},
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
  EXPECT_TRUE(dashboard.isNull());
  ASSERT_NE(find("projectsPage"), nullptr);
  QPointer<QWidget> projects = find("projectsPage");
  frame()->tabBar()->setCurrentIndex(0);
  EXPECT_TRUE(projects.isNull());
  EXPECT_NE(find("dashboardPage"), nullptr);
  EXPECT_NE(find("dashboardPage"), dashboard.data());
}

TEST_F(SignedInFrameTest, DemoUsersGetNoBell) {
  signIn(user("d", "demo"));
  EXPECT_EQ(find<NotificationBell>("notificationBell"), nullptr);
  close();
  signIn(user("u"));
  auto* bell = find<NotificationBell>("notificationBell");
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->property("userId").toString(), "u");
}

TEST_F(SignedInFrameTest, HeaderIsCompactBelow600Pixels) {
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

TEST_F(SignedInFrameTest, UserMenuShowsEmptyTextsForMissingMembersAndOneLogoutEntry) {
  Json bare = Json::object();
  bare["id"] = "x";
  signIn(bare);
  auto* button = frame()->header()->userMenuButton();
  EXPECT_EQ(button->toolTip(), "User menu");
  for (auto* label : button->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("null"));
  ASSERT_NE(button->menu(), nullptr);
  auto actions = button->menu()->actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), "Logout");
  EXPECT_EQ(actions[0]->data().toString(), "logout");
  EXPECT_FALSE(shown(frame()->banner()));
  EXPECT_FALSE(shown(frame()->messageLine()));
}

}  // namespace
}  // namespace orvane::test
