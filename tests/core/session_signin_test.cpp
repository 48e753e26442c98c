// Signing in without a screen: the organisation step and the ways the options choose, the
// password sign-in, accepting a grant, and the browser sign-in with its proof-key poll, deadline
// and app link, and what happens to answers that arrive for an attempt that is over.
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>

#include "platform_services.h"
#include "session_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// The link carries no code or token. Receiving it only prompts a poll, and the grant comes from
// the poll's answer.
constexpr const char* completeLink = "orvane-lumetra://auth/complete";
// Shared by a failed options request and a failed demo sign-in, so the text does not tell which of
// the two went wrong.
constexpr const char* verify = "Could not verify your organisation. Check the code and connection.";
// For options that did arrive but offer no way to sign in.
constexpr const char* notFound = "Organisation not found or sign-in is not configured. Check your organisation code.";
constexpr const char* loginFailed = "Invalid credentials, password login disabled, or server unavailable.";
// Covers both a start request that fails and a start answer whose link is refused.
constexpr const char* unavailable =
    "SSO is unavailable for this organisation. Check the organisation code and connection.";
// A warning beside a successful sign-in: the user is signed in whenever this text is shown.
constexpr const char* vaultMessage =
    "Signed in, but your system credential vault is unavailable. This session cannot be remembered after closing "
    "the app.";

// Tests set routes, timings and the vault before starting the session, and tests that loop over
// cases close it before the next start. With a poll interval of two hours the timer never fires
// during a normal test, so a poll goes out only when the completion link or resumed() asks for
// one. A test that wants timer ticks sets a short interval first.
class SignInTest : public SessionFixture {
 protected:
  // Apart from the check timer's interval, so that the poll timer can be told from it.
  SignInTest() { timings.pollInterval = std::chrono::hours(2); }
  // A session on the organisation step, with these options for every code.
  void startSignedOut(Json options = {{"sso", true}}) {
    // The route matches on the path alone; the organisation code travels in the query, so one
    // answer serves every code.
    server.on("GET", "/api/v1/auth/options", Reply{200, std::move(options)});
    start();
    // continueOrganisation() is ignored while the session is restoring, so a test that went on
    // without this wait would have its first call dropped.
    WAIT_FOR(!session().restoring());
  }
  // Built on the server's own address, port included, because a sign-in link with another scheme,
  // host or port is refused.
  QString link(const char* pathAndQuery) const { return server.baseUrl() + pathAndQuery; }
  // The id is any JSON value, not just text: the poll has to hand back exactly what the start
  // gave.
  void startAnswers(const QString& url, Json id = "attempt-7") {
    server.on("POST", "/api/v1/auth/desktop/start", Reply{200, Json{{"id", id}, {"url", url.toStdString()}}});
  }
  // The start answers with a trusted link once the returned gate opens.
  std::shared_ptr<Gate> holdStartAnswer() {
    // The gate and the address are captured by value, since the handler runs after this function
    // has returned.
    auto gate = server.gate();
    const QString url = link("/sso/login");
    server.on("POST", "/api/v1/auth/desktop/start", [gate, url](const Request&) {
      gate->wait();
      return Reply{200, Json{{"id", 1}, {"url", url.toStdString()}}};
    });
    return gate;
  }
  // busy() cannot serve here, as it is already true while the start request is under way. The link
  // is set only once the start has been accepted, and it is emptied when the attempt ends.
  bool waiting() { return !session().signInLink().isEmpty(); }
  // Counts what has reached the server, which lags behind the client. To show right after a call
  // that nothing was sent, use inFlight() instead.
  std::size_t polls() const { return server.requests("POST", "/api/v1/auth/desktop/poll").size(); }
  // Requests to a path that the session's client has sent and not yet seen answered; a request
  // is sent the moment an operation asks for it, so this tells at once whether one went out.
  int inFlight(const char* path = "/api/v1/auth/desktop/poll") {
    int count = 0;
    // Replies are found as children of the client object. A finished reply may still be among them
    // until it is deleted, so only running ones count.
    for (auto* reply : session().api().findChildren<QNetworkReply*>())
      count += reply->isRunning() && reply->url().path() == QLatin1String(path) ? 1 : 0;
    return count;
  }
  // The poll timer while a browser sign-in waits.
  QTimer* pollTimer() {
    // Timers have no names here, so the interval identifies the right one: two hours is 7200000
    // ms. Reading timings at the time of the call keeps this working in a test that shortens the
    // interval.
    for (auto* timer : session().findChildren<QTimer*>())
      if (timer->isActive() && timer->interval() == int(timings.pollInterval.count())) return timer;
    return nullptr;
  }
  QString storedToken() const {
    // The vault entry is JSON text with the token as one of its keys. An empty result means that
    // nothing is stored.
    auto it = vault->entries.find("orvane.session.v1");
    return it == vault->entries.end() ? QString()
                                      : QString::fromStdString(Json::parse(it->second.toStdString())["token"]);
  }
};

