// Password guessing and browser sign-in starts against the in-process local server.
#include <future>

#include "server_fixture.h"
#include "sso.h"
#include "throttle.h"

namespace orvane::server::testing {
namespace {

// ----- the limiter on its own

struct LimiterClock {
  int64_t now = 5000;
  Clock clock() {
    return [this] { return now; };
  }
};

// Settles one guess on the keys; returns the wait when refused (0 when admitted).
int64_t guess(GuessLimiter& limiter, std::vector<std::string> keys, bool right) {
  auto admission = limiter.admit(std::move(keys));
  if (!admission.guess) return admission.retryAfter;
  right ? admission.guess->succeeded() : admission.guess->failed();
  return 0;
}

TEST(ServerGuessLimiter, FiveFreeFailuresThenADoublingDelayCappedAtFifteenMinutes) {
  LimiterClock t;
  GuessLimiter limiter(t.clock());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(guess(limiter, {"a"}, false), 0) << i;
  // The right password is refused unchecked while the key waits.
  EXPECT_EQ(guess(limiter, {"a"}, true), 30);
  t.now += 29;
  EXPECT_EQ(guess(limiter, {"a"}, true), 1);
  int64_t expected[] = {60, 120, 240, 480, 900, 900};
  for (int64_t wait : expected) {
    t.now += 1000;
    EXPECT_EQ(guess(limiter, {"a"}, false), 0);
    EXPECT_EQ(guess(limiter, {"a"}, false), wait);
  }
  t.now += 900;
  EXPECT_EQ(guess(limiter, {"a"}, true), 0);
  // Success reset the key: five free failures again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(guess(limiter, {"a"}, false), 0) << i;
  EXPECT_EQ(guess(limiter, {"a"}, false), 30);
}

TEST(ServerGuessLimiter, AnyWaitingKeyRefusesTheGuessAndOtherKeysStayFree) {
  LimiterClock t;
  GuessLimiter limiter(t.clock());
  // Five accounts guessed once each from one source: the source now waits.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(guess(limiter, {"account" + std::to_string(i), "source"}, false), 0);
  EXPECT_EQ(guess(limiter, {"fresh account", "source"}, true), 30);
  // The same accounts from another source are still free.
  EXPECT_EQ(guess(limiter, {"account0", "other source"}, false), 0);
}

TEST(ServerGuessLimiter, ASuccessClearsItsAccountOnlyNotTheSource) {
  LimiterClock t;
  GuessLimiter limiter(t.clock());
  // A guesser who signs in to an account of their own after every wrong guess.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(guess(limiter, {"own", "source"}, true), 0) << i;
    EXPECT_EQ(guess(limiter, {"victim" + std::to_string(i), "source"}, false), 0) << i;
  }
  EXPECT_EQ(guess(limiter, {"victim5", "source"}, false), 30);
  // The account's own count was cleared: from elsewhere it signs in at once.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(guess(limiter, {"own", "elsewhere"}, false), 0) << i;
  EXPECT_EQ(guess(limiter, {"own", "elsewhere"}, true), 0);
}

TEST(ServerGuessLimiter, GuessesInFlightCountAgainstTheFreeOnes) {
  LimiterClock t;
  GuessLimiter limiter(t.clock());
  std::vector<GuessLimiter::Guess> inFlight;
  for (int i = 0; i < 5; ++i) {
    auto admission = limiter.admit({"a"});
    ASSERT_TRUE(admission.guess) << i;
    inFlight.push_back(std::move(*admission.guess));
  }
  EXPECT_FALSE(limiter.admit({"a"}).guess);
  inFlight.pop_back();  // abandoned: neither failure nor success
  EXPECT_TRUE(limiter.admit({"a"}).guess);
}

TEST(ServerRateLimiter, CountsPerKeyWithinItsWindow) {
  LimiterClock t;
  RateLimiter limiter(2, 60, t.clock());
  EXPECT_EQ(limiter.take("a"), 0);
  EXPECT_EQ(limiter.take("a"), 0);
  EXPECT_EQ(limiter.take("b"), 0);
  t.now += 10;
  EXPECT_EQ(limiter.take("a"), 50);
  t.now += 50;
  EXPECT_EQ(limiter.take("a"), 0);
}

// ----- the endpoints

std::string login(const std::string& email, const std::string& password) {
  return Json{{"organisation", "acme"}, {"email", email}, {"password", password}}.dump();
}

class ServerSignInTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    addAccount("acme", "ann@acme.example", "right");
  }

  // The attempt id of a new browser sign-in for acme.
  std::string startAttempt() {
    auto res = postJson("/api/v1/auth/desktop/start",
                        Json{{"organisation", "acme"}, {"challenge", std::string(43, 'A')}}.dump());
    EXPECT_TRUE(res);
    if (!res || res->status != 200) return {};
    return Json::parse(res->body)["id"].get<std::string>();
  }

  httplib::Result submitForm(const std::string& attempt, const std::string& email, const std::string& password) {
    httplib::Params form{{"attempt", attempt}, {"email", email}, {"password", password}};
    return client()->Post("/sso/sign-in", form);
  }
};

