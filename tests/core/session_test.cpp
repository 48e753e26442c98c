// The session over the life of the window, without a screen: restore at start, the periodic
// check, sign-out and its four outcomes, Login-As and the return to the own account.
#include <QCoro/QCoroTimer>

#include "run_task.h"
#include "session_fixture.h"
#include "session_store.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// This text reaches the caller of loginAs as an exception; the two below appear as the session's
// notice.
constexpr const char* refusal = "Already testing a user or cannot log in as yourself.";
constexpr const char* expired = "Session expired. Please sign in again.";
constexpr const char* originalGone = "Original session is no longer available. Please sign in again.";

// How a task that the test does not wait on ended.
struct Outcome {
  // Set on success and on failure alike, so a test waits for it first and then looks at error,
  // which is empty after success.
  bool done = false;
  std::string error;
};

// The outcome is shared, so the coroutine can still write to it after the test has let go of its
// own pointer.
QCoro::Task<> record(QCoro::Task<> task, std::shared_ptr<Outcome> outcome) {
  try {
    co_await std::move(task);
  } catch (const std::exception& failure) {
    outcome->error = failure.what();
  }
  outcome->done = true;
}

// QCoro tasks start at once and run on when their handle is dropped, so the task has reached its
// first suspension, or its end, when this returns. A call that is refused straight away therefore
// gives an outcome that is already done.
std::shared_ptr<Outcome> launch(QCoro::Task<> task) {
  auto outcome = std::make_shared<Outcome>();
  record(std::move(task), outcome);
  return outcome;
}

QCoro::Task<std::optional<Json>> answer(std::optional<Json> offer) { co_return offer; }

class SessionTest : public SessionFixture {
 protected:
  SessionTest() {
    // The count tells whether a check got as far as its release step. The offer is read at the
    // time of the call, not when the hook is set.
    releaseOffer = [this] {
      ++offerLookups;
      return answer(offer);
    };
  }

