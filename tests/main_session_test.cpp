// The session over the life of the window: restore at start, the periodic check with its
// release offer, sign-out and its four outcomes, Login-As and the return to the own account.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QTabBar>
#include <QToolButton>

#include "main_first_frame.h"
#include "main_header.h"
#include "main_signin_card.h"
#include "run_task.h"
#include "session_store.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* refusal = "Already testing a user or cannot log in as yourself.";
constexpr const char* expired = "Session expired. Please sign in again.";
constexpr const char* originalGone = "Original session is no longer available. Please sign in again.";

// How a task that the test does not wait on ended.
struct Outcome {
  bool done = false;
  std::string error;
};

QCoro::Task<> record(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await std::move(task);
  } catch (const std::exception& failure) {
    outcome->error = failure.what();
  }
  outcome->done = true;
}

std::shared_ptr<Outcome> launch(QCoro::Task<> task) {
  auto outcome = std::make_shared<Outcome>();
  record(std::move(task), outcome);
  return outcome;
}

QCoro::Task<> pushed(QCoro::Task<std::optional<Json>> page, std::shared_ptr<bool> closed) {
  co_await std::move(page);
  *closed = true;
}

QCoro::Task<std::optional<Json>> answer(std::optional<Json> offer) { co_return offer; }

// The open yes/no dialog, if any.
QDialog* dialog() { return openDialog(); }

void answerDialog(const char* button) {
  QDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  auto* b = d->findChild<QPushButton*>(button);
  ASSERT_NE(b, nullptr) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

class SessionTest : public WorkspaceFixture {
 protected:
  SessionTest() {
    releaseOffer = [this] {
      ++offerLookups;
      return answer(offer);
    };
  }

  // The own session of a host administrator, "own", as the server and the vault know it.
  static Json admin() { return user("a", "orvane.lumetra", "administrator", "host"); }
  void store(const char* token) { runTask(SessionStore(vault).save(token, 3600)); }
  std::optional<std::string> storedToken() {
    auto it = vault->entries.find(SessionStore::key);
    if (it == vault->entries.end()) return std::nullopt;
    return Json::parse(it->second.toStdString())["token"].get<std::string>();
  }
  // /auth/me answers by bearer token; any other token gets 401.
  void me(std::map<std::string, Reply> byToken) {
    server.on("GET", "/api/v1/auth/me", [byToken](const Request& r) {
      auto it = byToken.find(r.header("Authorization"));
      return it == byToken.end() ? Reply{401, Json::object()} : it->second;
    });
  }
  void signedInAsAdmin() {
    store("own");
    me({{"Bearer own", Reply{200, admin()}}});
    server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{200, grant(user("u2"), "imp")});
    start();
    WAIT_FOR(ws().currentUser() != nullptr && !ws().restoring());
  }
  // Login-As as northwind's u2, confirmed.
  void impersonate() {
    auto outcome = launch(ws().loginAs("northwind", "u2"));
    WAIT_FOR(dialog() != nullptr);
    answerDialog("confirmAccept");
    WAIT_FOR(outcome->done);
    ASSERT_EQ(outcome->error, "");
    ASSERT_TRUE(ws().impersonating());
  }
  bool cardShown() const {
    return shown(find<QPushButton>("continueButton")) || shown(find<QPushButton>("signInButton"));
  }
  QString cardMessage() const {
    auto* label = find<QLabel>("signInMessage");
    return shown(label) ? label->text() : QString();
  }
  QString frameMessage() const {
    return frame() && shown(frame()->messageLine()) ? frame()->messageLine()->text() : QString();
  }
  QString userId() { return ws().currentUser() ? text(*ws().currentUser(), "id") : QString(); }
  void chooseLogout() {
    QMenu* menu = frame()->header()->userMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
  }
  // The requests to these two calls, as "path token" lines, in order of arrival.
  std::vector<std::string> sessionCalls() const {
    std::vector<std::string> calls;
    for (const Request& r : server.requests())
      if (r.path == "/api/v1/auth/logout" || r.path == "/api/v1/auth/me")
        calls.push_back(r.path + " " + r.header("Authorization"));
    return calls;
  }

  std::optional<Json> offer;
  int offerLookups = 0;
};