// The options are tried in a fixed order: demo first, then a google sign-in that is offered but
// not configured, which stops with its own message even though sso and password are on offer too.
// A flag counts only when it is the JSON value true, so "true", 1 and "yes" together offer
// nothing.
TEST_F(SignInTest, ContinueDecidesBySignInOptions) {
  struct Case {
    const char* name;
    Json options;
    const char* expectedMessage;
    bool passwordStep;
    bool demoRequested;
  };
  const std::vector<Case> cases = {
      {"demo wins over password", {{"demo", true}, {"passwordLogin", true}}, "", false, true},
      {"google unconfigured wins over sso and password",
       {{"google", true}, {"googleConfigured", false}, {"sso", true}, {"passwordLogin", true}},
       "Google sign-in is not configured yet. Contact your Orvane administrator.",
       false,
       false},
      {"password", {{"passwordLogin", true}}, "", true, false},
      {"flags that are not exactly true",
       {{"demo", "true"}, {"sso", 1}, {"passwordLogin", "yes"}},
       notFound,
       false,
       false},
      {"nothing offered", Json::object(), notFound, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Server, vault and focus list outlive a single case, and the exact counts below hold only if
    // each case starts from empty ones.
    server.clearRequests();
    vault->entries.clear();
    focusRequests.clear();
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(user("demo-user", "demo"))});
    startSignedOut(c.options);
    session().continueOrganisation("acme");
    // Busy is set before the call returns, not when the answer comes; that is what blocks a second
    // submit.
    EXPECT_TRUE(session().busy());
    if (c.demoRequested) {
      WAIT_FOR(session().currentUser() != nullptr);
      auto demo = server.requests("POST", "/api/v1/auth/demo");
      ASSERT_EQ(demo.size(), 1u);
      EXPECT_EQ(demo[0].body, "{}");
    } else {
      WAIT_FOR(!session().busy());
      EXPECT_EQ(session().currentUser(), nullptr);
      EXPECT_EQ(session().noticeText(), c.expectedMessage);
      EXPECT_EQ(session().passwordStep(), c.passwordStep);
      EXPECT_TRUE(server.requests("POST", "/api/v1/auth/demo").empty());
      // Typing goes on in the field of the step shown.
      EXPECT_EQ(focusRequests,
                std::vector<Session::Field>{c.passwordStep ? Session::Field::email : Session::Field::organisation});
    }
    auto asked = server.requests("GET", "/api/v1/auth/options");
    // One request per submit, also when the answer leads on to a demo sign-in.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, "/api/v1/auth/options?organisation=acme");
    // The code is remembered for the next start.
    EXPECT_EQ(preferences->value("orvane.organisation.v1").toString(), "acme");
    close();
  }
}

