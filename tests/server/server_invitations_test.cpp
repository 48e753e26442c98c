// Invitations: the one-time link an account added to a password organisation gets, and the page
// where its owner chooses the password.
#include <fstream>
#include <iterator>

#include "security.h"
#include "server_fixture.h"
#include "users.h"

namespace orvane::server::testing {
namespace {

// Its 21 characters clear the minimum of 12, so a refusal of a form that sends it twice has some
// other cause.
constexpr const char* kPassword = "correct horse battery";

// The tests drive the feature from both sides: over HTTP, as an administrator who adds accounts
// and as an invited owner who uses the link, and straight through db to see what was stored. Some
// also call the invitation functions themselves, which take the time as an argument and so can be
// tested at an exact second.
class ServerInvitationsTest : public ServerFixture {
 protected:
  // The base SetUp has to come first because the inserts use its db. The administrator is inserted
  // before the login, and the login comes last because it yields the token that addUser sends.
  void SetUp() override {
    ServerFixture::SetUp();
    // The organisations differ in how their accounts sign in: two by password, one through an
    // identity provider and one not at all. The name of acme holds tags, quotes and an entity that
    // is already escaped, so that the escaping test can tell raw text from text escaped once.
    for (const char* sql : {
             "INSERT INTO organisations(code, name, kind, password_login, created_at) "
             "VALUES('orvane.lumetra', 'Orvane Lumetra', 'host', 1, 0)",
             "INSERT INTO organisations(code, name, kind, password_login, created_at) "
             "VALUES('acme', 'Acme <b>&amp; \"Co\"</b>', 'client', 1, 0)",
             "INSERT INTO organisations(code, name, kind, sso, created_at) VALUES('idp', 'Idp', 'client', 1, 0)",
             "INSERT INTO organisations(code, name, kind, created_at) VALUES('closed', 'Closed', 'client', 0)",
         })
      db->prepare(sql).run();
    db->prepare(
          "INSERT INTO users(id, organisation, email, role, password_hash, created_at) "
          "VALUES('admin', 'orvane.lumetra', 'ada@host.example', 'administrator', 'test$pw', 0)")
        .run();
    auto res =
        postJson("/api/v1/auth/login",
                 Json{{"organisation", "orvane.lumetra"}, {"email", "ada@host.example"}, {"password", "pw"}}.dump());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
    // empty adminToken.
    ASSERT_TRUE(res && res->status == 200);
    adminToken = Json::parse(res->body)["token"];
  }

  // The add-user answer, or an empty object when it failed.
  Json addUser(const std::string& organisation, const std::string& email) {
    Json body{{"firstName", "Olga"}, {"lastName", "New"}, {"email", email},
              {"position", ""},      {"role", "user"},    {"enabled", true}};
    auto c = client();
    c->set_bearer_token_auth(adminToken);
    auto res = c->Post(("/api/v1/organisations/" + organisation + "/users").c_str(), body.dump(), "application/json");
    // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which does
    // not compile in a function that returns Json.
    EXPECT_TRUE(res && res->status == 201) << (res ? res->body : "no answer");
    return res && res->status == 201 ? Json::parse(res->body) : Json::object();
  }

  // The token of an add-user answer's link.
  std::string invite(const std::string& email) {
    // If the account was not added, the answer is an empty object, the link becomes an empty
    // string, the search below finds nothing, and the caller gets an empty token along with the
    // recorded failure.
    Json answer = addUser("acme", email);
    std::string link = answer.value("invitationLink", "");
    auto at = link.find("?invitation=");
    EXPECT_NE(at, std::string::npos) << answer.dump();
    // 12 is the length of "?invitation=", so what remains is the bare token.
    return at == std::string::npos ? std::string() : link.substr(at + 12);
  }

  // The token goes into the query as it is. That works because the base64url alphabet has no
  // character that needs percent-encoding.
  httplib::Result page(const std::string& token) { return client()->Get("/sso/set-password?invitation=" + token); }

  // Sends what a browser would: httplib encodes the Params as application/x-www-form-urlencoded.
  // The headers argument lets a test add an Origin.
  httplib::Result submit(const std::string& token, const std::string& password, const std::string& confirmation,
                         const httplib::Headers& headers = {}) {
    httplib::Params form{{"invitation", token}, {"password", password}, {"confirmation", confirmation}};
    return client()->Post("/sso/set-password", headers, form);
  }