TEST_F(SessionTest, RestoreEndsByTheServersAnswer) {
  struct Case {
    const char* name;
    Reply me;
    bool failRead;
    bool signedIn;
    const char* message;
    bool entryKept;
  };
  const std::vector<Case> cases = {
      {"valid session", Reply{200, admin()}, false, true, "", true},
      {"rejected", Reply{401, Json::object()}, false, false, expired, false},
      {"server error", Reply{500, Json::object()}, false, false,
       "Could not restore sign-in. Check your connection and reopen the app.", true},
      {"no connection", Reply::reset(), false, false,
       "Could not restore sign-in. Check your connection and system keyring, then reopen the app.", true},
      {"vault unreadable", Reply{200, admin()}, true, false,
       "Could not restore sign-in. Check your connection and system keyring, then reopen the app.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    vault = std::make_shared<MemoryVault>();
    store("own");
    vault->failRead = c.failRead;
    server.on("GET", "/api/v1/auth/me", c.me);
    start();
    // Every screen the workspace switches to, from the first.
    bool cardEverShown = false;
    auto* screens = ws().findChild<QStackedLayout*>();
    ASSERT_NE(screens, nullptr);
    QObject::connect(screens, &QStackedLayout::currentChanged, &ws(), [&cardEverShown, screens](int index) {
      cardEverShown = cardEverShown || qobject_cast<SignInCard*>(screens->widget(index)) != nullptr;
    });
    WAIT_FOR(!ws().restoring());
    EXPECT_EQ(ws().currentUser() != nullptr, c.signedIn);
    EXPECT_EQ(cardEverShown, !c.signedIn);
    EXPECT_EQ(ws().noticeText(), c.message);
    if (!c.signedIn) {
      EXPECT_EQ(cardMessage(), c.message);
    }
    EXPECT_EQ(vault->entries.count(SessionStore::key) == 1, c.entryKept);
    EXPECT_EQ(ws().api().token.has_value(), c.signedIn);
    if (!c.failRead) {
      auto asked = server.requests("GET", "/api/v1/auth/me");
      ASSERT_FALSE(asked.empty());
      EXPECT_EQ(asked[0].header("Authorization"), "Bearer own");
    } else {
      EXPECT_EQ(server.requestCount(), 0u);
    }
    close();
  }
}

// Counts the vault's reads.
class CountingVault : public MemoryVault {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    ++reads;
    return MemoryVault::read(std::move(key));
  }
  int reads = 0;
};

TEST_F(SessionTest, RestoreReadsTheVaultOnlyAfterTheWindowsFirstFrame) {
  auto counting = std::make_shared<CountingVault>();
  vault = counting;
  store("own");
  me({{"Bearer own", Reply{200, admin()}}});
  // As the program has it: the gate belongs to the window that shows the workspace.
  QWidget window;
  window.resize(200, 100);
  auto* gate = new FirstFrameGate(&window);
  firstFrame = [gate] { return gate->wait(); };
  start();
  for (int i = 0; i < 20; ++i) QTest::qWait(5);
  EXPECT_EQ(counting->reads, 0);
  EXPECT_TRUE(ws().restoring());
  EXPECT_TRUE(shown(find("restoringIndicator")));
  EXPECT_FALSE(gate->passed());

  window.show();
  WAIT_FOR(ws().currentUser() != nullptr && !ws().restoring());
  EXPECT_EQ(counting->reads, 1);
  EXPECT_TRUE(gate->passed());
  // Past the frame, a wait ends at once.
  auto after = launch(gate->wait());
  EXPECT_TRUE(after->done);
}