// Upper case, a leading hyphen and an inner blank are refused, and so is a code of nothing but
// blanks. Blanks around a good code are trimmed first: other tests submit " acme " and it passes.
TEST_F(SignInTest, ContinueRejectsCodesOutsideThePatternWithoutARequest) {
  start();
  WAIT_FOR(!session().restoring());
  for (const char* code : {"", "  ", "Acme", "-acme", "ac me"}) {
    SCOPED_TRACE(code);
    // Without this the message left by the previous code would satisfy the check for the next one.
    session().notice({});
    session().continueOrganisation(code);
    EXPECT_EQ(session().noticeText(), "Enter your organisation code.");
    EXPECT_FALSE(session().busy());
  }
  // Counts requests to any path, so it also shows that starting without a stored session asks the
  // server nothing.
  EXPECT_EQ(server.requestCount(), 0u);
}

// A submit that comes too early is dropped, not queued. The vault is held so that restoring cannot
// end, and the first call leaves the session idle; after the release only a new call sends the
// request.
TEST_F(SignInTest, ContinueDoesNothingWhileRestoringOrBusy) {
  auto held = std::make_shared<HeldVault>();
  vault = held;
  auto gate = server.gate();
  server.on("GET", "/api/v1/auth/options", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"passwordLogin", true}}};
  });
  start();
  session().continueOrganisation("acme");
  EXPECT_FALSE(session().busy());
  held->release();
  WAIT_FOR(!session().restoring());
  session().continueOrganisation("acme");
  ASSERT_TRUE(server.waitForRequests(1));
  // A second submit while busy sends nothing more.
  session().continueOrganisation("acme");
  // Opened only after the second submit, so that submit falls while the first is still unanswered.
  gate->open();
  WAIT_FOR(session().passwordStep() && !session().busy());
  EXPECT_EQ(server.requests("GET", "/api/v1/auth/options").size(), 1u);
}

// Only the last two cases get as far as the demo request. An answer with status 200 is still a
// failure if it is empty, is not an object or grants no token, and then no token may be left on
// the client.
TEST_F(SignInTest, FailedOptionsOrDemoShowTheVerifyMessage) {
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
    WAIT_FOR(!session().restoring());
    // The blanks are trimmed before the pattern check; otherwise this would end in the message
    // about entering a code and send nothing.
    session().continueOrganisation(" acme ");
    WAIT_FOR(session().noticeText() == verify);
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(session().currentUser(), nullptr);
    EXPECT_EQ(session().api().token, std::nullopt);
    close();
  }
}