  // The result is nullopt both for an account without a password and for an email that matches no
  // account, so a mistyped address in a test would pass an "is still unset" check.
  std::optional<std::string> passwordHash(const std::string& email) {
    auto q = db->prepare("SELECT password_hash FROM users WHERE email = ?1");
    q.bindAll(email);
    return q.step() ? q.optionalText(0) : std::nullopt;
  }

  int64_t invitationRows() {
    auto q = db->prepare("SELECT COUNT(*) FROM invitations");
    // COUNT(*) yields a row even for an empty table, so the result of the step needs no check.
    q.step();
    return q.integer(0);
  }

  std::string userId(const std::string& email) {
    auto q = db->prepare("SELECT id FROM users WHERE email = ?1");
    q.bindAll(email);
    return q.step() ? q.text(0) : std::string();
  }

  // Every byte the workspace keeps on disk: the database and its journals.
  std::string workspaceBytes() {
    std::string bytes;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename().string().rfind("workspace.sqlite", 0) == 0) {
        // The name prefix also matches the -wal and -shm files beside the database, where a fresh
        // write may still sit. Binary mode keeps the bytes unaltered.
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.append(std::istreambuf_iterator<char>(in), {});
      }
    return bytes;
  }

  std::string adminToken;
};

TEST_F(ServerInvitationsTest, OnlyAPasswordOrganisationsNewAccountGetsALinkAndItsTokenIsKeptAsADigest) {
  Json answer = addUser("acme", "olga@acme.example");
  // The user record is as it was; the link comes beside it, this once.
  EXPECT_EQ(answer["user"].count("invitationLink"), 0u);
  const std::string link = answer.value("invitationLink", "");
  const std::string prefix = config.origin() + "/sso/set-password?invitation=";
  // ASSERT guards the substr below, which throws when the link is shorter than the prefix.
  ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
  const std::string token = link.substr(prefix.size());
  // 43 base64url characters carry 258 bits, enough for 32 bytes without padding.
  EXPECT_TRUE(isBase64Url43(token)) << token;

  auto q = db->prepare("SELECT token_hash, user_id, expires_at - created_at FROM invitations");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.text(0), sha256Hex(token));
  EXPECT_EQ(q.text(1), answer["user"]["id"]);
  EXPECT_EQ(q.integer(2), 7 * 24 * 60 * 60);
  // There is no second row. Stepping to the end also finishes the query's read before the
  // checkpoint on the next line.
  EXPECT_FALSE(q.step());
  // Moves the journalled pages into the main database file, so that the search covers the row in
  // the place where it stays.
  db->prepare("PRAGMA wal_checkpoint(FULL)").run();
  EXPECT_EQ(workspaceBytes().find(token), std::string::npos) << "the token is on disk in the clear";
  EXPECT_EQ(passwordHash("olga@acme.example"), std::nullopt);

  // An organisation without a sign-in method has no use for one (an identity provider's accounts
  // are not added here at all).
  EXPECT_EQ(addUser("closed", "a@closed.example").count("invitationLink"), 0u);
  // The one row is still Olga's: adding the account in "closed" succeeded but stored no
  // invitation.
  EXPECT_EQ(invitationRows(), 1);
}

TEST_F(ServerInvitationsTest, TheLinkSetsAPasswordOnceThatSignsIn) {
  const std::string token = invite("olga@acme.example");
  // Opening the page does not spend the link; the submit below still succeeds with the same token.
  auto form = page(token);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("name=\"confirmation\""), std::string::npos);
  EXPECT_EQ(form->get_header_value("Cache-Control"), "no-store");

  auto done = submit(token, kPassword, kPassword);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_NE(done->body.find("Password set"), std::string::npos);
  auto stored = passwordHash("olga@acme.example");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->rfind("pbkdf2-sha256$", 0), 0u);
  EXPECT_TRUE(verifyPassword(kPassword, *stored));

  // Spent: neither the page nor the form takes it again, and the password stays.
  EXPECT_EQ(page(token)->status, 404);
  // The new password has 17 characters and is confirmed, so only the spent link can be the reason
  // for the refusal.
  auto again = submit(token, "another password!", "another password!");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);
  EXPECT_NE(again->body.find("Link not valid"), std::string::npos);
  EXPECT_EQ(passwordHash("olga@acme.example"), stored);
  EXPECT_EQ(invitationRows(), 0);

  // Replaces the check the fixture installed, so that the login verifies the pbkdf2-sha256 hash
  // just stored. It must be set before the login request.
  services->passwordCheck = checkPassword;
  auto login = postJson("/api/v1/auth/login",
                        Json{{"organisation", "acme"}, {"email", "olga@acme.example"}, {"password", kPassword}}.dump());
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
}