TEST_F(SessionTest, CheckSkipsWhileAnotherOperationRuns) {
  struct Case {
    const char* name;
    std::function<void()> begin;  // leaves the workspace in the middle of an operation
  };
  std::shared_ptr<HeldVault> held;
  std::shared_ptr<Gate> gate;
  const std::vector<Case> cases = {
      {"restoring",
       [&] {
         held = std::make_shared<HeldVault>();
         vault = held;
         start();
       }},
      {"browser sign-in",
       [&] {
         server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"sso", true}}});
         server.on("POST", "/api/v1/auth/desktop/start",
                   Reply{200, Json{{"id", 1}, {"url", (server.baseUrl() + "/sso/login").toStdString()}}});
         start();
         WAIT_FOR(!ws().restoring());
         ws().organisationController()->setText("acme");
         click("continueButton");
         WAIT_FOR(!ws().signInLink().isEmpty());
       }},
      {"sign-out",
       [&] {
         signedInAsAdmin();
         server.on("POST", "/api/v1/auth/logout", [gate](const Request&) {
           gate->wait();
           return Reply{200, Json::object()};
         });
         chooseLogout();
         WAIT_FOR(server.requests("POST", "/api/v1/auth/logout").size() == 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate = server.gate();
    vault = std::make_shared<MemoryVault>();
    c.begin();
    ASSERT_TRUE(ws().restoring() || ws().busy());
    server.clearRequests();
    offerLookups = 0;
    runTask(ws().check(), 5s);
    EXPECT_EQ(offerLookups, 0);
    EXPECT_TRUE(server.requests("GET", "/api/v1/auth/me").empty());
    gate->open();
    if (held) held->release();
    held.reset();
    close();
  }
}

TEST_F(SessionTest, ProbeOutcomes) {
  struct Case {
    const char* name;
    Reply me;
    bool signedIn;
    const char* message;
    bool releaseLooked;
  };
  const std::vector<Case> cases = {
      {"still valid", Reply{200, admin()}, true, "", true},
      {"rejected", Reply{401, Json::object()}, false, expired, true},
      {"other status", Reply{503, Json::object()}, true, "", true},
      {"not an object", Reply::raw(200, "[]"), true, "", false},
      {"no connection", Reply::reset(), true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    server.on("GET", "/api/v1/auth/me", c.me);
    offerLookups = 0;
    runTask(ws().check(), 5s);
    EXPECT_EQ(ws().currentUser() != nullptr, c.signedIn);
    EXPECT_EQ(ws().api().token.has_value(), c.signedIn);
    EXPECT_EQ(vault->entries.count(SessionStore::key) == 1, c.signedIn);
    EXPECT_EQ(c.signedIn ? frameMessage() : cardMessage(), c.message);
    EXPECT_EQ(offerLookups, c.releaseLooked ? 1 : 0);
    close();
  }
}

TEST_F(SessionTest, RejectionForAReplacedTokenIsIgnored) {
  signedInAsAdmin();
  auto gate = server.gate();
  server.on("GET", "/api/v1/auth/me", [gate](const Request&) {
    gate->wait();
    return Reply{401, Json::object()};
  });
  auto check = launch(ws().check());
  WAIT_FOR(server.requests("GET", "/api/v1/auth/me").size() == 2u);
  // Signed in again while the probe of the old token is on its way.
  runTask(ws().acceptSession(grant(admin(), "new", 3600)));
  gate->open();
  WAIT_FOR(check->done);
  EXPECT_NE(ws().currentUser(), nullptr);
  EXPECT_EQ(ws().api().token, QString("new"));
  EXPECT_EQ(storedToken(), "new");
  EXPECT_EQ(frameMessage(), "");
  EXPECT_EQ(offerLookups, 1);
}

TEST_F(SessionTest, RejectedImpersonationReturnsToTheOwnSession) {
  struct Case {
    const char* name;
    Reply own;
    bool signedIn;
    const char* message;
    bool entryKept;
  };
  const std::vector<Case> cases = {
      {"own session valid", Reply{200, admin()}, true, "", true},
      {"own session rejected", Reply{401, Json::object()}, false, originalGone, false},
      {"own session failing", Reply{500, Json::object()}, false, originalGone, true},
      {"own session unreachable", Reply::reset(), false,
       "Could not verify your original session. Reopen the app when connected to restore sign-in.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    impersonate();
    const int generation = ws().viewGeneration();
    server.on("POST", "/api/v1/auth/logout", Reply{200, Json::object()});
    me({{"Bearer own", c.own}});  // the impersonation token now gets 401
    server.clearRequests();
    offerLookups = 0;
    runTask(ws().check(), 5s);
    EXPECT_FALSE(ws().impersonating());
    EXPECT_FALSE(ws().busy());
    EXPECT_EQ(userId(), c.signedIn ? "a" : "");
    EXPECT_EQ(ws().api().token, c.signedIn ? std::optional<QString>("own") : std::nullopt);
    EXPECT_EQ(c.signedIn ? frameMessage() : cardMessage(), c.message);
    EXPECT_EQ(vault->entries.count(SessionStore::key) == 1, c.entryKept);
    if (c.signedIn) {
      EXPECT_EQ(ws().viewGeneration(), generation + 1);
    }
    // The probe, then the end of the impersonation session, then the own session.
    const std::vector<std::string> calls = sessionCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "/api/v1/auth/me Bearer imp");
    EXPECT_EQ(calls[1], "/api/v1/auth/logout Bearer imp");
    EXPECT_EQ(calls[2], "/api/v1/auth/me Bearer own");
    // The release step waits for the next check.
    EXPECT_EQ(offerLookups, 0);
    close();
  }
}

TEST_F(SessionTest, LogoutReportsWhatWorked) {
  struct Case {
    const char* name;
    bool serverRevokes;
    bool vaultClears;
    bool signedOut;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"both", true, true, true, ""},
      {"server failed", false, true, true,
       "Signed out on this device. Server revocation could not be confirmed; the session expires automatically."},
      {"vault failed", true, false, true,
       "Signed out. The server revoked this session, but the system keyring could not be cleared."},
      {"both failed", false, false, false,
       "The system keyring could not be cleared and server revocation failed. Reconnect and retry logout before "
       "closing the app."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    server.on("POST", "/api/v1/auth/logout", c.serverRevokes ? Reply{200, Json::object()} : Reply{500, Json::object()});
    vault->failRemove = !c.vaultClears;
    ws().organisationController()->setText("orvane.lumetra");
    ws().emailController()->setText("ada@orvane.example");
    ws().passwordController()->setText("left over");
    server.clearRequests();
    chooseLogout();
    EXPECT_TRUE(ws().busy());
    WAIT_FOR(!ws().busy());
    auto revoke = server.requests("POST", "/api/v1/auth/logout");
    ASSERT_EQ(revoke.size(), 1u);
    EXPECT_EQ(revoke[0].header("Authorization"), "Bearer own");
    EXPECT_EQ(revoke[0].body, "{}");
    EXPECT_EQ(ws().currentUser() == nullptr, c.signedOut);
    EXPECT_EQ(cardShown(), c.signedOut);
    EXPECT_EQ(c.signedOut ? cardMessage() : frameMessage(), c.message);
    EXPECT_EQ(ws().api().token, c.signedOut ? std::nullopt : std::optional<QString>("own"));
    EXPECT_EQ(vault->entries.count(SessionStore::key) == 0, c.vaultClears);
    EXPECT_EQ(ws().organisationController()->text(), "orvane.lumetra");
    EXPECT_EQ(ws().emailController()->text(), c.signedOut ? "" : "ada@orvane.example");
    EXPECT_EQ(ws().passwordController()->text(), c.signedOut ? "" : "left over");
    if (c.signedOut) {
      EXPECT_FALSE(ws().passwordStep());
    }
    close();
  }
}

TEST_F(SessionTest, LogoutInterruptedByClosingStillForgetsTheSession) {
  signedInAsAdmin();
  auto gate = server.gate();
  server.on("POST", "/api/v1/auth/logout", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json::object()};
  });
  chooseLogout();
  ASSERT_TRUE(server.waitForRequests(2));
  close();
  gate->open();
  WAIT_FOR(vault->entries.count(SessionStore::key) == 0);
}

