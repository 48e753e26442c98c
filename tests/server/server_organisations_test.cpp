// Saving an organisation's single sign-on endpoints: where their host names lead.
#include "base64.h"
#include "server_fixture.h"

namespace orvane::server::testing {
namespace {

class ServerOrganisationsTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    db->prepare(
          "INSERT INTO organisations(code, name, kind, password_login, sso, created_at) "
          "VALUES('orvane.lumetra', 'Orvane Lumetra', 'host', 1, 0, 0)")
        .run();
    addAccount("orvane.lumetra", "ada@host.example", "pw");
    db->prepare("UPDATE users SET role = 'administrator'").run();
    auto res =
        postJson("/api/v1/auth/login",
                 Json{{"organisation", "orvane.lumetra"}, {"email", "ada@host.example"}, {"password", "pw"}}.dump());
    ASSERT_TRUE(res && res->status == 200);
    token = Json::parse(res->body)["token"];
    // No real DNS is asked, so the outcome does not depend on the network. The lambda captures
    // this to reach looked, and must therefore not be called after the test object is gone.
    services->resolveHost = [this](const std::string& name) -> std::optional<std::vector<std::string>> {
      looked.push_back(name);
      if (name == "inside.example") return std::vector<std::string>{"10.1.2.3", "fd00::1"};
      if (name == "loopback.example") return std::vector<std::string>{"127.0.0.1", "::1"};
      if (name == "mixed.example") return std::vector<std::string>{"10.1.2.3", "93.184.216.34"};
      if (name == "public.example") return std::vector<std::string>{"2606:2800:220:1::1"};
      return std::nullopt;  // did not resolve in time
    };
  }

  // Only the host of tokenUri varies. The other endpoints stay on public.example, so a refusal can
  // be put down to the token host.
  httplib::Result save(const std::string& code, const std::string& tokenHost, bool create = true) {
    Json sso{{"issuer", "https://public.example"},
             {"authorizationUri", "https://public.example/authorize"},
             {"tokenUri", "https://" + tokenHost + "/token"},
             {"jwkSetUri", "https://public.example/keys"},
             {"userInfoUri", ""},
             {"clientId", "app"},
             {"clientSecret", "secret"},
             {"authenticationMethod", "client_secret_post"}};
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"100\"/>";
    Json body{{"name", "Acme"},
              {"code", code},
              {"authentication", "sso"},
              {"logoType", "image/svg+xml"},
              {"logoData", base64Encode(svg)},
              {"googleDomain", ""},
              {"sso", sso}};
    auto c = client();
    c->set_bearer_token_auth(token);
    // The temporary string behind c_str() lives until the whole Post expression has been
    // evaluated, so the pointer stays valid for the call.
    return c->Post(create ? "/api/v1/organisations" : ("/api/v1/organisations/" + code).c_str(), body.dump(),
                   "application/json");
  }

  std::string token;
  std::vector<std::string> looked;
};

TEST_F(ServerOrganisationsTest, EndpointNamesThatResolveOnlyInsideAreRefused) {
  // A name is refused only when all its addresses are private or loopback. One public address is
  // enough to pass, as with mixed.example, and so is a lookup without an answer.
  struct Case {
    const char* host;
    int status;
  } cases[] = {
      {"inside.example", 400}, {"loopback.example", 400},   {"mixed.example", 201},
      {"public.example", 201}, {"unresolved.example", 201},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case its own code, acme0 to acme4, so that no save collides with an
    // earlier one.
    auto res = save("acme" + std::to_string(n++), c.host);
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host << " " << res->body;
    if (c.status == 400)
      EXPECT_EQ(Json::parse(res->body)["error"],
                "Field \"sso.tokenUri\" must be a public HTTPS URL: its host resolves to a private address.");
  }
  // An update is checked as well; each name is looked up once a save.
  looked.clear();
  // acme2 exists because the third case, mixed.example, was saved with 201.
  auto res = save("acme2", "inside.example", /*create=*/false);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  // public.example is the host of three endpoints but is looked up once, and the empty userInfoUri
  // adds no lookup. The names come in the order in which the lookups were made.
  EXPECT_EQ(looked, (std::vector<std::string>{"public.example", "inside.example"}));
}

}  // namespace
}  // namespace orvane::server::testing
