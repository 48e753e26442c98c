// Notification sends against the in-process local server: what the shell script cannot reach.
#include "server_fixture.h"

namespace orvane::server::testing {
namespace {

// Two senders share one organisation, so a limit kept per organisation instead of per sender would
// show up as a refusal of Kim.
class ServerNotificationsTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    db->prepare(
          "INSERT INTO organisations(code, name, kind, password_login, sso, created_at) "
          "VALUES('orvane.lumetra', 'Orvane Lumetra', 'host', 1, 0, 0)")
        .run();
    addAccount("orvane.lumetra", "sam@host.example", "pw");
    addAccount("orvane.lumetra", "kim@host.example", "pw");
    addAccount("acme", "ann@acme.example", "pw");
    samToken = signIn("sam@host.example");
    kimToken = signIn("kim@host.example");
  }

  std::string signIn(const std::string& email) {
    auto res = postJson("/api/v1/auth/login",
                        Json{{"organisation", "orvane.lumetra"}, {"email", email}, {"password", "pw"}}.dump());
    EXPECT_TRUE(res && res->status == 200);
    return res ? Json::parse(res->body).value("token", "") : "";
  }

  // Calls differ only in the sender's token and the requestId, and the requestId decides whether a
  // call is a new send or a retry.
  httplib::Result send(const std::string& token, const std::string& requestId) {
    auto c = client();
    c->set_bearer_token_auth(token);
    Json body{{"targetType", "organisation"}, {"targetId", "acme"},
              {"severity", "neutral"},        {"title", "Title"},
              {"message", "Something."},      {"recipients", {"acme/ann@acme.example"}},
              {"requestId", requestId}};
    return c->Post("/api/v1/notifications/send", body.dump(), "application/json");
  }

  std::string samToken, kimToken;
};

TEST_F(ServerNotificationsTest, SendsAreLimitedPerSender) {
  // Each requestId is new, so every send counts and the loop uses up the limit exactly.
  for (int i = 0; i < Throttles::kNotificationSendsPerMinute; ++i)
    ASSERT_EQ(send(samToken, "r" + std::to_string(i))->status, 200) << i;
  // 20 of the 60 seconds pass, which leaves the 40 that Retry-After must report.
  now += 20;
  auto refused = send(samToken, "one more");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "40");
  // A retry of a send already made is answered as before; another sender is not held.
  EXPECT_EQ(send(samToken, "r0")->status, 200);
  EXPECT_EQ(send(kimToken, "r0")->status, 200);
  // This makes 60 seconds since the first sends. The id "one more" goes through now, because its
  // refusal was not remembered as a send.
  now += 40;
  EXPECT_EQ(send(samToken, "one more")->status, 200);
}

}  // namespace
}  // namespace orvane::server::testing
