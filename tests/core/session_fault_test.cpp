// Every request of signing in, restoring and checking the session, against every hostile answer:
// each ends in its own sentence (a 401 of the session in signing out), in time.
#include <QNetworkReply>

#include "main_fault_matrix.h"
#include "run_task.h"
#include "session_fixture.h"
#include "session_store.h"

namespace orvane::test {
namespace {

constexpr const char* notVerified = "Could not verify your organisation. Check the code and connection.";
constexpr const char* notFound = "Organisation not found or sign-in is not configured. Check your organisation code.";
constexpr const char* loginFailed = "Invalid credentials, password login disabled, or server unavailable.";
constexpr const char* ssoUnavailable =
    "SSO is unavailable for this organisation. Check the organisation code and connection.";
constexpr const char* pollFailed = "SSO failed or expired. Start a fresh sign-in.";
constexpr const char* expired = "Session expired. Please sign in again.";
constexpr const char* restoreStatus = "Could not restore sign-in. Check your connection and reopen the app.";
constexpr const char* restoreOther =
    "Could not restore sign-in. Check your connection and system keyring, then reopen the app.";

class SessionFaultTest;

struct Step {
  const char* name;
  const char* method;
  const char* path;  // the request that meets the fault
  // Sets the other routes, starts the session and does what the user does, up to the request.
  void (*act)(SessionFaultTest&);
  // The sentence the fault ends in; empty for none.
  const char* (*expect)(const Fault&);
};

void PrintTo(const Step& step, std::ostream* out) { *out << step.name; }

class SessionFaultTest : public SessionFixture, public ::testing::WithParamInterface<Step> {
 public:
  SessionFaultTest() { apiOptions = faultOptions(server); }
  // The steps below drive the session from outside the class.
  using SessionFixture::server;
  using SessionFixture::session;
  using SessionFixture::start;