TEST_F(SessionTest, AnswerGivenAsTheWindowClosesChangesNothing) {
  signedInAsAdmin();
  auto outcome = launch(ws().loginAs("northwind", "u2"));
  WAIT_FOR(dialog() != nullptr);
  answerDialog("confirmAccept");
  close();
  WAIT_FOR(outcome->done);
  EXPECT_EQ(outcome->error, "");
  EXPECT_TRUE(server.requests("POST", "/api/v1/organisations/northwind/users/u2/login-as").empty());
}

TEST_F(SessionTest, LoginAsRefusesWithoutAsking) {
  struct Case {
    const char* name;
    const char* target;
    bool impersonateFirst;
    bool busy;
  };
  const std::vector<Case> cases = {
      {"own id", "a", false, false},
      {"already impersonating", "u3", true, false},
      {"busy", "u2", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    if (c.impersonateFirst) impersonate();
    auto gate = server.gate();
    if (c.busy) {
      server.on("POST", "/api/v1/auth/logout", [gate](const Request&) {
        gate->wait();
        return Reply{200, Json::object()};
      });
      chooseLogout();
      ASSERT_TRUE(ws().busy());
    }
    server.clearRequests();
    auto outcome = launch(ws().loginAs("northwind", c.target));
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->error, refusal);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(ws().impersonating(), c.impersonateFirst);
    gate->open();
    EXPECT_TRUE(server.requests("POST", std::string("/api/v1/organisations/northwind/users/") + c.target + "/login-as")
                    .empty());
    close();
  }
}