TEST_F(ServerInvitationsTest, TheNewestInvitationReplacesTheOneBeforeAndATokenIsSpentOnlyOnce) {
  const std::string first = invite("olga@acme.example");
  const std::string id = userId("olga@acme.example");
  const int64_t now = nowSeconds();
  // Issues a second link for the same account without going through the add-user request. The row
  // count below stays at one, since the new invitation takes the place of the first.
  const std::string link = issueInvitation(*db, *secrets, config.origin(), id, now);
  const std::string second = link.substr(link.find("?invitation=") + 12);
  EXPECT_NE(first, second);
  EXPECT_EQ(invitationRows(), 1);
  EXPECT_FALSE(openInvitation(*db, first, now));
  EXPECT_EQ(page(first)->status, 404);
  EXPECT_EQ(page(second)->status, 200);

  // Two forms with the same link (the hash runs without the lock): only one sets the password.
  auto invitation = openInvitation(*db, second, now);
  ASSERT_TRUE(invitation);
  // The invitation was opened once and is accepted twice, like two requests that both passed the
  // open step before either one saved. The result of acceptInvitation tells the winner from the
  // loser, and its last argument is stored as the hash unchanged, which is why the column reads
  // "first" below.
  EXPECT_TRUE(acceptInvitation(*db, *invitation, "first"));
  EXPECT_FALSE(acceptInvitation(*db, *invitation, "second"));
  EXPECT_EQ(passwordHash("olga@acme.example"), "first");
}

TEST_F(ServerInvitationsTest, ALinkExpiresAfterSevenDays) {
  // Only the account is wanted here; its link is replaced by the one issued below at a chosen
  // time.
  invite("olga@acme.example");
  const std::string id = userId("olga@acme.example");
  // Seven days are 604800 seconds, so this link expires at 5604800: it opens at 5604799 and no
  // longer at 5604800.
  const int64_t issued = 5'000'000;
  const std::string link = issueInvitation(*db, *secrets, config.origin(), id, issued);
  const std::string current = link.substr(link.find("?invitation=") + 12);
  EXPECT_TRUE(openInvitation(*db, current, issued + kInvitationLifetime - 1));
  // The expiry second itself is already too late. This call has to follow the successful one,
  // because looking at an expired invitation deletes its row.
  EXPECT_FALSE(openInvitation(*db, current, issued + kInvitationLifetime));
  // Gone for good once seen expired.
  EXPECT_EQ(invitationRows(), 0);

  // Through the page, with the clock of the server.
  const std::string fresh = invite("pia@acme.example");
  // The update has no WHERE clause, which is fine while Pia's invitation is the only row left.
  db->prepare("UPDATE invitations SET expires_at = ?1").bindAll(nowSeconds() - 1).run();
  EXPECT_EQ(page(fresh)->status, 404);
  EXPECT_EQ(submit(fresh, kPassword, kPassword)->status, 404);
  EXPECT_EQ(passwordHash("pia@acme.example"), std::nullopt);
}

