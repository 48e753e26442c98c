// The browser sign-in as the window shows it: the waiting screen and its buttons, the card while
// the browser opens, and the card again, with its message and the code kept, when an attempt ends.
#include <QLabel>

#include "main_signin_card.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Handed to linkReceiver to report that the browser has done its part. A test has to be on the
// waiting screen first, as an attempt must be under way for the link to complete.
constexpr const char* completeLink = "orvane-lumetra://auth/complete";

class SignInTest : public WorkspaceFixture {
 protected:
  // A workspace on the organisation step of the card, with SSO offered for every code.
  void startSignedOut(Json options = {{"sso", true}}) {
    // The route is in place before start(), since the card asks for its options as the workspace
    // comes up.
    server.on("GET", "/api/v1/auth/options", Reply{200, std::move(options)});
    start();
    // Typing and clicks follow straight after this call, so the restore of an earlier session has
    // to be over by then.
    WAIT_FOR(!session().restoring());
  }
  QString link(const char* pathAndQuery) const { return server.baseUrl() + pathAndQuery; }
  // The url decides how the attempt goes on: one under /sso/login leads to the waiting screen,
  // while /api/v1/auth/me is refused and brings the card back with a message.
  void startAnswers(const QString& url) {
    server.on("POST", "/api/v1/auth/desktop/start", Reply{200, Json{{"id", "attempt-7"}, {"url", url.toStdString()}}});
  }
  void continueWith(const QString& code) {
    ws().organisationController()->setText(code);
    click("continueButton");
  }
  // One button stands for a whole screen: openAgainButton for the waiting screen, continueButton
  // for the card.
  bool waiting() const { return shown(find<QPushButton>("openAgainButton")); }
  bool cardShown() const { return shown(find<QPushButton>("continueButton")); }
  QString cardMessage() const { return labelText("signInMessage"); }
  QString waitMessage() const { return labelText("waitMessage"); }
  // A hidden label reads as an empty string, so comparing with "" passes for a label that is
  // hidden as well as for one without text.
  QString labelText(const char* name) const {
    auto* label = find<QLabel>(name);
    return shown(label) ? label->text() : QString();
  }
};

TEST_F(SignInTest, WaitingScreenShowsUntilTheSessionIsAccepted) {
  startSignedOut();
  startAnswers(link("/sso/login"));
  server.on("POST", "/api/v1/auth/desktop/poll", Reply{200, grant(user("u1"), "sso-token")});
  continueWith("acme");
  WAIT_FOR(waiting());
  EXPECT_FALSE(cardShown());
  EXPECT_EQ(waitMessage(), "");
  // The buttons of the waiting screen stay usable for the whole wait.
  for (const char* name : {"openAgainButton", "copyLinkButton", "cancelButton"})
    EXPECT_TRUE(find<QPushButton>(name)->isEnabled()) << name;
  linkReceiver(completeLink);
  // frame() can still be null while the session is being accepted, so the null test has to come
  // before shown().
  WAIT_FOR(frame() != nullptr && shown(frame()));
  EXPECT_FALSE(waiting());
}

TEST_F(SignInTest, CardSaysTheBrowserIsOpeningUntilCancelled) {
  startSignedOut();
  // Holds back the reply to the start request, which keeps the card in its short "opening" state
  // long enough to be read. The handler copies the gate and the url, so it does not depend on this
  // function's locals.
  auto gate = server.gate();
  const QString url = link("/sso/login");
  server.on("POST", "/api/v1/auth/desktop/start", [gate, url](const Request&) {
    gate->wait();
    return Reply{200, Json{{"id", 1}, {"url", url.toStdString()}}};
  });
  continueWith("acme");
  // The options are the first request and the start is the second. Once two have arrived, the
  // start is held at the gate.
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_EQ(cardMessage(), "Opening your browser…");
  EXPECT_EQ(find<QPushButton>("continueButton")->text(), "Please wait…");
  // The checks below do not wait: cancelling must restore the card at once, while the start
  // request is still unanswered.
  session().cancelSignIn();
  EXPECT_TRUE(cardShown());
  EXPECT_EQ(cardMessage(), "");
  EXPECT_TRUE(find<QPushButton>("continueButton")->isEnabled());
  // Releases the handler, which would otherwise stay blocked in wait() as the test ends.
  gate->open();
}