TEST_F(SessionTest, LoginAsAsksFirst) {
  struct Case {
    const char* name;
    std::function<void()> answer;
    bool impersonating;
  };
  const std::vector<Case> cases = {
      {"Login As", [] { answerDialog("confirmAccept"); }, true},
      {"Cancel", [] { answerDialog("confirmCancel"); }, false},
      {"Escape", [] { QTest::keyClick(dialog(), Qt::Key_Escape); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    const int generation = ws().viewGeneration();
    frame()->tabBar()->setCurrentIndex(2);
    QPointer<QWidget> shownPage = frame()->currentPage();
    // The users page that offers Login-As sits above the root.
    auto* page = new QWidget;
    auto pageClosed = std::make_shared<bool>(false);
    pushed(ws().navigator().push(page), pageClosed);
    server.clearRequests();
    auto outcome = launch(ws().api().loginAs("northwind", "u2"));
    WAIT_FOR(dialog() != nullptr);
    EXPECT_EQ(dialog()->findChild<QLabel*>("confirmTitle")->text(), "Login As");
    EXPECT_EQ(
        dialog()->findChild<QLabel*>("confirmText")->text(),
        "Use this user’s actual permissions? Changes you make are real. Logout returns to your original session.");
    EXPECT_EQ(dialog()->findChild<QPushButton*>("confirmCancel")->text(), "Cancel");
    EXPECT_EQ(dialog()->findChild<QPushButton*>("confirmAccept")->text(), "Login As");
    c.answer();
    WAIT_FOR(outcome->done);
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(ws().impersonating(), c.impersonating);
    EXPECT_FALSE(ws().busy());
    auto asked = server.requests("POST", "/api/v1/organisations/northwind/users/u2/login-as");
    // The vault keeps the own session whatever happens.
    EXPECT_EQ(storedToken(), "own");
    if (!c.impersonating) {
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(userId(), "a");
      EXPECT_EQ(ws().navigator().depth(), 1);
      EXPECT_EQ(ws().viewGeneration(), generation);
      ws().navigator().pop(page);
      WAIT_FOR(*pageClosed);
      close();
      continue;
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer own");
    EXPECT_EQ(asked[0].body, "{}");
    EXPECT_EQ(userId(), "u2");
    EXPECT_EQ(ws().api().token, QString("imp"));
    EXPECT_EQ(ws().navigator().depth(), 0);
    WAIT_FOR(*pageClosed);
    EXPECT_EQ(ws().viewGeneration(), generation + 1);
    ASSERT_TRUE(shown(frame()->banner()));
    EXPECT_EQ(frame()->banner()->findChild<QLabel*>("loginAsText")->text(), "Login As: User u2 · user");
    EXPECT_EQ(frame()->tabBar()->currentIndex(), 0);
    EXPECT_TRUE(shownPage.isNull());
    EXPECT_NE(find("dashboardPage"), nullptr);
    EXPECT_EQ(frameMessage(), "");
    close();
  }
}

TEST_F(SessionTest, LoginAsKeepsEachIdInItsOwnPathSegment) {
  signedInAsAdmin();
  auto outcome = launch(ws().loginAs("northwind", "u2/../../auth/logout?x#y"));
  WAIT_FOR(dialog() != nullptr);
  answerDialog("confirmAccept");
  WAIT_FOR(outcome->done);
  // No such user here: the failure goes to the caller and nothing changes.
  EXPECT_NE(outcome->error, "");
  EXPECT_FALSE(ws().impersonating());
  EXPECT_FALSE(ws().busy());
  EXPECT_TRUE(server.requests("POST", "/api/v1/auth/logout").empty());
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().target,
            "/api/v1/organisations/northwind/users/u2%2F..%2F..%2Fauth%2Flogout%3Fx%23y/login-as");
}

TEST_F(SessionTest, LeavingAnImpersonationReturnsToTheOwnAccount) {
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"header Logout", [this] { chooseLogout(); }},
      {"Return to my account", [this] { click("returnButton"); }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    impersonate();
    const int generation = ws().viewGeneration();
    frame()->tabBar()->setCurrentIndex(1);
    auto gate = server.gate();
    server.on("POST", "/api/v1/auth/logout", [gate](const Request&) {
      gate->wait();
      return Reply{200, Json::object()};
    });
    server.clearRequests();
    leave();
    WAIT_FOR(server.requests("POST", "/api/v1/auth/logout").size() == 1u);
    EXPECT_FALSE(find<QPushButton>("returnButton")->isEnabled());
    gate->open();
    WAIT_FOR(!ws().impersonating() && !ws().busy());
    EXPECT_EQ(userId(), "a");
    EXPECT_EQ(ws().api().token, QString("own"));
    EXPECT_EQ(sessionCalls(),
              (std::vector<std::string>{"/api/v1/auth/logout Bearer imp", "/api/v1/auth/me Bearer own"}));
    EXPECT_FALSE(shown(frame()->banner()));
    EXPECT_EQ(ws().viewGeneration(), generation + 1);
    EXPECT_EQ(frame()->tabBar()->currentIndex(), 0);
    EXPECT_EQ(storedToken(), "own");
    close();
  }
}

TEST_F(SessionTest, PagesAboveTheRootCloseWhenTheSessionEndsOrChanges) {
  struct Case {
    const char* name;
    bool impersonating;
    std::function<QCoro::Task<>(Workspace&)> end;
    const char* userAfter;  // "" when signed out
  };
  auto check = [](Workspace& w) { return w.check(); };
  auto logout = [](Workspace& w) { return w.logout(); };
  const std::vector<Case> cases = {
      {"sign-out", false, logout, ""},
      {"own session expired", false, check, ""},
      {"impersonated session expired", true, check, "a"},
      {"return to my account", true, logout, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    if (c.impersonating) impersonate();
    server.on("POST", "/api/v1/auth/logout", Reply{200, Json::object()});
    // While impersonating, the own session is still valid and answers once the test has looked at
    // the pages; every other session has ended.
    auto gate = server.gate();
    const Json own = admin();
    const bool ownValid = c.impersonating;
    server.on("GET", "/api/v1/auth/me", [gate, own, ownValid](const Request& r) {
      if (!ownValid || r.header("Authorization") != "Bearer own") return Reply{401, Json::object()};
      gate->wait();
      return Reply{200, own};
    });
    // A project page opened by whoever is signed in.
    auto pageClosed = std::make_shared<bool>(false);
    pushed(ws().navigator().push(new QWidget), pageClosed);
    ASSERT_EQ(ws().navigator().depth(), 1);
    server.clearRequests();
    auto outcome = launch(c.end(ws()));
    if (c.impersonating) {
      // Closed before the own token is back in use.
      WAIT_FOR(!server.requests("GET", "/api/v1/auth/me").empty() &&
               server.requests("GET", "/api/v1/auth/me").back().header("Authorization") == "Bearer own");
      EXPECT_EQ(ws().navigator().depth(), 0);
    }
    gate->open();
    WAIT_FOR(outcome->done);
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(userId(), c.userAfter);
    EXPECT_EQ(ws().navigator().depth(), 0);
    WAIT_FOR(*pageClosed);
    close();
  }
}

TEST_F(SessionTest, RestartWhileImpersonatingRestoresTheOwnSession) {
  signedInAsAdmin();
  impersonate();
  EXPECT_EQ(storedToken(), "own");
  close();
  server.clearRequests();
  start();
  WAIT_FOR(!ws().restoring());
  EXPECT_EQ(userId(), "a");
  EXPECT_FALSE(ws().impersonating());
  EXPECT_FALSE(shown(frame()->banner()));
  EXPECT_EQ(sessionCalls(), std::vector<std::string>{"/api/v1/auth/me Bearer own"});
}

TEST_F(SessionTest, NewerReleaseIsOfferedOncePerRun) {
  start();
  WAIT_FOR(!ws().restoring());
  const Json signedWindows = {{"payload", "cGF5bG9hZA=="}, {"signature", "c2lnbmF0dXJl"}};
  auto offerOf = [&](const char* version, bool withDocument = true) {
    Json o = {{"version", version}};
    if (withDocument) o["signedWindows"] = signedWindows;
    return o;
  };
  // The accepted release's update stays on its way (a failed one would be offered again).
  auto gate = server.gate();
  server.on("GET", "/downloads/windows/latest.json", [gate](const Request&) {
    gate->wait();
    return Reply(404);
  });
  struct Step {
    const char* name;
    Json offer;
    const char* answer;  // the button pressed; none when no dialog may show
  };
  const std::vector<Step> steps = {
      {"running version", offerOf("2.0.36"), nullptr},
      {"older", offerOf("2.0.9"), nullptr},
      {"newer without its document", offerOf("2.1.0", false), nullptr},
      {"newer", offerOf("2.1.0"), "confirmCancel"},
      {"declined before", offerOf("2.1.0"), nullptr},
      {"newer still", offerOf("2.1.1"), "confirmAccept"},
      {"accepted before", offerOf("2.1.1"), nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    offer = s.offer;
    if (!s.answer) {
      runTask(ws().check(), 5s);
      EXPECT_EQ(dialog(), nullptr);
      continue;
    }
    auto check = launch(ws().check());
    WAIT_FOR(dialog() != nullptr);
    // Offered over the sign-in card, with nobody signed in.
    EXPECT_TRUE(cardShown());
    QDialog* d = dialog();
    const std::string version = s.offer["version"].get<std::string>();
    EXPECT_EQ(d->findChild<QLabel*>("confirmTitle")->text().toStdString(), "Orvane Lumetra " + version);
    EXPECT_EQ(d->findChild<QLabel*>("confirmText")->text(),
              "Download, verify the release signature and restart? Updates install in your user account without an "
              "administrator password.");
    auto* later = d->findChild<QPushButton*>("confirmCancel");
    auto* install = d->findChild<QPushButton*>("confirmAccept");
    EXPECT_EQ(later->text(), "Later");
    EXPECT_EQ(later->property("kind").toString(), "outlined");
    EXPECT_EQ(install->text(), "Install and restart");
    EXPECT_EQ(install->property("kind").toString(), "filled");
    // Another check while the question is open does not ask again.
    const int lookups = offerLookups;
    runTask(ws().check(), 5s);
    EXPECT_EQ(offerLookups, lookups);
    answerDialog(s.answer);
    // A yes leaves the check waiting on the update it started.
    WAIT_FOR(check->done || openDialog("updateDialog"));
    EXPECT_EQ(check->error, "");
    EXPECT_EQ(dialog(), nullptr);
  }
}

}  // namespace
}  // namespace orvane::test