TEST_F(ServerInvitationsTest, APasswordTooShortOrNotConfirmedIsRefusedAndTheLinkStaysOpen) {
  const std::string token = invite("olga@acme.example");
  struct Case {
    const char* name;
    std::string password, confirmation, message;
  };
  // Twelve characters are enough, as the last submit of this test shows with "abcdefghijkl".
  const std::string shortMessage = "Choose a password of at least 12 characters.";
  const std::string mismatch = "The two passwords do not match. Type the same password twice.";
  // Eleven characters in 22 bytes: counted as characters, not bytes.
  const std::string accented =
      "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  // In the rows that are too short the confirmation matches, and in the rows that do not match the
  // password is long enough, so each row can fail for one reason only. The last row shows that a
  // trailing space counts as a difference.
  const std::vector<Case> cases = {
      {"empty", "", "", shortMessage},
      {"eleven characters", "abcdefghijk", "abcdefghijk", shortMessage},
      {"eleven two-byte characters", accented, accented, shortMessage},
      {"not confirmed", kPassword, "", mismatch},
      {"confirmed differently", kPassword, std::string(kPassword) + " ", mismatch},
  };
  // These are five refusals in a row, the number of wrong links after which the throttle test
  // below is held.
  for (const Case& c : cases) {
    auto res = submit(token, c.password, c.confirmation);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 400) << c.name;
    EXPECT_NE(res->body.find(c.message), std::string::npos) << c.name;
    // The form comes back to try again.
    EXPECT_NE(res->body.find("value=\"" + token + "\""), std::string::npos) << c.name;
  }
  EXPECT_EQ(passwordHash("olga@acme.example"), std::nullopt);
  // More refusals than the throttle lets fail: a form filled in wrong is no guess.
  EXPECT_EQ(submit(token, "abcdefghijkl", "abcdefghijkl")->status, 200);
}

TEST_F(ServerInvitationsTest, WrongLinksAreThrottledLikeWrongPasswords) {
  const std::string token = invite("olga@acme.example");
  for (int i = 0; i < 5; ++i) {
    // 42 letters A and one of a to e make 43 characters, the length of a real token, with a
    // different guess each time.
    auto res = submit(std::string(42, 'A') + char('a' + i), kPassword, kPassword);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404) << i;
  }
  // This link is valid, yet the sixth attempt is refused: the throttle answers before the link can
  // be used.
  auto held = submit(token, kPassword, kPassword);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 429);
  // The header gives the exact 30 seconds, while the page rounds them up to a whole minute.
  EXPECT_EQ(held->get_header_value("Retry-After"), "30");
  EXPECT_NE(held->body.find("Too many failed sign-ins. Try again in 1 minute."), std::string::npos);
  EXPECT_EQ(passwordHash("olga@acme.example"), std::nullopt);
  // The same throttle as every sign-in: the password login waits too.
  EXPECT_EQ(postJson("/api/v1/auth/login",
                     Json{{"organisation", "orvane.lumetra"}, {"email", "ada@host.example"}, {"password", "pw"}}.dump())
                ->status,
            429);

  // Moves the fixture's clock, so nothing sleeps. Exactly 30 seconds later the form is let
  // through, and the link has survived the wait.
  now += 30;
  EXPECT_EQ(submit(token, kPassword, kPassword)->status, 200);
}

TEST_F(ServerInvitationsTest, AnAccountWaitingAfterWrongPasswordsSetsNone) {
  const std::string token = invite("olga@acme.example");
  // The account has no password yet, so each guess fails with 401, and the fifth is still answered
  // as a wrong password and not as a wait.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(postJson("/api/v1/auth/login",
                       Json{{"organisation", "acme"}, {"email", "olga@acme.example"}, {"password", "guess"}}.dump())
                  ->status,
              401);
  // Failures at the login hold this form too, although the link itself is right.
  auto held = submit(token, kPassword, kPassword);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status, 429);
  EXPECT_EQ(passwordHash("olga@acme.example"), std::nullopt);
}

TEST_F(ServerInvitationsTest, WhatThePageEchoesIsEscaped) {
  const std::string token = invite("<i>o'l\"ga</i>&@acme.example");
  auto shown = page(token);
  // A password that is too short brings the form back, which gives a second page that echoes the
  // same name and address.
  auto refused = submit(token, "short", "short");
  for (const httplib::Result* res : {&shown, &refused}) {
    ASSERT_TRUE(*res);
    const std::string& body = (*res)->body;
    // The stored name already contains "&amp;", which has to come out as "&amp;amp;". A page that
    // took it for escaped text would show a different name.
    EXPECT_NE(body.find("Acme &lt;b&gt;&amp;amp; &quot;Co&quot;&lt;/b&gt;"), std::string::npos) << body;
    EXPECT_NE(body.find("&lt;i&gt;o&#39;l&quot;ga&lt;/i&gt;&amp;@acme.example"), std::string::npos) << body;
    EXPECT_EQ(body.find("<b>"), std::string::npos);
    EXPECT_EQ(body.find("<i>"), std::string::npos);
    EXPECT_EQ((*res)->get_header_value("X-Frame-Options"), "DENY");
  }
}

