// What the window shows of the session over its life: the screens of the restore, sign-out,
// the Login-As question and banner, and the pages above the root as the identity changes (the
// release offer is windows_update_flow_test's).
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

// The restore test compares this with the card's message exactly, so a change of wording in the
// session has to be made here too.
constexpr const char* expired = "Session expired. Please sign in again.";

// How a task that the test does not wait on ended.
struct Outcome {
  // Set last, after any error, so a test that has waited for done reads a final error; an empty
  // one then means the task ended without an exception.
  bool done = false;
  std::string error;
};

// Both parameters are taken by value, so they live in the coroutine's own frame and outlast the
// launch() call that made them. Only std::exception is turned into text; anything else thrown
// leaves done false, and a wait on it runs out.
QCoro::Task<> record(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await std::move(task);
  } catch (const std::exception& failure) {
    outcome->error = failure.what();
  }
  outcome->done = true;
}

// The task that record() returns is dropped on purpose: a QCoro task starts at once and goes on
// without its Task object. A task that never has to suspend is therefore already done when
// launch() returns.
std::shared_ptr<Outcome> launch(QCoro::Task<> task) {
  auto outcome = std::make_shared<Outcome>();
  record(std::move(task), outcome);
  return outcome;
}

// The page's result is thrown away; the flag only tells that the push has ended, whether the page
// was popped by the test or closed by the workspace.
QCoro::Task<> pushed(QCoro::Task<std::optional<Json>> page, std::shared_ptr<bool> closed) {
  co_await std::move(page);
  *closed = true;
}

// Wraps a ready value as a task that finishes without suspending, which is the shape the release
// offer hook has to return.
QCoro::Task<std::optional<Json>> answer(std::optional<Json> offer) { co_return offer; }

// The open yes/no dialog, if any.
QDialog* dialog() { return openDialog(); }

// A failed ASSERT here leaves only this helper, not the test that called it, which then goes on to
// its own next check.
void answerDialog(const char* button) {
  QDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  auto* b = d->findChild<QPushButton*>(button);
  ASSERT_NE(b, nullptr) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Tests here share a pattern: fill the vault and set the server's routes, start() the workspace,
// act, then close(). Tests that loop over cases put in a fresh vault first, so no token or failure
// flag carries over from the case before.
class SessionTest : public WorkspaceFixture {
 protected:
  // The hook reads the offer when it is called, not when it is set up, so a test can still change
  // it after construction. Each call is counted.
  SessionTest() {
    releaseOffer = [this] {
      ++offerLookups;
      return answer(offer);
    };
  }

  // The own session of a host administrator, "own", as the server and the vault know it.
  static Json admin() { return user("a", "orvane.lumetra", "administrator", "host"); }
  // Saves into whichever vault the fixture holds at this moment, so a test that replaces the vault
  // must do that first.
  void store(const char* token) { runTask(SessionStore(vault).save(token, 3600)); }
  // /auth/me answers by bearer token; any other token gets 401.
  void me(std::map<std::string, Reply> byToken) {
    // The keys are whole header values, such as "Bearer own", not bare tokens. The map is copied
    // into the handler, which is still called after this function has returned.
    server.on("GET", "/api/v1/auth/me", [byToken](const Request& r) {
      auto it = byToken.find(r.header("Authorization"));
      return it == byToken.end() ? Reply{401, Json::object()} : it->second;
    });
  }
  // The token and the routes have to be in place before start(), because the restore uses them.
  // The Login-As route hands out the token "imp", which later tests look for in the requests.
  // Returns once the user is known and the restore has ended.
  void signedInAsAdmin() {
    store("own");
    me({{"Bearer own", Reply{200, admin()}}});
    server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{200, grant(user("u2"), "imp")});
    start();
    WAIT_FOR(session().currentUser() != nullptr && !session().restoring());
  }
  // Login-As as northwind's u2, confirmed.
  void impersonate() {
    // Launched and not waited for, because loginAs() stays pending until its question is answered
    // below. It needs the route that signedInAsAdmin() sets.
    auto outcome = launch(session().loginAs("northwind", "u2"));
    WAIT_FOR(dialog() != nullptr);
    answerDialog("confirmAccept");
    WAIT_FOR(outcome->done);
    ASSERT_EQ(outcome->error, "");
    ASSERT_TRUE(session().impersonating());
  }
  // Either button is enough, so the check holds whichever of the two the card is presenting.
  bool cardShown() const {
    return shown(find<QPushButton>("continueButton")) || shown(find<QPushButton>("signInButton"));
  }
  // A hidden label counts as no message, even if it still holds text.
  QString cardMessage() const {
    auto* label = find<QLabel>("signInMessage");
    return shown(label) ? label->text() : QString();
  }
  // The frame may not exist while signed out, so it is tested before its message line is read.
  QString frameMessage() const {
    return frame() && shown(frame()->messageLine()) ? frame()->messageLine()->text() : QString();
  }
  // Empty when nobody is signed in, which lets a table of cases write "" for signed out.
  QString userId() { return session().currentUser() ? text(*session().currentUser(), "id") : QString(); }
  void chooseLogout() {
    QMenu* menu = frame()->header()->userMenu();
    ASSERT_NE(menu, nullptr);
    // Logout is found by its place, first in the menu, without opening the menu; an action put
    // before it would be triggered instead.
    menu->actions().at(0)->trigger();
  }
  // The requests to these two calls, as "path token" lines, in order of arrival.
  std::vector<std::string> sessionCalls() const {
    // Other paths are left out so that what the pages load does not disturb the comparison. A line
    // reads "/api/v1/auth/logout Bearer imp".
    std::vector<std::string> calls;
    for (const Request& r : server.requests())
      if (r.path == "/api/v1/auth/logout" || r.path == "/api/v1/auth/me")
        calls.push_back(r.path + " " + r.header("Authorization"));
    return calls;
  }

  std::optional<Json> offer;
  int offerLookups = 0;
};