// Organisation and email are trimmed, but the password is sent exactly as typed: " s3cret " keeps
// both blanks, since they may be part of it. The gate holds the answer so that the state between
// sending and signing in can be checked.
TEST_F(SignInTest, PasswordSignInSendsTheTrimmedFieldsAndTakesThePasswordFirst) {
  auto gate = server.gate();
  server.on("POST", "/api/v1/auth/login", [gate](const Request&) {
    gate->wait();
    return Reply{200, grant(user("u7"), "token-7", 28800)};
  });
  startSignedOut({{"passwordLogin", true}});
  session().continueOrganisation("northwind");
  WAIT_FOR(session().passwordStep() && !session().busy());
  // In the password step "Continue" signs in with what the fields hold.
  session().continueOrganisation(" northwind ", "  ada@northwind.example ", " s3cret ");
  EXPECT_TRUE(session().busy());
  // The first request was for the options; the second is the login.
  ASSERT_TRUE(server.waitForRequests(2));
  // The password field was emptied before the request went out.
  EXPECT_EQ(passwordTakenCount, 1);
  gate->open();
  WAIT_FOR(session().currentUser() != nullptr);
  auto login = server.requests("POST", "/api/v1/auth/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].header("Content-Type"), "application/json");
  EXPECT_EQ(login[0].json(),
            (Json{{"organisation", "northwind"}, {"email", "ada@northwind.example"}, {"password", " s3cret "}}));
  EXPECT_EQ(session().api().token, QString("token-7"));
  // The session is remembered in the vault as the own session.
  EXPECT_EQ(storedToken(), "token-7");
  EXPECT_FALSE(session().busy());
}

// Input is checked before the password is taken. An incomplete form therefore leaves the password
// in its field, while a login that was sent and refused has already emptied it, so the user must
// type it again.
TEST_F(SignInTest, FailedPasswordSignIn) {
  server.on("POST", "/api/v1/auth/login", Reply{401, Json{{"error", "bad"}}});
  startSignedOut({{"passwordLogin", true}});
  session().continueOrganisation("northwind");
  WAIT_FOR(session().passwordStep() && !session().busy());
  // A field left empty: nothing is sent and the password stays where it is.
  for (auto [organisation, email, password] :
       std::vector<std::tuple<const char*, const char*, const char*>>{{"northwind", "", ""},
                                                                      {" ", "ada@northwind.example", "pw"},
                                                                      {"northwind", "  ", "pw"},
                                                                      {"northwind", "ada@northwind.example", ""}}) {
    SCOPED_TRACE(std::string(organisation) + "|" + email + "|" + password);
    session().localLogin(organisation, email, password);
    EXPECT_EQ(session().noticeText(), "Enter your organisation, email and password.");
    EXPECT_FALSE(session().busy());
  }
  // Checked after all four incomplete forms: none of them may empty the field or reach the server.
  EXPECT_EQ(passwordTakenCount, 0);
  EXPECT_TRUE(server.requests("POST", "/api/v1/auth/login").empty());
  // Entering the password step has already asked for focus, and the last check compares the whole
  // list, so it must hold only what the refused login adds.
  focusRequests.clear();
  session().localLogin("northwind", "ada@northwind.example", "wrong");
  WAIT_FOR(session().noticeText() == loginFailed);
  EXPECT_EQ(passwordTakenCount, 1);
  EXPECT_TRUE(session().passwordStep());
  EXPECT_FALSE(session().busy());
  EXPECT_EQ(session().currentUser(), nullptr);
  // Typing goes on in the password field.
  EXPECT_EQ(focusRequests, std::vector<Session::Field>{Session::Field::password});
}

// One edit changes two things, the step and the notice, but is announced by a single changed
// signal.
TEST_F(SignInTest, EditingTheCodeLeavesThePasswordStep) {
  startSignedOut({{"passwordLogin", true}});
  session().continueOrganisation("northwind");
  WAIT_FOR(session().passwordStep() && !session().busy());
  // Planted so that there is a notice to clear. The counter is connected after it, so this call's
  // own signal is not counted.
  session().notice("Something earlier");
  int changes = 0;
  QObject::connect(&session(), &Session::changed, [&changes] { ++changes; });
  session().organisationEdited();
  EXPECT_FALSE(session().passwordStep());
  EXPECT_EQ(session().noticeText(), "");
  EXPECT_EQ(changes, 1);
}

// The code is handed over during start() itself, so no wait is needed. With nothing stored the
// callback is not called at all, rather than being called with empty text.
TEST_F(SignInTest, RememberedOrganisationCodeIsOffered) {
  preferences->setValue("orvane.organisation.v1", "northwind");
  start();
  EXPECT_EQ(restoredCodes, std::vector<QString>{"northwind"});
  // The remembered code is read when a session starts, so removing it shows only after a close and
  // a new start.
  close();
  preferences->remove("orvane.organisation.v1");
  restoredCodes.clear();
  start();
  EXPECT_TRUE(restoredCodes.empty());
}

// Signing in waits for the vault write: until it ends there is no current user and the session
// stays busy. If the write succeeds the waiting notice is cleared; if it fails the user is signed
// in all the same and the vault warning takes its place.
TEST_F(SignInTest, SlowVaultIsExplainedUntilItAnswers) {
  struct Case {
    const char* name;
    bool promptCancelled;
    const char* outcome;
  };
  const std::vector<Case> cases = {
      {"answered", false, ""},
      {"prompt cancelled", true, vaultMessage},
  };
  // Shortens the delay before the notice appears, so that the test need not wait for the normal
  // one.
  timings.keyringNotice = 10ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only writes are held. If reads were held too, restoring would not end and startSignedOut()
    // could not get past its wait.
    auto held = std::make_shared<HeldVault>(HeldVault::Hold::writes);
    vault = held;
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(user("d", "demo"))});
    startSignedOut({{"demo", true}});
    session().continueOrganisation("demo");
    WAIT_FOR(session().noticeText() == "Waiting for the system keyring…");
    EXPECT_TRUE(held->holding());
    EXPECT_TRUE(session().busy());
    EXPECT_EQ(session().currentUser(), nullptr);
    // Must be set before release(), which lets the waiting write run to its outcome.
    held->failWrite = c.promptCancelled;
    held->release();
    WAIT_FOR(session().currentUser() != nullptr);
    EXPECT_EQ(session().noticeText(), c.outcome);
    close();
  }
}