TEST_F(SignInTest, AnEndedAttemptShowsTheCardWithItsMessageAndTheCode) {
  struct Case {
    const char* name;
    const char* startPath;
    Reply poll;
    bool expire;
    const char* message;
  };
  // A 204 from the poll means there is no result yet, so in the last row nothing but the clock can
  // end the attempt. The first row's link is refused before any waiting screen, so its message
  // does not come from the poll.
  const std::vector<Case> cases = {
      {"untrusted link", "/api/v1/auth/me", Reply::empty(204), false,
       "SSO is unavailable for this organisation. Check the organisation code and connection."},
      {"poll failed", "/sso/login", Reply{404, Json::object()}, false, "SSO failed or expired. Start a fresh sign-in."},
      {"deadline passed", "/sso/login", Reply::empty(204), true, "Sign-in expired. Please start again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startSignedOut();
    startAnswers(link(c.startPath));
    server.on("POST", "/api/v1/auth/desktop/poll", c.poll);
    // Kept so that the clock can be put back after a case that moves it.
    const auto begun = now;
    continueWith("acme");
    // Compared as a std::string, because == on two const char* would compare addresses.
    if (std::string(c.startPath) == "/sso/login") {
      WAIT_FOR(waiting());
      // The wait lasts 180 seconds, so 181 is just past the deadline. The clock moves before
      // resumed(), which then finds the attempt expired.
      if (c.expire) now = begun + 181s;
      session().resumed();
    }
    WAIT_FOR(cardShown() && cardMessage() == c.message);
    EXPECT_EQ(ws().organisationController()->text(), "acme");
    EXPECT_TRUE(find<QPushButton>("continueButton")->isEnabled());
    now = begun;
    close();
  }
}

TEST_F(SignInTest, WaitingScreenButtons) {
  // Set before the sign-in starts, because the first try to open the browser is made without a
  // click on the waiting screen.
  browserOpens = false;
  startSignedOut();
  startAnswers(link("/sso/login"));
  continueWith("acme");
  WAIT_FOR(waiting());
  EXPECT_EQ(waitMessage(), "Browser did not open. Use Open browser again or copy the link.");
  const QString signInLink = session().signInLink();

  click("openAgainButton");
  // The first entry is the automatic try and the second is the button's. A wrong count stops the
  // test here, before opened[1] is read.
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
  EXPECT_EQ(ws().organisationController()->text(), "acme");
  EXPECT_EQ(cardMessage(), "");
  EXPECT_TRUE(find<QPushButton>("continueButton")->isEnabled());
}

TEST_F(SignInTest, WaitingScreenShowsTheOrganisationASpinnerAndTheTimeLeft) {
  // The label is refreshed every 20 ms of real time, while the time it shows comes from now, which
  // moves only when the test moves it.
  timings.countdownTick = 20ms;
  startSignedOut();
  startAnswers(link("/sso/login"));
  server.on("POST", "/api/v1/auth/desktop/poll", Reply::empty(204));
  continueWith("acme");
  WAIT_FOR(waiting());
  EXPECT_EQ(labelText("waitOrganisation"), "Signing in to acme");
  EXPECT_TRUE(shown(find("waitSpinner")));
  EXPECT_EQ(labelText("waitTimeLeft"), "Time left: 3:00");
  // The clock moves; the next tick shows it, a part of a second counting as a whole one.
  now += 61500ms;
  // 180 s less 61.5 s leaves 118.5 s, rounded up to 119, which is 1:59.
  WAIT_FOR(labelText("waitTimeLeft") == "Time left: 1:59");
  now += 118s;
  // Half a second is left, and it still shows as one.
  WAIT_FOR(labelText("waitTimeLeft") == "Time left: 0:01");
  now += 10s;
  // The time left is now 9.5 s below zero and is held at 0:00.
  WAIT_FOR(labelText("waitTimeLeft") == "Time left: 0:00");
  click("cancelButton");
}

TEST_F(SignInTest, WithoutABrowserTheWaitingScreenOffersToCopyTheSignInLink) {
  browserOpens = false;
  startSignedOut();
  startAnswers(link("/sso/login"));
  continueWith("acme");
  WAIT_FOR(waiting());
  // The same button is read before and after the browser opens, so its text and kind must change
  // in place.
  auto* copy = find<QPushButton>("copyLinkButton");
  EXPECT_EQ(waitMessage(), "Browser did not open. Use Open browser again or copy the link.");
  EXPECT_EQ(copy->text(), "Copy sign-in link");
  EXPECT_EQ(copy->property("kind").toString(), "filled");
  click("copyLinkButton");
  EXPECT_EQ(copied, std::vector<QString>{session().signInLink()});
  // Once the browser opens, the link is the second way again.
  browserOpens = true;
  click("openAgainButton");
  EXPECT_EQ(copy->text(), "Copy link");
  EXPECT_EQ(copy->property("kind").toString(), "outlined");
}

TEST(TimeLeftTextTest, MinutesAndSecondsRoundedUp) {
  using std::chrono::milliseconds;
  // 179001 ms rounds up to 180 s and gives 3:00, while 179000 ms is exactly 179 s and gives 2:59.
  // Negative times are held at zero.
  const std::vector<std::pair<milliseconds, const char*>> cases = {
      {milliseconds(180000), "3:00"}, {milliseconds(179001), "3:00"}, {milliseconds(179000), "2:59"},
      {milliseconds(60000), "1:00"},  {milliseconds(9000), "0:09"},   {milliseconds(1), "0:01"},
      {milliseconds(0), "0:00"},      {milliseconds(-5000), "0:00"},
  };
  for (const auto& [left, text] : cases) EXPECT_EQ(timeLeftText(left), text) << left.count();
}

TEST_F(SignInTest, PasswordIsMaskedWithBullets) {
  startSignedOut();
  ws().passwordController()->setText("abc");
  // displayText() is what the field paints; text() would still return "abc".
  EXPECT_EQ(ws().passwordController()->displayText(), "•••");
}

}  // namespace
}  // namespace orvane::test
