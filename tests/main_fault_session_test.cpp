// Every request of signing in, restoring and checking the session, against every hostile answer:
// each ends in its own sentence (a 401 of the session in signing out), in time, with what the
// user typed still in its field.
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <cctype>

#include "main_fault_matrix.h"
#include "session_store.h"
#include "workspace_fixture.h"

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

QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
  *done = true;
}

class SessionFaultTest;

struct Step {
  const char* name;
  const char* method;
  const char* path;  // the request that meets the fault
  // Sets the other routes, starts the workspace and does what the user does, up to the request.
  void (*act)(SessionFaultTest&);
  // The sentence the fault ends in; empty for none.
  const char* (*expect)(const Fault&);
};

void PrintTo(const Step& step, std::ostream* out) { *out << step.name; }

class SessionFaultTest : public WorkspaceFixture, public ::testing::WithParamInterface<Step> {
 public:
  SessionFaultTest() { apiOptions = faultOptions(server); }
  // The steps below drive the workspace from outside the class.
  using WorkspaceFixture::click;
  using WorkspaceFixture::server;
  using WorkspaceFixture::start;
  using WorkspaceFixture::ws;

  void signedOutWith(Json options) {
    server.on("GET", "/api/v1/auth/options", Reply{200, std::move(options)});
    start();
    WAIT_FOR(!ws().restoring());
  }
  void continueWith(const char* code) {
    ws().organisationController()->setText(code);
    click("continueButton");
  }
  bool waitingForBrowser() const { return shown(find<QPushButton>("openAgainButton")); }
  int inFlight() {
    int count = 0;
    for (auto* reply : ws().api().findChildren<QNetworkReply*>()) count += reply->isRunning() ? 1 : 0;
    return count;
  }
  // Nothing is being sent or awaited any more.
  bool settled() { return !ws().restoring() && inFlight() == 0 && (!ws().busy() || waitingForBrowser()); }
  void storeSession() {
    bool saved = false;
    auto save = [](std::shared_ptr<MemoryVault> vault, bool* saved) -> QCoro::Task<> {
      co_await SessionStore(vault).save(QStringLiteral("stored"), 3600);
      *saved = true;
    };
    save(vault, &saved);
    WAIT_FOR(saved);
  }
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
       WAIT_FOR(!t.ws().restoring());
       t.continueWith("acme");
     },
     // Records of the wrong type there are options without any way to sign in.
     [](const Fault& f) { return f.kind == FaultKind::shape ? notFound : notVerified; }},
    {"demo", "POST", "/api/v1/auth/demo",
     [](SessionFaultTest& t) {
       t.signedOutWith({{"demo", true}});
       t.continueWith("acme");
     },
     [](const Fault&) { return notVerified; }},
    {"password", "POST", "/api/v1/auth/login",
     [](SessionFaultTest& t) {
       t.signedOutWith({{"passwordLogin", true}});
       t.continueWith("acme");
       WAIT_FOR(t.ws().passwordStep() && !t.ws().busy());
       t.ws().emailController()->setText("ada@acme.test");
       t.ws().passwordController()->setText("secret");
       t.click("signInButton");
     },
     [](const Fault&) { return loginFailed; }},
    {"browser start", "POST", "/api/v1/auth/desktop/start",
     [](SessionFaultTest& t) {
       t.signedOutWith({{"sso", true}});
       t.continueWith("acme");
     },
     [](const Fault&) { return ssoUnavailable; }},
    {"browser poll", "POST", "/api/v1/auth/desktop/poll",
     [](SessionFaultTest& t) {
       t.server.on("POST", "/api/v1/auth/desktop/start",
                   Reply{200, Json{{"id", "attempt-1"}, {"url", (t.server.baseUrl() + "/sso/login").toStdString()}}});
       t.signedOutWith({{"sso", true}});
       t.continueWith("acme");
       WAIT_FOR(t.waitingForBrowser());
       t.ws().resumed();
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
    (void)QTest::qWaitFor([&] { return ws().noticeText().toStdString() == sentence; }, 2000);
    EXPECT_EQ(ws().noticeText().toStdString(), sentence);
    const bool restored = std::string(step.path) == "/api/v1/auth/me" && fault.kind == FaultKind::shape;
    EXPECT_EQ(ws().currentUser() != nullptr, restored);
    if (std::string(step.path) != "/api/v1/auth/me") {
      EXPECT_EQ(ws().organisationController()->text(), "acme");
      if (ws().passwordStep()) {
        EXPECT_EQ(ws().emailController()->text(), "ada@acme.test");
      }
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
// the session and the screen as they were.
class SessionCheckFaultTest : public SessionFaultTest {};

TEST_F(SessionCheckFaultTest, OnlyA401SignsOut) {
  for (const Fault& fault : faults(server.baseUrl())) {
    SCOPED_TRACE(fault.name);
    vault->entries.clear();
    storeSession();
    server.on("GET", "/api/v1/auth/me", Reply{200, hostUser()});
    start();
    WAIT_FOR(ws().currentUser() != nullptr && !ws().restoring());
    server.on("GET", "/api/v1/auth/me", fault.reply);
    auto done = std::make_shared<bool>(false);
    markDone(ws().check(), done);
    WAIT_FOR(*done);
    if (fault.status == 401) {
      EXPECT_EQ(ws().currentUser(), nullptr);
      EXPECT_EQ(ws().noticeText().toStdString(), expired);
      EXPECT_TRUE(vault->entries.empty());
    } else {
      EXPECT_NE(ws().currentUser(), nullptr);
      EXPECT_EQ(ws().noticeText().toStdString(), "");
      EXPECT_FALSE(vault->entries.empty());
    }
    close();
  }
}

}  // namespace
}  // namespace orvane::test