// A failing vault, a missing lifetime and a lifetime of 3600.5 all end alike: the token is used
// for this run, nothing is stored and the warning is shown. The lifetime has to be an integer for
// the session to be remembered.
TEST_F(SignInTest, SessionThatCannotBeRememberedStillSignsIn) {
  struct Case {
    const char* name;
    Json expiresIn;
    bool vaultFails;
  };
  for (const Case& c : std::vector<Case>{
           {"vault fails", 3600, true}, {"no lifetime", Json(), false}, {"lifetime not an integer", 3600.5, false}}) {
    SCOPED_TRACE(c.name);
    // A fresh vault for each case, so that neither a stored entry nor the failure switch carries
    // over from the one before.
    vault = std::make_shared<MemoryVault>();
    vault->failWrite = c.vaultFails;
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(user("d", "demo"), "t", c.expiresIn)});
    startSignedOut({{"demo", true}});
    session().continueOrganisation("demo");
    WAIT_FOR(session().currentUser() != nullptr);
    EXPECT_EQ(session().noticeText(), vaultMessage);
    EXPECT_EQ(session().api().token, QString("t"));
    EXPECT_FALSE(session().busy());
    EXPECT_FALSE(vault->entries.count("orvane.session.v1"));
    close();
  }
}

// The held answer offers demo, which an open session would follow at once with a demo request.
// That this request is absent shows that the answer was dropped.
TEST_F(SignInTest, ResultArrivingAfterCloseIsDropped) {
  auto gate = server.gate();
  server.on("GET", "/api/v1/auth/options", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"demo", true}}};
  });
  start();
  WAIT_FOR(!session().restoring());
  session().continueOrganisation("demo");
  // Makes sure that the request has reached the server before the session closes; otherwise there
  // might be no late answer to test.
  ASSERT_TRUE(server.waitForRequests(1));
  close();
  gate->open();
  // Something that must not happen cannot be waited for, so the event loop gets a short time in
  // which a wrong request could still go out.
  QTest::qWait(50);
  EXPECT_TRUE(server.requests("POST", "/api/v1/auth/demo").empty());
}