TEST_F(SessionTest, RestoreShowsTheCardOnlyWhenSignedOut) {
  struct Case {
    const char* name;
    Reply me;
    bool failRead;
    bool signedIn;
    const char* message;
  };
  // A 500 shows that the server was reached, so its sentence leaves the keyring out; a dropped
  // connection and an unreadable vault share the longer one. In the last case the server would
  // accept the token, so the failure can only come from the read.
  const std::vector<Case> cases = {
      {"valid session", Reply{200, admin()}, false, true, ""},
      {"rejected", Reply{401, Json::object()}, false, false, expired},
      {"server error", Reply{500, Json::object()}, false, false,
       "Could not restore sign-in. Check your connection and reopen the app."},
      {"no connection", Reply::reset(), false, false,
       "Could not restore sign-in. Check your connection and system keyring, then reopen the app."},
      {"vault unreadable", Reply{200, admin()}, true, false,
       "Could not restore sign-in. Check your connection and system keyring, then reopen the app."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    store("own");
    // Set after store(), so the token is already in the vault when reading it fails.
    vault->failRead = c.failRead;
    server.on("GET", "/api/v1/auth/me", c.me);
    start();
    // Every screen the workspace switches to, from the first.
    bool cardEverShown = false;
    // Connected before the wait lets the event loop run, so a card that appears only briefly is
    // noticed too. The signal reports switches, not the screen that is already current.
    auto* screens = ws().findChild<QStackedLayout*>();
    ASSERT_NE(screens, nullptr);
    QObject::connect(screens, &QStackedLayout::currentChanged, &ws(), [&cardEverShown, screens](int index) {
      cardEverShown = cardEverShown || qobject_cast<SignInCard*>(screens->widget(index)) != nullptr;
    });
    WAIT_FOR(!session().restoring());
    EXPECT_EQ(session().currentUser() != nullptr, c.signedIn);
    // A valid session must not flash the card on its way to the frame; looking at the last screen
    // alone would miss that.
    EXPECT_EQ(cardEverShown, !c.signedIn);
    EXPECT_EQ(frame() != nullptr && shown(frame()), c.signedIn);
    if (!c.signedIn) {
      EXPECT_EQ(cardMessage(), c.message);
    }
    close();
  }
}

// A dismissed keyring unlock at the start leaves the card with the restore's sentence and "Try
// again", which asks the keyring once more and, once it opens, shows the restored session.
TEST_F(SessionTest, TryAgainOnTheCardRestoresAfterADismissedUnlock) {
  store("own");
  me({{"Bearer own", Reply{200, admin()}}});
  vault->dismissedUnlocks = 1;
  start();
  WAIT_FOR(!session().restoring());
  EXPECT_EQ(cardMessage(), "Could not restore sign-in. Check your connection and system keyring, then reopen the app.");
  auto* retry = find<QPushButton>("retryRestoreButton");
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(shown(retry));
  EXPECT_EQ(retry->text(), "Try again");
  EXPECT_TRUE(retry->isEnabled());
  // The dismissal must not remove the stored token, or the retry would have nothing to restore.
  EXPECT_EQ(vault->entries.count(SessionStore::key), 1u);

  QTest::mouseClick(retry, Qt::LeftButton);
  WAIT_FOR(frame() != nullptr && shown(frame()));
  EXPECT_EQ(text(*session().currentUser(), "id"), "a");
  close();

  // Without a dismissed unlock the card offers no "Try again".
  vault = std::make_shared<MemoryVault>();
  start();
  WAIT_FOR(!session().restoring());
  // Makes sure the button exists, so the check after it is about a hidden button and not a missing
  // one.
  ASSERT_NE(find("retryRestoreButton"), nullptr);
  EXPECT_FALSE(shown(find("retryRestoreButton")));
}

// A read of a locked vault may show its unlock prompt, so it waits for the window's first frame;
// with nothing stored the card is up before that frame, without a restore step.
TEST_F(SessionTest, UnlockWaitsForTheWindowsFirstFrameAndAnEmptyVaultShowsTheCardInIt) {
  store("own");
  vault->locked = true;
  me({{"Bearer own", Reply{200, admin()}}});
  {
    // As the program has it: the gate belongs to the window that shows the workspace.
    QWidget window;
    window.resize(200, 100);
    auto* gate = new FirstFrameGate(&window);
    firstFrame = [gate] { return gate->wait(); };
    start();
    // Gives the event loop at least 100 ms (20 times 5) in which a read that does not wait for the
    // frame would show up. Checked straight after start(), it might merely not have run yet.
    for (int i = 0; i < 20; ++i) QTest::qWait(5);
    // The peek tells that something is stored; the read, which may prompt, is still to come.
    EXPECT_EQ(vault->peeks, 1);
    EXPECT_EQ(vault->reads, 0);
    EXPECT_TRUE(session().restoring());
    EXPECT_TRUE(shown(find("restoringIndicator")));
    EXPECT_FALSE(gate->passed());

    window.show();
    WAIT_FOR(session().currentUser() != nullptr && !session().restoring());
    EXPECT_EQ(vault->reads, 1);
    EXPECT_TRUE(gate->passed());
    // Past the frame, a wait ends at once.
    auto after = launch(gate->wait());
    // Checked without running the event loop: a wait on a passed gate must not suspend at all.
    EXPECT_TRUE(after->done);
    // The gate is a child of this window, and the firstFrame hook holds a plain pointer to it, so
    // the workspace is closed before the block ends and destroys both.
    close();
  }

  vault = std::make_shared<MemoryVault>();
  QWidget window;
  window.resize(200, 100);
  auto* gate = new FirstFrameGate(&window);
  firstFrame = [gate] { return gate->wait(); };
  // The server has already counted the first half's requests, so the empty vault is judged by the
  // count not growing from here.
  const auto requests = server.requestCount();
  start();
  WAIT_FOR(!session().restoring());
  // This window is never shown, so its gate stays shut; the card came up without waiting for it.
  EXPECT_FALSE(gate->passed());
  ASSERT_NE(find("signInCard"), nullptr);
  EXPECT_TRUE(shown(find("signInCard")));
  EXPECT_FALSE(shown(find("restoringIndicator")));
  EXPECT_EQ(vault->reads, 0);
  EXPECT_EQ(server.requestCount(), requests);
  close();
}

TEST_F(SessionTest, LogoutShowsTheCardOrKeepsTheFrame) {
  struct Case {
    const char* name;
    bool serverRevokes;
    bool vaultClears;
    bool signedOut;
    const char* message;
  };
  // Clearing the vault is what signs out: with only the server failing, the card appears with a
  // warning. When both fail, the frame stays with its message, so logout can be tried again.
  const std::vector<Case> cases = {
      {"both", true, true, true, ""},
      {"server failed", false, true, true,
       "Signed out on this device. Server revocation could not be confirmed; the session expires automatically."},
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
    // Filled in beforehand so that clearing them, or leaving them alone, can be seen after the
    // logout.
    ws().organisationController()->setText("orvane.lumetra");
    ws().emailController()->setText("ada@orvane.example");
    ws().passwordController()->setText("left over");
    chooseLogout();
    // Checked before the event loop runs again: the session is busy as soon as the menu action
    // returns.
    EXPECT_TRUE(session().busy());
    WAIT_FOR(!session().busy());
    EXPECT_EQ(cardShown(), c.signedOut);
    EXPECT_EQ(c.signedOut ? cardMessage() : frameMessage(), c.message);
    // The code stays for the next sign-in; the email and password go with the session.
    EXPECT_EQ(ws().organisationController()->text(), "orvane.lumetra");
    EXPECT_EQ(ws().emailController()->text(), c.signedOut ? "" : "ada@orvane.example");
    EXPECT_EQ(ws().passwordController()->text(), c.signedOut ? "" : "left over");
    close();
  }
}

// The window closes right after the accepting click, with no wait in between. The Login-As task
// must still end, without an error and without having sent its request.
TEST_F(SessionTest, AnswerGivenAsTheWindowClosesChangesNothing) {
  signedInAsAdmin();
  auto outcome = launch(session().loginAs("northwind", "u2"));
  WAIT_FOR(dialog() != nullptr);
  answerDialog("confirmAccept");
  close();
  WAIT_FOR(outcome->done);
  EXPECT_EQ(outcome->error, "");
  EXPECT_TRUE(server.requests("POST", "/api/v1/organisations/northwind/users/u2/login-as").empty());
}

TEST_F(SessionTest, LoginAsAsksFirst) {
  struct Case {
    const char* name;
    std::function<void()> answer;
    bool impersonating;
  };
  // Escape must count as a refusal, just like Cancel.
  const std::vector<Case> cases = {
      {"Login As", [] { answerDialog("confirmAccept"); }, true},
      {"Cancel", [] { answerDialog("confirmCancel"); }, false},
      {"Escape", [] { QTest::keyClick(dialog(), Qt::Key_Escape); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    // Kept to compare with: a refusal leaves the generation as it is, and a change of identity
    // raises it by exactly one.
    const int generation = session().viewGeneration();
    // Moves off the first tab, so the return to tab 0 after the change of identity can be seen.
    frame()->tabBar()->setCurrentIndex(2);
    // A QPointer turns null when its widget is deleted, which is how the test sees below that the
    // old user's page is gone and not just hidden.
    QPointer<QWidget> shownPage = frame()->currentPage();
    // The users page that offers Login-As sits above the root.
    auto* page = new QWidget;
    auto pageClosed = std::make_shared<bool>(false);
    pushed(ws().navigator().push(page), pageClosed);
    server.clearRequests();
    // Without a name to show, the question keeps its plain title.
    auto outcome = launch(session().api().loginAs("northwind", "u2", ""));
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
    EXPECT_EQ(session().impersonating(), c.impersonating);
    EXPECT_FALSE(session().busy());
    if (!c.impersonating) {
      EXPECT_EQ(userId(), "a");
      EXPECT_EQ(ws().navigator().depth(), 1);
      EXPECT_EQ(session().viewGeneration(), generation);
      // After a refusal the page is still open at depth 1, so the test pops it itself and lets the
      // push end before closing.
      ws().navigator().pop(page);
      WAIT_FOR(*pageClosed);
      close();
      continue;
    }
    EXPECT_EQ(userId(), "u2");
    EXPECT_EQ(ws().navigator().depth(), 0);
    // The change of identity closed the page, and whoever awaited the push must still be resumed.
    WAIT_FOR(*pageClosed);
    EXPECT_EQ(session().viewGeneration(), generation + 1);
    ASSERT_TRUE(shown(frame()->banner()));
    EXPECT_EQ(frame()->banner()->findChild<QLabel*>("loginAsText")->text(), "Login As: User u2 · user");
    EXPECT_EQ(frame()->tabBar()->currentIndex(), 0);
    EXPECT_TRUE(shownPage.isNull());
    EXPECT_NE(find("dashboardPage"), nullptr);
    EXPECT_EQ(frameMessage(), "");
    close();
  }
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
    const int generation = session().viewGeneration();
    frame()->tabBar()->setCurrentIndex(1);
    // Holds back the logout's answer, so the disabled return button can be seen while the request
    // is under way.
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
    WAIT_FOR(!session().impersonating() && !session().busy());
    EXPECT_EQ(userId(), "a");
    EXPECT_EQ(session().api().token, QString("own"));
    // The whole list is compared, so the order counts and an extra call fails: the impersonated
    // token is revoked first, then the own token is checked.
    EXPECT_EQ(sessionCalls(),
              (std::vector<std::string>{"/api/v1/auth/logout Bearer imp", "/api/v1/auth/me Bearer own"}));
    EXPECT_FALSE(shown(frame()->banner()));
    EXPECT_EQ(session().viewGeneration(), generation + 1);
    EXPECT_EQ(frame()->tabBar()->currentIndex(), 0);
    close();
  }
}

TEST_F(SessionTest, PagesAboveTheRootCloseWhenTheSessionEndsOrChanges) {
  struct Case {
    const char* name;
    bool impersonating;
    std::function<QCoro::Task<>(Session&)> end;
    const char* userAfter;  // "" when signed out
  };
  // check() finds out from the server that the token has expired, while logout() ends the session
  // by choice; each is used with and without an impersonation.
  auto check = [](Session& s) { return s.check(); };
  auto logout = [](Session& s) { return s.logout(); };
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
    // Takes the place of the route that signedInAsAdmin() set. With an impersonation, "Bearer imp"
    // gets 401 at once while "Bearer own" waits at the gate and then gets 200; without one, every
    // token gets 401.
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
    auto outcome = launch(c.end(session()));
    if (c.impersonating) {
      // Closed before the own token is back in use.
      WAIT_FOR(!server.requests("GET", "/api/v1/auth/me").empty() &&
               server.requests("GET", "/api/v1/auth/me").back().header("Authorization") == "Bearer own");
      EXPECT_EQ(ws().navigator().depth(), 0);
    }
    // Opened in every case, though only an impersonating one can have an answer held at the gate.
    gate->open();
    WAIT_FOR(outcome->done);
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(userId(), c.userAfter);
    EXPECT_EQ(cardShown(), std::string(c.userAfter).empty());
    // The session has one notice, and it must appear on whichever screen is up: the card when
    // signed out, the frame when back in the own account.
    EXPECT_EQ(cardShown() ? cardMessage() : frameMessage(), session().noticeText());
    EXPECT_EQ(ws().navigator().depth(), 0);
    WAIT_FOR(*pageClosed);
    close();
  }
}

}  // namespace
}  // namespace orvane::test
