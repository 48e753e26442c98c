// The browser sign-in: its start, the waiting screen, the proof-key poll with its deadline and
// the app link, and what happens to answers that arrive for an attempt that is over.
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>

#include "platform_services.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* completeLink = "orvane-lumetra://auth/complete";
constexpr const char* unavailable =
    "SSO is unavailable for this organisation. Check the organisation code and connection.";

class SignInTest : public WorkspaceFixture {
 protected:
  // Apart from the check timer's interval, so that the poll timer can be told from it.
  SignInTest() { timings.pollInterval = std::chrono::hours(2); }
  // A workspace on the organisation step of the card, with SSO offered for every code.
  void startSignedOut(Json options = {{"sso", true}}) {
    server.on("GET", "/api/v1/auth/options", Reply{200, std::move(options)});
    start();
    WAIT_FOR(!ws().restoring());
  }
  QString link(const char* pathAndQuery) const { return server.baseUrl() + pathAndQuery; }
  void startAnswers(const QString& url, Json id = "attempt-7") {
    server.on("POST", "/api/v1/auth/desktop/start", Reply{200, Json{{"id", id}, {"url", url.toStdString()}}});
  }
  // The start answers with a trusted link once the returned gate opens.
  std::shared_ptr<Gate> holdStartAnswer() {
    auto gate = server.gate();
    const QString url = link("/sso/login");
    server.on("POST", "/api/v1/auth/desktop/start", [gate, url](const Request&) {
      gate->wait();
      return Reply{200, Json{{"id", 1}, {"url", url.toStdString()}}};
    });
    return gate;
  }
  void continueWith(const QString& code) {
    ws().organisationController()->setText(code);
    click("continueButton");
  }
  bool waiting() const { return shown(find<QPushButton>("openAgainButton")); }
  bool cardShown() const { return shown(find<QPushButton>("continueButton")); }
  QString cardMessage() const { return labelText("signInMessage"); }
  QString waitMessage() const { return labelText("waitMessage"); }
  QString labelText(const char* name) const {
    auto* label = find<QLabel>(name);
    return shown(label) ? label->text() : QString();
  }
  std::size_t polls() const { return server.requests("POST", "/api/v1/auth/desktop/poll").size(); }
  // Requests to a path that the workspace's client has sent and not yet seen answered; a request
  // is sent the moment an operation asks for it, so this tells at once whether one went out.
  int inFlight(const char* path = "/api/v1/auth/desktop/poll") {
    int count = 0;
    for (auto* reply : ws().api().findChildren<QNetworkReply*>())
      count += reply->isRunning() && reply->url().path() == QLatin1String(path) ? 1 : 0;
    return count;
  }
  // The poll timer while a browser sign-in waits.
  QTimer* pollTimer() {
    for (auto* timer : ws().findChildren<QTimer*>())
      if (timer->isActive() && timer->interval() == int(timings.pollInterval.count())) return timer;
    return nullptr;
  }
};

TEST_F(SignInTest, BrowserSignInStartsWaitsAndCompletesThroughThePoll) {
  startSignedOut();
  const Json id = {{"n", 7}, {"k", "x"}};
  startAnswers(link("/sso/login?a=1&returnTo=web&b=two%20words"), id);
  server.on("POST", "/api/v1/auth/desktop/poll", Reply{200, grant(user("u1"), "sso-token")});
  continueWith(" acme ");
  WAIT_FOR(waiting());
  EXPECT_TRUE(ws().busy());
  EXPECT_FALSE(cardShown());
  // The browser got the link with the native return, the other parameters in their order.
  const QString expected = link("/sso/login?a=1&b=two%20words&returnTo=native");
  EXPECT_EQ(ws().signInLink(), expected);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), expected);
  EXPECT_EQ(waitMessage(), "");
  auto starts = server.requests("POST", "/api/v1/auth/desktop/start");
  ASSERT_EQ(starts.size(), 1u);
  const Json startBody = starts[0].json();
  EXPECT_EQ(startBody["organisation"], "acme");
  ASSERT_TRUE(startBody["challenge"].is_string());
  // The buttons of the waiting screen stay usable for the whole wait.
  for (const char* name : {"openAgainButton", "copyLinkButton", "cancelButton"})
    EXPECT_TRUE(find<QPushButton>(name)->isEnabled()) << name;

  linkReceiver(completeLink);
  WAIT_FOR(ws().currentUser() != nullptr);
  auto sent = server.requests("POST", "/api/v1/auth/desktop/poll");
  ASSERT_EQ(sent.size(), 1u);
  const Json pollBody = sent[0].json();
  EXPECT_EQ(pollBody["id"], id);
  ASSERT_TRUE(pollBody["verifier"].is_string());
  // The proof that the poll carries is the one the start's challenge was made from.
  EXPECT_EQ(challenge(QString::fromStdString(pollBody["verifier"].get<std::string>())).toStdString(),
            startBody["challenge"].get<std::string>());
  EXPECT_EQ(ws().api().token, QString("sso-token"));
  EXPECT_EQ(ws().signInLink(), "");
  EXPECT_FALSE(ws().busy());
  EXPECT_TRUE(vault->entries.count("orvane.session.v1"));
  // The attempt is over: the timer is gone and a late link sends nothing.
  EXPECT_EQ(pollTimer(), nullptr);
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
}