// The whole path: options lead to a start that sends a challenge, the browser gets the link, the
// app link prompts a poll, and the poll's grant signs in and is stored. Ending the attempt clears
// the link, the timer and the busy state together.
TEST_F(SignInTest, BrowserSignInStartsWaitsAndCompletesThroughThePoll) {
  startSignedOut();
  // An object rather than a number or text, to show that the id goes back unchanged whatever its
  // shape.
  const Json id = {{"n", 7}, {"k", "x"}};
  // returnTo sits in the middle with another value: it must be removed there and added once at the
  // end. The %20 shows that the other parameters keep their encoding.
  startAnswers(link("/sso/login?a=1&returnTo=web&b=two%20words"), id);
  server.on("POST", "/api/v1/auth/desktop/poll", Reply{200, grant(user("u1"), "sso-token")});
  session().continueOrganisation(" acme ");
  WAIT_FOR(waiting());
  EXPECT_TRUE(session().busy());
  // The browser got the link with the native return, the other parameters in their order.
  const QString expected = link("/sso/login?a=1&b=two%20words&returnTo=native");
  EXPECT_EQ(session().signInLink(), expected);
  ASSERT_EQ(opened.size(), 1u);
  // The default text form of a QUrl may decode %20 to a blank, so the fully encoded form is needed
  // to compare what was really opened.
  EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), expected);
  EXPECT_EQ(session().noticeText(), "");
  auto starts = server.requests("POST", "/api/v1/auth/desktop/start");
  ASSERT_EQ(starts.size(), 1u);
  const Json startBody = starts[0].json();
  EXPECT_EQ(startBody["organisation"], "acme");
  ASSERT_TRUE(startBody["challenge"].is_string());

  linkReceiver(completeLink);
  WAIT_FOR(session().currentUser() != nullptr);
  auto sent = server.requests("POST", "/api/v1/auth/desktop/poll");
  // The interval is two hours, so this one poll came from the link and not from the timer.
  ASSERT_EQ(sent.size(), 1u);
  const Json pollBody = sent[0].json();
  EXPECT_EQ(pollBody["id"], id);
  ASSERT_TRUE(pollBody["verifier"].is_string());
  // The proof that the poll carries is the one the start's challenge was made from.
  EXPECT_EQ(challenge(QString::fromStdString(pollBody["verifier"].get<std::string>())).toStdString(),
            startBody["challenge"].get<std::string>());
  EXPECT_EQ(session().api().token, QString("sso-token"));
  EXPECT_EQ(session().signInLink(), "");
  EXPECT_FALSE(session().busy());
  EXPECT_EQ(storedToken(), "sso-token");
  // The attempt is over: the timer is gone and a late link sends nothing.
  EXPECT_EQ(pollTimer(), nullptr);
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
}

// Google and sso share one browser sign-in: offering both must not start two attempts or open two
// pages. A browser way also comes before the password step when both are offered.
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
    session().continueOrganisation("acme");
    WAIT_FOR(waiting());
    EXPECT_EQ(server.requests("POST", "/api/v1/auth/desktop/start").size(), 1u);
    EXPECT_EQ(opened.size(), 1u);
    close();
  }
}

// A sign-in link is opened only if it uses https, has the server's own host and port, carries no
// user information and stays under /sso/. A link without a port means 443, which is not the test
// server's port, and "/sso/../api/v1/auth/me" leaves /sso/ once its dots are resolved. Refused
// links and failed starts end in the same message.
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
    session().continueOrganisation("acme");
    WAIT_FOR(session().noticeText() == unavailable);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(session().signInLink(), "");
    EXPECT_EQ(pollTimer(), nullptr);
    // With the attempt over there is no id left to poll for, so even the right link must send
    // nothing.
    linkReceiver(completeLink);
    EXPECT_EQ(inFlight(), 0);
    close();
  }
}

// Cancelling resets the session at once, without waiting for the server. The late answer then
// holds a good link, yet it must neither open the browser nor bring the waiting state back.
TEST_F(SignInTest, StartAnswerOfACancelledAttemptIsDropped) {
  startSignedOut();
  auto gate = holdStartAnswer();
  session().continueOrganisation("acme");
  // Options, then start: with two requests in, the attempt is waiting for its link.
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_EQ(session().noticeText(), "Opening your browser…");
  EXPECT_TRUE(session().busy());
  session().cancelSignIn();
  EXPECT_FALSE(session().busy());
  EXPECT_EQ(session().noticeText(), "");
  gate->open();
  // The checks below say something only once the client is done with the start request; before
  // that nothing could have opened anyway.
  WAIT_FOR(inFlight("/api/v1/auth/desktop/start") == 0);
  // Once answered, the attempt's code resumes on the next turn of the event loop.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(session().signInLink(), "");
  EXPECT_EQ(pollTimer(), nullptr);
  EXPECT_FALSE(session().busy());
}