TEST_F(ServerInvitationsTest, FormsSentWronglyOrFromAnotherSiteSetNothing) {
  const std::string token = invite("olga@acme.example");
  // The refusal leaves the link open, since the same token is accepted at the end of the test.
  auto foreign = submit(token, kPassword, kPassword, {{"Origin", "https://evil.example"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  // Written by hand because the next requests need a content type or a repeated field that submit
  // cannot send. Each plus sign stands for a space, so the password has 15 characters and is long
  // enough.
  const std::string body = "invitation=" + token + "&password=correct+horse+b&confirmation=correct+horse+b";
  auto json = client()->Post("/sso/set-password", body, "application/json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 400);
  // A repeated field counts as missing.
  auto twice = client()->Post("/sso/set-password",
                              "invitation=" + token + "&invitation=" + std::string(43, 'A') +
                                  "&password=correct+horse+b&confirmation=correct+horse+b",
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(twice);
  // The answer is 404 and not 400 because the doubled field is the invitation: without a token
  // there is no link to find.
  EXPECT_EQ(twice->status, 404);
  EXPECT_EQ(passwordHash("olga@acme.example"), std::nullopt);
  auto ours = submit(token, kPassword, kPassword, {{"Origin", config.origin()}});
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->status, 200);
}

TEST_F(ServerInvitationsTest, TheCredentialsListHoldsOpenLinksAndInvitesAccountsLeftWithout) {
  const std::string token = invite("olga@acme.example");
  invite("pia@acme.example");
  // Spent.
  ASSERT_EQ(submit(invite("sam@acme.example"), kPassword, kPassword)->status, 200);
  // Added before invitations: no password and no link.
  db->prepare(
        "INSERT INTO users(id, organisation, email, role, created_at) VALUES('old', 'acme', 'old@acme.example', "
        "'user', 0), ('sso', 'idp', 'ben@idp.example', 'user', 0)")
      .run();
  // Leaves Pia with neither password nor link, the same state as the account "old".
  db->prepare("DELETE FROM invitations WHERE user_id = ?1").bindAll(userId("pia@acme.example")).run();

  // Taken once and passed to every call below, so that the expiry times can be compared exactly.
  const int64_t now = nowSeconds();
  // The two are "old" and Pia. Olga has an open link, Sam and the administrator have passwords,
  // and Ben's organisation signs in through its identity provider.
  EXPECT_EQ(inviteAccountsWithoutPassword(*db, *secrets, config.origin(), now), 2);
  std::vector<std::string> emails;
  std::string olgaLink;
  for (const InvitationLink& open : openInvitationLinks(*db, *secrets, now)) {
    emails.push_back(open.email);
    // Olga's expiry is left unchecked because it counts from when she was added, which may be an
    // earlier second than now.
    if (open.email == "olga@acme.example")
      olgaLink = open.link;
    else
      EXPECT_EQ(open.expiresAt, now + kInvitationLifetime) << open.email;
  }
  // The comparison depends on order: the list comes sorted by email, and "old" sorts before
  // "olga".
  EXPECT_EQ(emails, (std::vector<std::string>{"old@acme.example", "olga@acme.example", "pia@acme.example"}));
  // An open link is the very one handed out, not a new one.
  EXPECT_EQ(olgaLink, config.origin() + "/sso/set-password?invitation=" + token);
  // A second run finds nobody left to invite, so repeating it does not replace links already
  // handed out.
  EXPECT_EQ(inviteAccountsWithoutPassword(*db, *secrets, config.origin(), now), 0);

  // Sealed under this folder's key only.
  SecretBox other(std::array<unsigned char, 32>{});
  // A link that cannot be unsealed is left out of the list and does not make the call fail.
  EXPECT_TRUE(openInvitationLinks(*db, other, now).empty());
}

}  // namespace
}  // namespace orvane::server::testing