  // The own session of a host administrator, "own", as the server and the vault know it.
  static Json admin() { return user("a", "orvane.lumetra", "administrator", "host"); }
  // Saves through a real SessionStore, so the record has the form that the session reads. It goes
  // into the vault the fixture holds now, so a test that replaces the vault does that first.
  void store(const char* token) { runTask(SessionStore(vault).save(token, 3600)); }
  // Looks into the entries directly, so it neither counts as a vault read nor deletes an expired
  // record.
  std::optional<std::string> storedToken() {
    auto it = vault->entries.find(SessionStore::key);
    if (it == vault->entries.end()) return std::nullopt;
    return Json::parse(it->second.toStdString())["token"].get<std::string>();
  }
  // /auth/me answers by bearer token; any other token gets 401.
  void me(std::map<std::string, Reply> byToken) {
    // The keys are whole header values such as "Bearer own". The map is copied into the handler,
    // which runs after the argument has gone.
    server.on("GET", "/api/v1/auth/me", [byToken](const Request& r) {
      auto it = byToken.find(r.header("Authorization"));
      return it == byToken.end() ? Reply{401, Json::object()} : it->second;
    });
  }
  // Signs in by way of a restore, not the login form, so one /auth/me request has been made when
  // this returns. The login-as answer is set up here for impersonate and the tests that call
  // loginAs themselves.
  void signedInAsAdmin() {
    store("own");
    me({{"Bearer own", Reply{200, admin()}}});
    server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{200, grant(user("u2"), "imp")});
    start();
    WAIT_FOR(session().currentUser() != nullptr && !session().restoring());
  }
  // Login-As as northwind's u2, confirmed.
  void impersonate() {
    // loginAs stays suspended until its question is answered, so it is launched and not waited on
    // directly.
    auto outcome = launch(session().loginAs("northwind", "u2"));
    WAIT_FOR(loginAsQuestions.open());
    loginAsQuestions.answer(true);
    WAIT_FOR(outcome->done);
    ASSERT_EQ(outcome->error, "");
    ASSERT_TRUE(session().impersonating());
  }
  // The logout request waits for the returned gate.
  std::shared_ptr<Gate> holdLogout() {
    auto gate = server.gate();
    // The handler shares ownership of the gate. Until the test opens it the request has arrived
    // but has no answer, which holds the session in the middle of signing out.
    server.on("POST", "/api/v1/auth/logout", [gate](const Request&) {
      gate->wait();
      return Reply{200, Json::object()};
    });
    return gate;
  }
  QString userId() { return session().currentUser() ? text(*session().currentUser(), "id") : QString(); }
  bool entryKept() const { return vault->entries.count(SessionStore::key) == 1; }
  // The requests to these two calls, as "path token" lines, in order of arrival.
  std::vector<std::string> sessionCalls() const {
    // Other requests are left out, so a test can compare the order of these two calls whatever
    // else is asked beside them.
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
  // Of these outcomes, the 401 alone deletes the record, because it is the server's word on the
  // token. A 500, a lost connection or an unusable body leaves it for the next start. A 200 with a
  // body that is no proper user is reported like a lost connection.
  const std::vector<Case> cases = {
      {"valid session", Reply{200, admin()}, false, true, "", true},
      {"rejected", Reply{401, Json::object()}, false, false, expired, false},
      {"server error", Reply{500, Json::object()}, false, false,
       "Could not restore sign-in. Check your connection and reopen the app.", true},
      {"no connection", Reply::reset(), false, false,
       "Could not restore sign-in. Check your connection and system keyring, then reopen the app.", true},
      {"user texts of another type", Reply{200, Json{{"id", Json::array({"u1"})}, {"displayName", "Ada"}}}, false,
       false, "Could not restore sign-in. Check your connection and system keyring, then reopen the app.", true},
      {"a user that is not an object", Reply{200, Json::array()}, false, false,
       "Could not restore sign-in. Check your connection and system keyring, then reopen the app.", true},
      {"vault unreadable", Reply{200, admin()}, true, false,
       "Could not restore sign-in. Check your connection and system keyring, then reopen the app.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    vault = std::make_shared<MemoryVault>();
    store("own");
    // Set after the record is in, so that the failure meets the restore.
    vault->failRead = c.failRead;
    server.on("GET", "/api/v1/auth/me", c.me);
    start();
    // Whether the signed-out state was ever shown, from the first change on.
    bool signedOutEverShown = false;
    QObject::connect(&session(), &Session::changed, [&signedOutEverShown, this] {
      signedOutEverShown = signedOutEverShown || (!session().currentUser() && !session().restoring());
    });
    WAIT_FOR(!session().restoring());
    EXPECT_EQ(session().currentUser() != nullptr, c.signedIn);
    // A valid session must go from restoring straight to the user: a change seen with neither
    // would flash the sign-in state.
    EXPECT_EQ(signedOutEverShown, !c.signedIn);
    EXPECT_EQ(session().noticeText(), c.message);
    EXPECT_EQ(entryKept(), c.entryKept);
    EXPECT_EQ(session().api().token.has_value(), c.signedIn);
    // An unreadable vault yields no token, so in that case nothing may be sent at all.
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

// A free function and not a capturing lambda: its parameters are copied into the coroutine frame,
// so the shared slot lives until the answer is written.
QCoro::Task<> listOf(Api* api, std::shared_ptr<std::optional<Json>> into) {
  *into = co_await api->request("/api/v1/projects");
}

// A kept session's project list is asked while the server still checks the session: the dashboard
// that comes up with the user takes that answer, and a list of a session that was refused is not
// kept for the next one.
TEST_F(SessionTest, RestoreAsksTheFirstListBesideTheSessionCheck) {
  for (const bool accepted : {true, false}) {
    SCOPED_TRACE(accepted ? "accepted" : "refused");
    server.clearRequests();
    vault = std::make_shared<MemoryVault>();
    store("own");
    auto gate = server.gate();
    // Holding this answer back keeps the session check open while the list request is looked for.
    server.on("GET", "/api/v1/auth/me", [gate, accepted](const Request&) {
      gate->wait();
      return accepted ? Reply{200, admin()} : Reply{401, Json::object()};
    });
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
    start();
    // Both requests arrive while the gate is shut, so the list cannot have waited for the check.
    ASSERT_TRUE(server.waitForRequests(2));
    const auto asked = server.requests("GET", "/api/v1/projects");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer own");
    // As the dashboard does, in the rebuild that shows the user.
    auto list = std::make_shared<std::optional<Json>>();
    QObject::connect(&session(), &Session::changed, [this, list] {
      if (session().currentUser() && !*list) listOf(&session().api(), list);
    });
    gate->open();
    WAIT_FOR(!session().restoring());
    if (accepted) {
      WAIT_FOR(list->has_value());
      // Still one request: the dashboard's call was served by the early one.
      EXPECT_EQ(server.requests("GET", "/api/v1/projects").size(), 1u);
    } else {
      // Even for the same token again (a sign-in), the list is asked anew.
      session().api().token = "own";
      auto after = std::make_shared<std::optional<Json>>();
      listOf(&session().api(), after);
      WAIT_FOR(after->has_value());
      const auto again = server.requests("GET", "/api/v1/projects");
      // The early request for the refused session and this new one. A count of one would mean that
      // the refused session's list had been handed on.
      ASSERT_EQ(again.size(), 2u);
      EXPECT_EQ(again[1].header("Authorization"), "Bearer own");
    }
    close();
  }
}

// Looks at the flag every 2 ms while the event loop runs on, so a test releases the wait by
// setting a bool. The flag is read through a pointer and must outlive the wait.
QCoro::Task<> until(const bool* flag) {
  while (!*flag) co_await QCoro::sleepFor(2ms);
}

// The vault is looked at while the window is built, but a read, which may show its unlock
// prompt, waits for the window; with nothing stored the sign-in state comes without a restore
// step, and an unlocked session needs no read.
TEST_F(SessionTest, RestoreLooksUpTheVaultAtOnceAndUnlocksOnlyOnceTheWindowIsShown) {
  struct Case {
    const char* name;
    bool stored;
    bool locked;
    // Before the window is shown: still restoring, or settled on the user (or on none).
    bool restoringBeforeShown;
    // An unlocked vault is settled by the peek, and so is an empty one; the locked one needs a
    // read, which comes after the window.
    int readsAfterShown;
  };
  const Case cases[] = {
      {"nothing stored", false, false, false, 0},
      {"an unlocked vault", true, false, false, 0},
      {"a locked vault", true, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vault = std::make_shared<MemoryVault>();
    if (c.stored) store("own");
    // Locked after the record is in, so that the lock meets the restore and not the save.
    vault->locked = c.locked;
    me({{"Bearer own", Reply{200, admin()}}});
    bool windowShown = false;
    // The task ends once windowShown is set, so the test decides when the window counts as shown.
    firstFrame = [&windowShown] { return until(&windowShown); };
    start();
    std::vector<bool> restoringSeen;
    QObject::connect(&session(), &Session::changed, [&] { restoringSeen.push_back(session().restoring()); });
    // Gives the event loop about 100 ms (20 times 5), so that a read made too early would show in
    // the counters below.
    for (int i = 0; i < 20; ++i) QTest::qWait(5);
    EXPECT_EQ(vault->peeks, 1);
    EXPECT_EQ(vault->reads, 0);
    EXPECT_EQ(session().restoring(), c.restoringBeforeShown);
    // Waiting for the window is not waiting for the keyring, even when the vault is locked.
    EXPECT_FALSE(session().waitingForKeyring());
    if (!c.restoringBeforeShown) {
      EXPECT_EQ(session().currentUser() != nullptr, c.stored);
      EXPECT_EQ(session().noticeText(), "");
    }
    if (!c.stored) {
      // The one change there is goes straight to the sign-in state.
      EXPECT_EQ(restoringSeen, std::vector<bool>{false});
      EXPECT_EQ(server.requestCount(), 0u);
    }
    windowShown = true;
    if (c.stored) {
      WAIT_FOR(session().currentUser() != nullptr && !session().restoring());
    }
    // A little more time, so that a surplus read or peek after the window is shown would be
    // counted.
    QTest::qWait(20);
    EXPECT_EQ(vault->reads, c.readsAfterShown);
    EXPECT_EQ(vault->peeks, 1);
    EXPECT_EQ(session().currentUser() != nullptr, c.stored);
    close();
    // The hook refers to this round's windowShown, so it is dropped before that variable goes.
    firstFrame = nullptr;
  }
}

// A keyring daemon slow to answer the look-up keeps the user waiting as a prompt does.
TEST_F(SessionTest, ASlowLookUpSaysItWaitsOnTheKeyringToo) {
  // Holds each peek until answers is set, then replies as the memory vault does.
  class SlowLookUp final : public MemoryVault {
   public:
    QCoro::Task<VaultPeek> peek(QString key) override {
      co_await until(&answers);
      co_return co_await MemoryVault::peek(std::move(key));
    }
    bool answers = false;
  };
  // Kept under its own type as well, because answers cannot be reached through the fixture's
  // pointer.
  auto slow = std::make_shared<SlowLookUp>();
  vault = slow;
  timings.keyringNotice = 10ms;
  start();
  WAIT_FOR(session().waitingForKeyring());
  EXPECT_TRUE(session().restoring());
  slow->answers = true;
  WAIT_FOR(!session().restoring());
  EXPECT_FALSE(session().waitingForKeyring());
  EXPECT_EQ(session().currentUser(), nullptr);
  EXPECT_EQ(session().noticeText(), "");
  // Nothing is stored, so the late peek settles the matter and no read follows.
  EXPECT_EQ(slow->reads, 0);
}

TEST_F(SessionTest, RestoreWaitingOnTheKeyringSaysSo) {
  auto held = std::make_shared<HeldVault>();
  vault = held;
  timings.keyringNotice = 10ms;
  start();
  // The notice comes after its delay and not at once, so a keyring that answers quickly does not
  // bring it up.
  EXPECT_FALSE(session().waitingForKeyring());
  WAIT_FOR(session().waitingForKeyring());
  EXPECT_TRUE(session().restoring());
  // Three times the notice delay: showing the notice must not end the wait or give up on the
  // vault.
  QTest::qWait(30);
  EXPECT_TRUE(session().restoring());
  held->release();
  WAIT_FOR(!session().restoring());
  EXPECT_FALSE(session().waitingForKeyring());
  EXPECT_EQ(session().currentUser(), nullptr);
  EXPECT_EQ(session().noticeText(), "");
}

// A dismissed keyring unlock is not "no session": the record stays, the user is told, and "Try
// again" reads the vault once more, restoring the session once the keyring opens.
TEST_F(SessionTest, DismissedKeyringUnlockKeepsTheSessionForTryAgain) {
  const char* failed = "Could not restore sign-in. Check your connection and system keyring, then reopen the app.";
  store("own");
  me({{"Bearer own", Reply{200, admin()}}});
  // One dismissal for the start and one for the first retry, so the second retry gets through.
  vault->dismissedUnlocks = 2;
  start();
  WAIT_FOR(!session().restoring());
  EXPECT_EQ(session().currentUser(), nullptr);
  EXPECT_EQ(session().noticeText(), failed);
  EXPECT_TRUE(session().keyringLocked());
  EXPECT_EQ(storedToken(), "own");
  EXPECT_FALSE(session().api().token.has_value());
  // Without a token from the vault there is nothing to ask the server.
  EXPECT_EQ(server.requestCount(), 0u);

  // Dismissed again: the same outcome, still nothing lost.
  session().retryRestore();
  // The retry returns to restoring before the vault has answered, and takes the old notice away
  // with it.
  EXPECT_TRUE(session().restoring());
  EXPECT_EQ(session().noticeText(), "");
  WAIT_FOR(!session().restoring());
  EXPECT_EQ(session().noticeText(), failed);
  EXPECT_TRUE(session().keyringLocked());
  EXPECT_EQ(storedToken(), "own");

  // Unlocked this time.
  session().retryRestore();
  WAIT_FOR(!session().restoring());
  ASSERT_NE(session().currentUser(), nullptr);
  EXPECT_EQ(userId(), "a");
  EXPECT_EQ(session().noticeText(), "");
  EXPECT_FALSE(session().keyringLocked());
  EXPECT_EQ(session().api().token, std::optional<QString>("own"));
  // Nothing left to retry once signed in.
  session().retryRestore();
  // With a user signed in, a further call must not put the session back into restoring.
  EXPECT_FALSE(session().restoring());
}

// Any other vault failure, or a sign-in meanwhile, offers no retry of the unlock.
TEST_F(SessionTest, TryAgainOnlyFollowsADismissedUnlock) {
  store("own");
  // A failing read is not a dismissed unlock, so keyringLocked stays false and the retry below
  // does nothing.
  vault->failRead = true;
  start();
  WAIT_FOR(!session().restoring());
  EXPECT_FALSE(session().keyringLocked());
  session().retryRestore();
  EXPECT_FALSE(session().restoring());
  close();

  vault = std::make_shared<MemoryVault>();
  store("own");
  vault->dismissedUnlocks = 1;
  server.on("POST", "/api/v1/auth/login", Reply{200, grant(admin(), "fresh")});
  start();
  WAIT_FOR(session().keyringLocked());
  // The sign-in replaces the stored "own" with "fresh" and withdraws the retry, which would
  // otherwise run a restore over a live session.
  runTask(session().localLogin("orvane.lumetra", "a@orvane.example", "secret"));
  ASSERT_NE(session().currentUser(), nullptr);
  EXPECT_FALSE(session().keyringLocked());
  EXPECT_EQ(storedToken(), "fresh");
}

TEST_F(SessionTest, CheckSkipsWhileAnotherOperationRuns) {
  struct Case {
    const char* name;
    std::function<void()> begin;  // leaves the session in the middle of an operation
  };
  // Declared outside the cases because their closures capture both by reference. The gate is
  // replaced in each round before begin runs.
  std::shared_ptr<HeldVault> held;
  std::shared_ptr<Gate> gate;
  const std::vector<Case> cases = {
      {"restoring",
       [&] {
         // The restore hangs on this vault until it is released at the end of the round.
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
         WAIT_FOR(!session().restoring());
         session().continueOrganisation("acme");
         // Once the link is there the server has answered the start, and the session is waiting
         // for the browser.
         WAIT_FOR(!session().signInLink().isEmpty());
       }},
      {"sign-out",
       [&] {
         signedInAsAdmin();
         // Copies the current round's gate, so the handler does not depend on the outer variable,
         // which changes with the next round.
         server.on("POST", "/api/v1/auth/logout", [gate](const Request&) {
           gate->wait();
           return Reply{200, Json::object()};
         });
         session().logout();
         WAIT_FOR(server.requests("POST", "/api/v1/auth/logout").size() == 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate = server.gate();
    vault = std::make_shared<MemoryVault>();
    c.begin();
    // Makes sure an operation really is under way; without one, a skipped check would prove
    // nothing.
    ASSERT_TRUE(session().restoring() || session().busy());
    // The sign-out case has already asked /auth/me during its restore, so the list is emptied
    // before the check.
    server.clearRequests();
    offerLookups = 0;
    // The check has to return while the operation is still held; waiting for that operation would
    // run into the five seconds.
    runTask(session().check(), 5s);
    EXPECT_EQ(offerLookups, 0);
    EXPECT_TRUE(server.requests("GET", "/api/v1/auth/me").empty());
    gate->open();
    if (held) held->release();
    // The first case alone sets this, so it is reset to keep later rounds from releasing it again.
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
  // A 401 signs out, while the other answers leave the user alone. The release step follows a JSON
  // object or an HTTP error status; after a lost connection or a body that is not an object the
  // check ends before it.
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
    // Replaces the good answer that the restore needed, so the outcome meets the probe.
    server.on("GET", "/api/v1/auth/me", c.me);
    offerLookups = 0;
    runTask(session().check(), 5s);
    EXPECT_EQ(session().currentUser() != nullptr, c.signedIn);
    EXPECT_EQ(session().api().token.has_value(), c.signedIn);
    EXPECT_EQ(entryKept(), c.signedIn);
    EXPECT_EQ(session().noticeText(), c.message);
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
  auto check = launch(session().check());
  // The first request came from the restore, the second is the held probe. Waiting for it makes
  // sure the probe carries the old token before a new one is accepted.
  WAIT_FOR(server.requests("GET", "/api/v1/auth/me").size() == 2u);
  // Signed in again while the probe of the old token is on its way.
  runTask(session().acceptSession(grant(admin(), "new", 3600)));
  gate->open();
  WAIT_FOR(check->done);
  // The 401 was for "own" while the session now holds "new", so acting on it would sign out a
  // valid session.
  EXPECT_NE(session().currentUser(), nullptr);
  EXPECT_EQ(session().api().token, QString("new"));
  EXPECT_EQ(storedToken(), "new");
  EXPECT_EQ(session().noticeText(), "");
  // The check goes on to its release step although it ignored the rejection.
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
  // The user stays signed in only if the own session is confirmed. A 401 for it also deletes the
  // record; a 500 or a lost connection drops the user but keeps the record for the next start.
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
    const int generation = session().viewGeneration();
    // Set up before the check, which ends the impersonation session on the server on its way back.
    server.on("POST", "/api/v1/auth/logout", Reply{200, Json::object()});
    me({{"Bearer own", c.own}});  // the impersonation token now gets 401
    server.clearRequests();
    offerLookups = 0;
    runTask(session().check(), 5s);
    EXPECT_FALSE(session().impersonating());
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(userId(), c.signedIn ? "a" : "");
    EXPECT_EQ(session().api().token, c.signedIn ? std::optional<QString>("own") : std::nullopt);
    EXPECT_EQ(session().noticeText(), c.message);
    EXPECT_EQ(entryKept(), c.entryKept);
    if (c.signedIn) {
      // Going back to the own account counts as a single change of view.
      EXPECT_EQ(session().viewGeneration(), generation + 1);
    }
    // The probe, then the end of the impersonation session, then the own session.
    const std::vector<std::string> calls = sessionCalls();
    // Later requests are allowed; the order of the first three is what counts.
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
  // One of the two steps is enough to sign out here. If both fail, the token still works on the
  // server and still lies in the keyring, so the user stays signed in and can try again.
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
    // Set after the sign-in, so that the removal made by the logout is the one to fail.
    vault->failRemove = !c.vaultClears;
    server.clearRequests();
    signedOutCount = 0;
    session().logout();
    // Busy before either step has ended, so another operation cannot slip in between.
    EXPECT_TRUE(session().busy());
    WAIT_FOR(!session().busy());
    auto revoke = server.requests("POST", "/api/v1/auth/logout");
    // One request even when the server answers 500: the revocation is not repeated unasked.
    ASSERT_EQ(revoke.size(), 1u);
    EXPECT_EQ(revoke[0].header("Authorization"), "Bearer own");
    EXPECT_EQ(revoke[0].body, "{}");
    EXPECT_EQ(session().currentUser() == nullptr, c.signedOut);
    EXPECT_EQ(session().noticeText(), c.message);
    // The token is kept when both steps failed, since a second logout needs it to revoke the
    // session.
    EXPECT_EQ(session().api().token, c.signedOut ? std::nullopt : std::optional<QString>("own"));
    EXPECT_EQ(vault->entries.count(SessionStore::key) == 0, c.vaultClears);
    // The email and password fields are emptied only when signed out here.
    EXPECT_EQ(signedOutCount, c.signedOut ? 1 : 0);
    if (c.signedOut) {
      EXPECT_FALSE(session().passwordStep());
    }
    close();
  }
}

TEST_F(SessionTest, LogoutInterruptedByClosingStillForgetsTheSession) {
  signedInAsAdmin();
  auto gate = holdLogout();
  session().logout();
  ASSERT_TRUE(server.waitForRequests(2));
  // The logout is still unanswered here. Clearing the record must go on after the window has
  // closed, and the fixture's vault is still there to show it.
  close();
  gate->open();
  WAIT_FOR(vault->entries.count(SessionStore::key) == 0);
}

TEST_F(SessionTest, AnswerGivenAsTheWindowClosesChangesNothing) {
  signedInAsAdmin();
  auto outcome = launch(session().loginAs("northwind", "u2"));
  WAIT_FOR(loginAsQuestions.open());
  loginAsQuestions.answer(true);
  close();
  WAIT_FOR(outcome->done);
  // The task still has to end, and without an error: closing the window works like a cancelled
  // question, not like a failure.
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
  // Each case has one reason to be refused: "a" is the admin's own id, "u3" is neither that nor
  // the impersonated "u2", and "u2" would be accepted if the session were not busy.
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
    // Every round has a gate, so the open() further down works in each case; the busy case swaps
    // in the one that holds its logout.
    auto gate = server.gate();
    if (c.busy) {
      gate = holdLogout();
      session().logout();
      ASSERT_TRUE(session().busy());
    }
    server.clearRequests();
    loginAsQuestions.asked.clear();
    auto outcome = launch(session().loginAs("northwind", c.target));
    // Already done when launch returns, so the refusal comes before anything is awaited. A
    // WAIT_FOR here would hide a refusal that came late.
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->error, refusal);
    EXPECT_TRUE(loginAsQuestions.asked.empty());
    EXPECT_EQ(session().impersonating(), c.impersonateFirst);
    gate->open();
    // Checked after the gate is open, so a request that had been put off behind the logout would
    // show as well.
    EXPECT_TRUE(server.requests("POST", std::string("/api/v1/organisations/northwind/users/") + c.target + "/login-as")
                    .empty());
    close();
  }
}

TEST_F(SessionTest, LoginAsAsksFirst) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Login As" : "Cancel");
    vault = std::make_shared<MemoryVault>();
    signedInAsAdmin();
    const int generation = session().viewGeneration();
    server.clearRequests();
    loginAsQuestions.asked.clear();
    identityEndingCount = 0;
    // As the organisation users page asks for it.
    auto outcome = launch(session().api().loginAs("northwind", "u2", "Una Tester"));
    WAIT_FOR(loginAsQuestions.open());
    ASSERT_EQ(loginAsQuestions.asked.size(), 1u);
    const Question& question = loginAsQuestions.asked[0];
    // The title carries the display name handed in by the caller, not the id "u2".
    EXPECT_EQ(question.title, "Log in as Una Tester?");
    EXPECT_EQ(
        question.text,
        "Use this user’s actual permissions? Changes you make are real. Logout returns to your original session.");
    EXPECT_EQ(question.cancelLabel, "Cancel");
    EXPECT_EQ(question.confirmLabel, "Login As");
    // Nothing goes to the server while the question is open.
    EXPECT_TRUE(server.requests("POST", "/api/v1/organisations/northwind/users/u2/login-as").empty());
    loginAsQuestions.answer(yes);
    WAIT_FOR(outcome->done);
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(session().impersonating(), yes);
    EXPECT_FALSE(session().busy());
    auto asked = server.requests("POST", "/api/v1/organisations/northwind/users/u2/login-as");
    // The vault keeps the own session whatever happens.
    EXPECT_EQ(storedToken(), "own");
    // Cancelling leaves no trace: no request, the same user, no identity ended and the same view
    // generation.
    if (!yes) {
      EXPECT_TRUE(asked.empty());
      EXPECT_EQ(userId(), "a");
      EXPECT_EQ(identityEndingCount, 0);
      EXPECT_EQ(session().viewGeneration(), generation);
      close();
      continue;
    }
    ASSERT_EQ(asked.size(), 1u);
    // The request is made with the admin's own token; "imp" from the answer takes its place in the
    // Api but is not written to the vault.
    EXPECT_EQ(asked[0].header("Authorization"), "Bearer own");
    EXPECT_EQ(asked[0].body, "{}");
    EXPECT_EQ(userId(), "u2");
    EXPECT_EQ(session().api().token, QString("imp"));
    EXPECT_EQ(identityEndingCount, 1);
    EXPECT_EQ(session().viewGeneration(), generation + 1);
    EXPECT_EQ(session().noticeText(), "");
    close();
  }
}

TEST_F(SessionTest, LoginAsKeepsEachIdInItsOwnPathSegment) {
  signedInAsAdmin();
  // The question is confirmed without the test stepping in, as its wording does not matter here.
  loginAsQuestions.autoAnswer = true;
  auto outcome = launch(session().loginAs("northwind", "u2/../../auth/logout?x#y"));
  WAIT_FOR(outcome->done);
  // No such user here: the failure goes to the caller and nothing changes.
  EXPECT_NE(outcome->error, "");
  EXPECT_FALSE(session().impersonating());
  EXPECT_FALSE(session().busy());
  EXPECT_TRUE(server.requests("POST", "/api/v1/auth/logout").empty());
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // The target is compared in its escaped form: each slash in the id becomes %2F, the question
  // mark %3F and the hash %23, while dots stay as they are. Unescaped, the ".." parts would climb
  // out of users, and "?" would end the path early.
  EXPECT_EQ(requests.back().target,
            "/api/v1/organisations/northwind/users/u2%2F..%2F..%2Fauth%2Flogout%3Fx%23y/login-as");
}

TEST_F(SessionTest, LogoutWhileImpersonatingReturnsToTheOwnAccount) {
  signedInAsAdmin();
  impersonate();
  const int generation = session().viewGeneration();
  auto gate = holdLogout();
  server.clearRequests();
  identityEndingCount = 0;
  session().logout();
  // What was opened as the impersonated user goes before anything is sent.
  EXPECT_EQ(identityEndingCount, 1);
  // With the gate shut the impersonation lasts until the server has answered, and the session
  // stays busy meanwhile.
  WAIT_FOR(server.requests("POST", "/api/v1/auth/logout").size() == 1u);
  EXPECT_TRUE(session().busy());
  gate->open();
  WAIT_FOR(!session().impersonating() && !session().busy());
  EXPECT_EQ(userId(), "a");
  EXPECT_EQ(session().api().token, QString("own"));
  // The impersonation session is ended with its own token first, and the own session is then
  // checked again before its user is shown.
  EXPECT_EQ(sessionCalls(), (std::vector<std::string>{"/api/v1/auth/logout Bearer imp", "/api/v1/auth/me Bearer own"}));
  EXPECT_EQ(session().viewGeneration(), generation + 1);
  EXPECT_EQ(storedToken(), "own");
  // Sign-out itself never happens while impersonating.
  EXPECT_EQ(signedOutCount, 0);
}

TEST_F(SessionTest, RestartWhileImpersonatingRestoresTheOwnSession) {
  signedInAsAdmin();
  impersonate();
  // The impersonation token was not stored, which is what lets the restart below find the own
  // session.
  EXPECT_EQ(storedToken(), "own");
  close();
  server.clearRequests();
  start();
  WAIT_FOR(!session().restoring());
  EXPECT_EQ(userId(), "a");
  EXPECT_FALSE(session().impersonating());
  // Exactly one call, with the own token: nothing from the impersonation is carried over or asked
  // about after the restart.
  EXPECT_EQ(sessionCalls(), std::vector<std::string>{"/api/v1/auth/me Bearer own"});
}

}  // namespace
}  // namespace orvane::test