// As with a cancelled attempt, but the session itself has been closed. The checks therefore look
// only at the opened links and at what the server received, and a short wait stands in for
// watching the reply.
TEST_F(SignInTest, StartAnswerAfterTheWindowClosedIsDropped) {
  startSignedOut();
  auto gate = holdStartAnswer();
  session().continueOrganisation("acme");
  ASSERT_TRUE(server.waitForRequests(2));
  close();
  gate->open();
  QTest::qWait(50);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(server.requests("POST", "/api/v1/auth/desktop/poll").size(), 0u);
}

// Three things can prompt a poll: the timer, the completion link and a return to the foreground.
// While one poll is unanswered, all three are ignored, not queued.
TEST_F(SignInTest, PollsNeverOverlap) {
  timings.pollInterval = 15ms;
  startSignedOut();
  startAnswers(link("/sso/login"));
  auto gate = server.gate();
  server.on("POST", "/api/v1/auth/desktop/poll", [gate](const Request&) {
    gate->wait();
    return Reply::empty(204);
  });
  session().continueOrganisation("acme");
  WAIT_FOR(waiting());
  // Fetched while the sign-in is waiting, since the timer can be found only while it is active;
  // the spy below needs a real object.
  QTimer* timer = pollTimer();
  ASSERT_NE(timer, nullptr);
  WAIT_FOR(polls() == 1u);
  // Timer ticks, the completion link and a return to the foreground, all while it is in flight.
  QSignalSpy ticks(timer, &QTimer::timeout);
  linkReceiver(completeLink);
  session().resumed();
  // At least three ticks show that the timer kept running during the held poll, so the single
  // request is not just due to a stopped timer.
  WAIT_FOR(ticks.count() >= 3);
  // Checked on both sides: the client has one request open and the server has received one.
  EXPECT_EQ(inFlight(), 1);
  EXPECT_EQ(polls(), 1u);
  // Once it is answered (still pending), the next tick polls again.
  gate->open();
  WAIT_FOR(polls() >= 2u);
  EXPECT_TRUE(waiting());
}

// The link is compared as plain text. A query, a fragment, a trailing slash, a leading blank or an
// upper-case scheme makes it a different link, even where a URL parser would treat the two as
// equal.
TEST_F(SignInTest, OnlyTheExactCompletionLinkPolls) {
  startSignedOut();
  startAnswers(link("/sso/login"));
  server.on("POST", "/api/v1/auth/desktop/poll", Reply::empty(204));
  // Before any sign-in the link does nothing.
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
  session().continueOrganisation("acme");
  WAIT_FOR(waiting());
  for (const char* other :
       {"orvane-lumetra://auth/complete?code=1", "orvane-lumetra://auth/complete/", "orvane-lumetra://auth/complete#x",
        "ORVANE-LUMETRA://auth/complete", " orvane-lumetra://auth/complete", "orvane-lumetra://auth/completed", ""}) {
    SCOPED_TRACE(other);
    linkReceiver(other);
    EXPECT_EQ(inFlight(), 0);
  }
  linkReceiver(completeLink);
  // The exact link is accepted after all the refused ones, which shows that they did no harm to
  // the waiting attempt.
  EXPECT_EQ(inFlight(), 1);
  WAIT_FOR(polls() == 1u);
}