  void signedOutWith(Json options) {
    server.on("GET", "/api/v1/auth/options", Reply{200, std::move(options)});
    start();
    WAIT_FOR(!session().restoring());
  }
  bool waitingForBrowser() { return !session().signInLink().isEmpty(); }
  int inFlight() {
    int count = 0;
    for (auto* reply : session().api().findChildren<QNetworkReply*>()) count += reply->isRunning() ? 1 : 0;
    return count;
  }
  // Nothing is being sent or awaited any more.
  bool settled() { return !session().restoring() && inFlight() == 0 && (!session().busy() || waitingForBrowser()); }
  void storeSession() { runTask(SessionStore(vault).save(QStringLiteral("stored"), 3600)); }
};

Json hostUser() {
  return Json{{"id", "u1"},
              {"displayName", "Ada"},
              {"role", "user"},
              {"organisation", "orvane.lumetra"},
              {"organisationName", "Orvane"},
              {"organisationType", "host"}};
}

const Step steps[] = {
    {"organisation", "GET", "/api/v1/auth/options",
     [](SessionFaultTest& t) {
       t.start();
       WAIT_FOR(!t.session().restoring());
       t.session().continueOrganisation("acme");
     },
     // Records of the wrong type there are options without any way to sign in.
     [](const Fault& f) { return f.kind == FaultKind::shape ? notFound : notVerified; }},
    {"demo", "POST", "/api/v1/auth/demo",
     [](SessionFaultTest& t) {
       t.signedOutWith({{"demo", true}});
       t.session().continueOrganisation("acme");
     },
     [](const Fault&) { return notVerified; }},
    {"password", "POST", "/api/v1/auth/login",
     [](SessionFaultTest& t) {
       t.signedOutWith({{"passwordLogin", true}});
       t.session().continueOrganisation("acme");
       WAIT_FOR(t.session().passwordStep() && !t.session().busy());
       t.session().localLogin("acme", "ada@acme.test", "secret");
     },
     [](const Fault&) { return loginFailed; }},
    {"browser start", "POST", "/api/v1/auth/desktop/start",
     [](SessionFaultTest& t) {
       t.signedOutWith({{"sso", true}});
       t.session().continueOrganisation("acme");
     },
     [](const Fault&) { return ssoUnavailable; }},
    {"browser poll", "POST", "/api/v1/auth/desktop/poll",
     [](SessionFaultTest& t) {
       t.server.on("POST", "/api/v1/auth/desktop/start",
                   Reply{200, Json{{"id", "attempt-1"}, {"url", (t.server.baseUrl() + "/sso/login").toStdString()}}});
       t.signedOutWith({{"sso", true}});
       t.session().continueOrganisation("acme");
       WAIT_FOR(t.waitingForBrowser());
       t.session().resumed();
     },
     // An empty answer means the sign-in is still pending: the wait goes on.
     [](const Fault& f) { return std::string(f.name) == "empty 200" ? "" : pollFailed; }},
    {"restore", "GET", "/api/v1/auth/me",
     [](SessionFaultTest& t) {
       t.storeSession();
       t.start();
     },
     [](const Fault& f) {
       if (f.kind == FaultKind::status) return f.status == 401 ? expired : restoreStatus;
       // Any object is a user record, its missing texts empty: that signs in.
       return f.kind == FaultKind::shape ? "" : restoreOther;
     }},
};

// The sign-in steps and the restore; the periodic check below.
TEST_P(SessionFaultTest, EveryFaultEndsInTheStepsSentence) {
  const Step& step = GetParam();
  for (const Fault& fault : faults(server.baseUrl())) {
    SCOPED_TRACE(fault.name);
    vault->entries.clear();
    server.on(step.method, step.path, fault.reply);
    step.act(*this);
    if (HasFatalFailure()) return;
    // The last answer or time limit is in: nothing is left to wait for.
    WAIT_FOR(settled() && !server.requests(step.method, step.path).empty());
    // The last step resumes from the event loop once its answer is in.
    const std::string sentence = step.expect(fault);
    (void)QTest::qWaitFor([&] { return session().noticeText().toStdString() == sentence; }, 10000);
    EXPECT_EQ(session().noticeText().toStdString(), sentence);
    const bool restored = std::string(step.path) == "/api/v1/auth/me" && fault.kind == FaultKind::shape;
    EXPECT_EQ(session().currentUser() != nullptr, restored);
    if (std::string(step.path) != "/api/v1/auth/me") {
      EXPECT_TRUE(vault->entries.empty());
    } else {
      // Only a 401 ends the stored session; after any other failure it is tried again next start.
      EXPECT_EQ(vault->entries.empty(), fault.status == 401);
    }
    EXPECT_EQ(server.requests("GET", "/elsewhere").size(), 0u);
    close();
    server.clearRequests();
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, SessionFaultTest, ::testing::ValuesIn(steps), FaultCaseName());

// Signed in, the check meets the fault: a 401 signs out with its sentence, anything else leaves
// the session as it was.
class SessionCheckFaultTest : public SessionFaultTest {};

TEST_F(SessionCheckFaultTest, OnlyA401SignsOut) {
  for (const Fault& fault : faults(server.baseUrl())) {
    SCOPED_TRACE(fault.name);
    vault->entries.clear();
    storeSession();
    server.on("GET", "/api/v1/auth/me", Reply{200, hostUser()});
    start();
    WAIT_FOR(session().currentUser() != nullptr && !session().restoring());
    server.on("GET", "/api/v1/auth/me", fault.reply);
    runTask(session().check());
    if (fault.status == 401) {
      EXPECT_EQ(session().currentUser(), nullptr);
      EXPECT_EQ(session().noticeText().toStdString(), expired);
      EXPECT_TRUE(vault->entries.empty());
    } else {
      EXPECT_NE(session().currentUser(), nullptr);
      EXPECT_EQ(session().noticeText().toStdString(), "");
      EXPECT_FALSE(vault->entries.empty());
    }
    close();
  }
}

// Login-As meets every fault: none is a grant, so each fails to its caller, and the session stays
// the administrator's own, with its own token and nothing busy.
class SessionLoginAsFaultTest : public SessionFaultTest {};

TEST_F(SessionLoginAsFaultTest, EveryFaultKeepsTheOwnAccount) {
  loginAsQuestions.autoAnswer = true;
  const char* path = "/api/v1/organisations/northwind/users/u2/login-as";
  for (const Fault& fault : faults(server.baseUrl())) {
    SCOPED_TRACE(fault.name);
    vault->entries.clear();
    storeSession();
    server.on("GET", "/api/v1/auth/me", Reply{200, hostUser()});
    server.on("POST", path, fault.reply);
    start();
    WAIT_FOR(session().currentUser() != nullptr && !session().restoring());
    EXPECT_ANY_THROW(runTask(session().loginAs("northwind", "u2")));
    EXPECT_FALSE(server.requests("POST", path).empty());
    EXPECT_FALSE(session().impersonating());
    EXPECT_FALSE(session().busy());
    ASSERT_NE(session().currentUser(), nullptr);
    EXPECT_EQ(text(*session().currentUser(), "id"), "u1");
    EXPECT_EQ(session().api().token, std::optional<QString>("stored"));
    EXPECT_EQ(server.requests("GET", "/elsewhere").size(), 0u);
    close();
    server.clearRequests();
  }
}

}  // namespace
}  // namespace orvane::test