TEST_F(SignInTest, BrowserSignInWaysStartOnce) {
  const std::vector<std::pair<const char*, Json>> cases = {
      {"google configured", {{"google", true}, {"googleConfigured", true}}},
      {"google and sso", {{"google", true}, {"googleConfigured", true}, {"sso", true}}},
      {"sso before password", {{"sso", true}, {"passwordLogin", true}}},
  };
  for (const auto& [name, options] : cases) {
    SCOPED_TRACE(name);
    server.clearRequests();
    opened.clear();
    startSignedOut(options);
    startAnswers(link("/sso/login"));
    continueWith("acme");
    WAIT_FOR(waiting());
    EXPECT_EQ(server.requests("POST", "/api/v1/auth/desktop/start").size(), 1u);
    EXPECT_EQ(opened.size(), 1u);
    close();
  }
}

TEST_F(SignInTest, UntrustedOrMissingSignInUrlOpensNothing) {
  const std::string port = std::to_string(server.port());
  struct Case {
    const char* name;
    Reply start;
  };
  auto answer = [](const std::string& url) { return Reply{200, Json{{"id", 1}, {"url", url}}}; };
  const std::vector<Case> cases = {
      {"other host", answer("https://evil.example/sso/login")},
      {"plain http", answer("http://localhost:" + port + "/sso/login")},
      {"other explicit port", answer("https://localhost:1/sso/login")},
      {"no port where the origin names one", answer("https://localhost/sso/login")},
      {"user information", answer("https://user@localhost:" + port + "/sso/login")},
      {"path outside /sso/", answer("https://localhost:" + port + "/api/v1/auth/me")},
      {"path leaving /sso/", answer("https://localhost:" + port + "/sso/../api/v1/auth/me")},
      {"url missing", Reply{200, Json{{"id", 1}}}},
      {"url not a string", Reply{200, Json{{"id", 1}, {"url", 5}}}},
      {"empty answer", Reply::empty(204)},
      {"start refused", Reply{500, Json::object()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    startSignedOut();
    server.on("POST", "/api/v1/auth/desktop/start", c.start);
    continueWith("acme");
    WAIT_FOR(cardMessage() == unavailable);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(ws().busy());
    EXPECT_EQ(ws().signInLink(), "");
    EXPECT_EQ(ws().organisationController()->text(), "acme");
    EXPECT_EQ(pollTimer(), nullptr);
    linkReceiver(completeLink);
    EXPECT_EQ(inFlight(), 0);
    close();
  }
}

TEST_F(SignInTest, StartAnswerOfACancelledAttemptIsDropped) {
  startSignedOut();
  auto gate = holdStartAnswer();
  continueWith("acme");
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_EQ(cardMessage(), "Opening your browser…");
  EXPECT_EQ(find<QPushButton>("continueButton")->text(), "Please wait…");
  ws().cancelSignIn();
  EXPECT_FALSE(ws().busy());
  EXPECT_TRUE(cardShown());
  gate->open();
  WAIT_FOR(inFlight("/api/v1/auth/desktop/start") == 0);
  // Once answered, the attempt's code resumes on the next turn of the event loop.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(ws().signInLink(), "");
  EXPECT_TRUE(cardShown());
  EXPECT_EQ(pollTimer(), nullptr);
  EXPECT_FALSE(ws().busy());
}

TEST_F(SignInTest, StartAnswerAfterTheWindowClosedIsDropped) {
  startSignedOut();
  auto gate = holdStartAnswer();
  continueWith("acme");
  ASSERT_TRUE(server.waitForRequests(2));
  close();
  gate->open();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(server.requests("POST", "/api/v1/auth/desktop/poll").size(), 0u);
}

TEST_F(SignInTest, PollsNeverOverlap) {
  timings.pollInterval = 15ms;
  startSignedOut();
  startAnswers(link("/sso/login"));
  auto gate = server.gate();
  server.on("POST", "/api/v1/auth/desktop/poll", [gate](const Request&) {
    gate->wait();
    return Reply::empty(204);
  });
  continueWith("acme");
  WAIT_FOR(waiting());
  QTimer* timer = pollTimer();
  ASSERT_NE(timer, nullptr);
  WAIT_FOR(polls() == 1u);
  // Timer ticks, the completion link and a return to the foreground, all while it is in flight.
  QSignalSpy ticks(timer, &QTimer::timeout);
  linkReceiver(completeLink);
  ws().resumed();
  WAIT_FOR(ticks.count() >= 3);
  EXPECT_EQ(inFlight(), 1);
  EXPECT_EQ(polls(), 1u);
  // Once it is answered (still pending), the next tick polls again.
  gate->open();
  WAIT_FOR(polls() >= 2u);
  EXPECT_TRUE(waiting());
}

TEST_F(SignInTest, OnlyTheExactCompletionLinkPolls) {
  startSignedOut();
  startAnswers(link("/sso/login"));
  server.on("POST", "/api/v1/auth/desktop/poll", Reply::empty(204));
  // Before any sign-in the link does nothing.
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
  continueWith("acme");
  WAIT_FOR(waiting());
  for (const char* other :
       {"orvane-lumetra://auth/complete?code=1", "orvane-lumetra://auth/complete/", "orvane-lumetra://auth/complete#x",
        "ORVANE-LUMETRA://auth/complete", " orvane-lumetra://auth/complete", "orvane-lumetra://auth/completed", ""}) {
    SCOPED_TRACE(other);
    linkReceiver(other);
    EXPECT_EQ(inFlight(), 0);
  }
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 1);
  WAIT_FOR(polls() == 1u);
}

TEST_F(SignInTest, DeadlineEndsTheAttemptAtTheFirstPollAfterIt) {
  startSignedOut();
  startAnswers(link("/sso/login"));
  server.on("POST", "/api/v1/auth/desktop/poll", Reply::empty(204));
  const auto started = now;
  continueWith("acme");
  WAIT_FOR(waiting());
  // Up to the deadline itself polls still go out and the sign-in stays pending.
  for (auto at : {started + 179s, started + 180s}) {
    now = at;
    const auto before = polls();
    linkReceiver(completeLink);
    WAIT_FOR(polls() == before + 1);
    WAIT_FOR(inFlight() == 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(waiting());
  }
  now = started + 180s + 1ms;
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
  EXPECT_EQ(polls(), 2u);
  EXPECT_TRUE(cardShown());
  EXPECT_EQ(cardMessage(), "Sign-in expired. Please start again.");
  EXPECT_FALSE(ws().busy());
  EXPECT_EQ(ws().organisationController()->text(), "acme");
  EXPECT_EQ(pollTimer(), nullptr);
}

TEST_F(SignInTest, FailedPollEndsTheAttempt) {
  Json noUser = grant(user("u1"), "sso-token");
  noUser["user"] = "u1";
  const std::vector<std::pair<const char*, Reply>> cases = {
      {"not found", Reply{404, Json::object()}},
      {"grant without a token", Reply{200, Json{{"user", user("u1")}}}},
      {"grant without a user record", Reply{200, noUser}},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    vault->entries.clear();
    startSignedOut();
    startAnswers(link("/sso/login"));
    server.on("POST", "/api/v1/auth/desktop/poll", answer);
    continueWith("acme");
    WAIT_FOR(waiting());
    ws().resumed();
    WAIT_FOR(cardShown());
    EXPECT_EQ(cardMessage(), "SSO failed or expired. Start a fresh sign-in.");
    EXPECT_FALSE(ws().busy());
    EXPECT_EQ(ws().currentUser(), nullptr);
    // A grant that cannot be used installs nothing.
    EXPECT_EQ(ws().api().token, std::nullopt);
    EXPECT_TRUE(vault->entries.empty());
    EXPECT_EQ(ws().organisationController()->text(), "acme");
    EXPECT_EQ(pollTimer(), nullptr);
    close();
  }
}

TEST_F(SignInTest, WaitingScreenButtons) {
  browserOpens = false;
  startSignedOut();
  startAnswers(link("/sso/login"));
  continueWith("acme");
  WAIT_FOR(waiting());
  EXPECT_EQ(waitMessage(), "Browser did not open. Use Open browser again or copy the link.");
  const QString signInLink = ws().signInLink();

  click("openAgainButton");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded), signInLink);
  EXPECT_EQ(waitMessage(), "Could not open browser. Copy the sign-in link instead.");

  click("copyLinkButton");
  EXPECT_EQ(copied, std::vector<QString>{signInLink});
  EXPECT_EQ(waitMessage(), "Sign-in link copied.");
  clipboardWorks = false;
  click("copyLinkButton");
  EXPECT_EQ(waitMessage(), "Could not copy the link. Try opening the browser again.");

  click("cancelButton");
  EXPECT_TRUE(cardShown());
  EXPECT_FALSE(ws().passwordStep());
  EXPECT_EQ(ws().organisationController()->text(), "acme");
  EXPECT_EQ(cardMessage(), "");
  EXPECT_FALSE(ws().busy());
  EXPECT_TRUE(find<QPushButton>("continueButton")->isEnabled());
  EXPECT_EQ(pollTimer(), nullptr);
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
}

TEST_F(SignInTest, PasswordIsMaskedWithBullets) {
  startSignedOut();
  ws().passwordController()->setText("abc");
  EXPECT_EQ(ws().passwordController()->displayText(), "•••");
}

}  // namespace
}  // namespace orvane::test