// An attempt lasts 180 seconds, and the limit itself still belongs to it: a poll at exactly 180 s
// goes out, one a millisecond later does not. The limit is checked when a poll is due, so it is
// the link that brings the expiry to light here.
TEST_F(SignInTest, DeadlineEndsTheAttemptAtTheFirstPollAfterIt) {
  startSignedOut();
  startAnswers(link("/sso/login"));
  server.on("POST", "/api/v1/auth/desktop/poll", Reply::empty(204));
  // The test's own clock, which moves only when it is assigned, so the attempt begins at exactly
  // this time.
  const auto begun = now;
  session().continueOrganisation("acme");
  WAIT_FOR(waiting());
  // Up to the deadline itself polls still go out and the sign-in stays pending.
  for (auto at : {begun + 179s, begun + 180s}) {
    now = at;
    const auto before = polls();
    linkReceiver(completeLink);
    WAIT_FOR(polls() == before + 1);
    // The poll must be answered before the next round, as a link that arrives during an open poll
    // is ignored and the count would not rise.
    WAIT_FOR(inFlight() == 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(waiting());
  }
  now = begun + 180s + 1ms;
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
  // Still the two polls from the loop: the late link ended the attempt without asking the server.
  EXPECT_EQ(polls(), 2u);
  EXPECT_FALSE(waiting());
  EXPECT_EQ(session().noticeText(), "Sign-in expired. Please start again.");
  EXPECT_FALSE(session().busy());
  EXPECT_EQ(pollTimer(), nullptr);
}

// An empty 204 means still pending, but an error status or an unusable grant ends the attempt for
// good. The grant is checked as a whole before any of it is used, so a good token beside a bad
// user record is not kept either.
TEST_F(SignInTest, FailedPollEndsTheAttempt) {
  // Both grants carry a proper token, so only the user part can be the reason for refusing them.
  Json noUser = grant(user("u1"), "sso-token");
  noUser["user"] = "u1";
  Json wrongTypes = grant(user("u1"), "sso-token");
  wrongTypes["user"]["displayName"] = Json::array({"Ada"});
  const std::vector<std::pair<const char*, Reply>> cases = {
      {"not found", Reply{404, Json::object()}},
      {"grant without a token", Reply{200, Json{{"user", user("u1")}}}},
      {"grant without a user record", Reply{200, noUser}},
      {"a user record whose texts are arrays", Reply{200, wrongTypes}},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    vault->entries.clear();
    startSignedOut();
    startAnswers(link("/sso/login"));
    server.on("POST", "/api/v1/auth/desktop/poll", answer);
    session().continueOrganisation("acme");
    WAIT_FOR(waiting());
    // Returning to the foreground prompts a poll at once, without waiting for the two-hour timer.
    session().resumed();
    WAIT_FOR(!waiting());
    EXPECT_EQ(session().noticeText(), "SSO failed or expired. Start a fresh sign-in.");
    EXPECT_FALSE(session().busy());
    EXPECT_EQ(session().currentUser(), nullptr);
    // A grant that cannot be used installs nothing.
    EXPECT_EQ(session().api().token, std::nullopt);
    EXPECT_TRUE(vault->entries.empty());
    EXPECT_EQ(pollTimer(), nullptr);
    close();
  }
}

// A browser that does not open does not end the attempt: it goes on waiting, because the link can
// still be opened again or copied. Each action replaces the notice with its own result.
TEST_F(SignInTest, WaitingScreenActions) {
  browserOpens = false;
  startSignedOut();
  startAnswers(link("/sso/login"));
  session().continueOrganisation("acme");
  WAIT_FOR(waiting());
  EXPECT_EQ(session().noticeText(), "Browser did not open. Use Open browser again or copy the link.");
  const QString signInLink = session().signInLink();

  session().openSignInLinkAgain();
  // The list records every attempt to open, including failed ones: the automatic one and this one.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded), signInLink);
  EXPECT_EQ(session().noticeText(), "Could not open browser. Copy the sign-in link instead.");

  session().copySignInLink();
  EXPECT_EQ(copied, std::vector<QString>{signInLink});
  EXPECT_EQ(session().noticeText(), "Sign-in link copied.");
  clipboardWorks = false;
  session().copySignInLink();
  EXPECT_EQ(session().noticeText(), "Could not copy the link. Try opening the browser again.");

  // Cancelling goes back to the organisation step with the notice cleared, and the attempt no
  // longer reacts to the link.
  session().cancelSignIn();
  EXPECT_FALSE(waiting());
  EXPECT_FALSE(session().passwordStep());
  EXPECT_EQ(session().noticeText(), "");
  EXPECT_FALSE(session().busy());
  EXPECT_EQ(pollTimer(), nullptr);
  linkReceiver(completeLink);
  EXPECT_EQ(inFlight(), 0);
}

}  // namespace
}  // namespace orvane::test