TEST_F(ServerSignInTest, LoginWaitsAfterFiveWrongPasswordsAndASuccessResetsTheAccountOnly) {
  for (int i = 0; i < 5; ++i) {
    auto res = postJson("/api/v1/auth/login", login("ann@acme.example", "wrong"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << i;
  }
  // Case does not make another account.
  auto refused = postJson("/api/v1/auth/login", login("ANN@acme.example", "right"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "30");
  EXPECT_EQ(Json::parse(refused->body)["error"], "Too many failed sign-ins. Try again later.");

  now += 30;
  auto res = postJson("/api/v1/auth/login", login("ann@acme.example", "right"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The source goes on counting: one more guess is checked, then it waits twice as long.
  EXPECT_EQ(postJson("/api/v1/auth/login", login("ann@acme.example", "wrong"))->status, 401);
  auto again = postJson("/api/v1/auth/login", login("ann@acme.example", "wrong"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 429);
  EXPECT_EQ(again->get_header_value("Retry-After"), "60");
}

TEST_F(ServerSignInTest, UnknownAccountsCountLikeKnownOnesPerSource) {
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(postJson("/api/v1/auth/login", login("nobody" + std::to_string(i) + "@acme.example", "x"))->status, 401);
  // The source waits now, for every account.
  EXPECT_EQ(postJson("/api/v1/auth/login", login("ann@acme.example", "right"))->status, 429);
}

TEST_F(ServerSignInTest, SigningInToAnOwnAccountDoesNotFreeTheSource) {
  addAccount("acme", "mal@acme.example", "mine");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(postJson("/api/v1/auth/login", login("mal@acme.example", "mine"))->status, 200);
    EXPECT_EQ(postJson("/api/v1/auth/login", login("victim" + std::to_string(i) + "@acme.example", "x"))->status, 401);
  }
  EXPECT_EQ(postJson("/api/v1/auth/login", login("ann@acme.example", "guess"))->status, 429);
}

TEST_F(ServerSignInTest, BrowserFormCountsFailuresAcrossAttempts) {
  std::string first = startAttempt();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(submitForm(first, "ann@acme.example", "wrong")->status, 401);
  std::string second = startAttempt();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(submitForm(second, "ann@acme.example", "wrong")->status, 401);

  std::string third = startAttempt();
  auto res = submitForm(third, "ann@acme.example", "right");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->get_header_value("Retry-After"), "30");
  EXPECT_NE(res->body.find("Too many failed sign-ins. Try again in 1 minute."), std::string::npos);
  // Password login shares the account's count.
  EXPECT_EQ(postJson("/api/v1/auth/login", login("ann@acme.example", "right"))->status, 429);

  now += 30;
  EXPECT_EQ(submitForm(third, "ann@acme.example", "right")->status, 302);
}

TEST_F(ServerSignInTest, DesktopStartsAreLimitedPerSource) {
  for (int i = 0; i < Throttles::kDesktopStartsPerMinute; ++i) ASSERT_FALSE(startAttempt().empty()) << i;
  auto res = postJson("/api/v1/auth/desktop/start",
                      Json{{"organisation", "acme"}, {"challenge", std::string(43, 'A')}}.dump());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 429);
  EXPECT_EQ(res->get_header_value("Retry-After"), "60");
  now += 60;
  EXPECT_FALSE(startAttempt().empty());
}

int64_t attemptRows(Db& db) {
  auto q = db.prepare("SELECT COUNT(*) FROM sign_in_attempts");
  q.step();
  return q.integer(0);
}

TEST_F(ServerSignInTest, ExpiredAttemptsAreDeletedWhenTheyExpire) {
  ASSERT_FALSE(startAttempt().empty());
  int64_t expiry = nowSeconds() + config.ssoLifetime;
  deleteExpiredSignIns(*db, expiry - 2);
  EXPECT_EQ(attemptRows(*db), 1);
  deleteExpiredSignIns(*db, expiry + 1);
  EXPECT_EQ(attemptRows(*db), 0);

  // A new start clears the expired ones too, failed or pending.
  db->prepare(
        "INSERT INTO sign_in_attempts(id_hash, organisation, challenge, created_at, expires_at) "
        "VALUES('old', 'acme', 'c', 0, ?1)")
      .bindAll(nowSeconds() - 1)
      .run();
  ASSERT_FALSE(startAttempt().empty());
  EXPECT_EQ(attemptRows(*db), 1);
}

// A password check in progress must not hold up other requests.
TEST_F(ServerSignInTest, OtherRequestsAnswerWhileAPasswordIsChecked) {
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  services->passwordCheck = [&](std::string_view, const std::optional<std::string>&) {
    entered.set_value();
    released.wait();
    return false;
  };
  auto guessing =
      std::async(std::launch::async, [&] { return postJson("/api/v1/auth/login", login("ann@acme.example", "x")); });
  entered.get_future().wait();
  // Held under the handlers' lock, this request would wait for the release below, and time out.
  auto options = client(/*readTimeout=*/5)->Get("/api/v1/auth/options?organisation=acme");
  release.set_value();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 200);
  EXPECT_EQ(guessing.get()->status, 401);
}

// An account disabled while its password was being checked does not sign in.
TEST_F(ServerSignInTest, AccountChangedDuringTheCheckIsRefused) {
  services->passwordCheck = [&](std::string_view password, const std::optional<std::string>& stored) {
    db->prepare("UPDATE users SET enabled = 0").run();
    return fastPasswordCheck(password, stored);
  };
  EXPECT_EQ(postJson("/api/v1/auth/login", login("ann@acme.example", "right"))->status, 401);
}

}  // namespace
}  // namespace orvane::server::testing
