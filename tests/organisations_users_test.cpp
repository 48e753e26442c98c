// The Users tab of the organisation editor: its rules and texts, the list with what the server
// allows, the account form, the role choice, confirmations, changes and Login-As, against the
// in-process server.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>

#include "api.h"
#include "build_settings.h"
#include "main.h"
#include "organisations_saved_dialog.h"
#include "organisations_user_dialog.h"
#include "organisations_users_records.h"
#include "organisations_users_view.h"
#include "recording_desktop.h"
#include "run_task.h"
#include "session_store.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

// Readable failure output for texts.
inline void PrintTo(const QString& value, std::ostream* out) { *out << '"' << value.toStdString() << '"'; }

namespace orvane::test {
namespace {

// Builds one user record in the shape the users list carries. The display name comes from the id,
// so "u1" appears as "Name of u1" and a test can tell cards apart, while first and last name are
// the same for every account. The enabled flag and the session count are Json rather than bool and
// int, so that a case can pass a wrong type such as "true" or 1.5.
Json account(const char* id, const char* email, const char* role = "user", Json enabled = true, Json sessions = 2,
             const char* position = "") {
  return Json{{"id", id},
              {"displayName", std::string("Name of ") + id},
              {"email", email},
              {"firstName", "Ada"},
              {"lastName", "Lovelace"},
              {"position", position},
              {"role", role},
              {"enabled", enabled},
              {"sessions", sessions}};
}

// ---- Rules and texts -------------------------------------------------------------------------

TEST(OrganisationUserRecords, StatusLine) {
  struct Case {
    Json user;
    const char* expected;
  };
  // Each row gives a record and its whole line. A count of 2.0 is written as 2 while 1.5 keeps its
  // fraction. The last record has neither an enabled flag nor a session count and still gives a
  // full line, with Disabled and 0 standing in for them.
  const std::vector<Case> cases = {
      {account("u", "a@b.co", "user", false, 0), "User · Disabled · 0 active sessions"},
      {account("u", "a@b.co", "administrator", true, 3), "Administrator · Enabled · 3 active sessions"},
      // Only the exact values count; anything else is a plain, disabled user.
      {account("u", "a@b.co", "Administrator", "true", 1), "User · Disabled · 1 active sessions"},
      {account("u", "a@b.co", "user", true, 2.0), "User · Enabled · 2 active sessions"},
      {account("u", "a@b.co", "user", true, 1.5), "User · Enabled · 1.5 active sessions"},
      {Json{{"role", "administrator"}}, "Administrator · Disabled · 0 active sessions"},
  };
  // The rows have no names, so the dumped record is what tells a failing one from the others.
  for (const Case& c : cases) EXPECT_EQ(organisationUserStatusLine(c.user), c.expected) << c.user.dump();
}

TEST(OrganisationUserRecords, FieldRules) {
  struct Case {
    const char* key;
    QString value;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"firstName", "Ada", ""},
      {"firstName", "   ", "Required"},
      {"lastName", "", "Required"},
      {"position", "", ""},
      {"position", "   ", ""},
      {"email", "", "Required"},
      {"email", "  ada@example.com  ", ""},
      {"email", "a@b.c", ""},
      {"email", "ada@example", "Enter a valid email address"},
      {"email", "ada example@x.com", "Enter a valid email address"},
      {"email", "ada@@example.com", "Enter a valid email address"},
      {"email", "@example.com", "Enter a valid email address"},
      {"email", "ada@example.com\nx@y.z", "Enter a valid email address"},
      {"email", QStringLiteral("ada\u00a0x@example.com"), "Enter a valid email address"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(organisationUserFieldError(c.key, c.value), c.error) << c.key << " " << c.value.toStdString();
  // The limits are collected in the order in which the fields are returned, so this comparison
  // fixes the order of the fields as well as their lengths.
  std::vector<std::pair<std::string, int>> limits;
  for (const auto& field : organisationUserFields()) limits.emplace_back(field.key, field.maxLength);
  EXPECT_EQ(limits, (std::vector<std::pair<std::string, int>>{
                        {"firstName", 80}, {"lastName", 80}, {"email", 254}, {"position", 120}}));
}

// The dumped text is compared rather than the parsed value, which makes key order part of the
// check. A tab is trimmed like a space, and a position of three spaces becomes an empty text that
// is still sent, not a key left out.
TEST(OrganisationUserRecords, PayloadKeysInOrderTrimmed) {
  EXPECT_EQ(
      organisationUserPayload(" Ada ", "Lovelace\t", " ada@example.com", "   ", "administrator", false).dump(),
      R"({"firstName":"Ada","lastName":"Lovelace","email":"ada@example.com","position":"","role":"administrator","enabled":false})");
}

TEST(OrganisationUserRecords, ListAnswerAndPermissions) {
  struct Case {
    const char* name;
    Json answer;
    // What organisationUserList should make of the answer. The last three are the resulting
    // permissions to change roles, delete and edit, not the keys that were sent.
    bool readOnly, roles, remove, edit;
  };
  const Json none = Json::array();
  // When their keys are absent, delete and edit follow the opposite of readOnly, while changing
  // roles needs its own key even in an editable list. A key that is present decides for itself: a
  // read-only list with three true keys grants all three. The text "true", the number 1 and null
  // grant nothing.
  const std::vector<Case> cases = {
      {"read-only without keys", {{"users", none}, {"readOnly", true}}, true, false, false, false},
      {"editable without keys", {{"users", none}, {"readOnly", false}}, false, false, true, true},
      {"read-only with every key",
       {{"users", none},
        {"readOnly", true},
        {"canManageRoles", true},
        {"canDeleteUsers", true},
        {"canEditUsers", true}},
       true,
       true,
       true,
       true},
      {"keys that are not exactly true",
       {{"users", none},
        {"readOnly", true},
        {"canManageRoles", "true"},
        {"canDeleteUsers", 1},
        {"canEditUsers", nullptr}},
       true,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrganisationUserList list = organisationUserList(c.answer);
    EXPECT_EQ(list.readOnly, c.readOnly);
    EXPECT_EQ(list.mayChangeRoles, c.roles);
    EXPECT_EQ(list.mayDelete, c.remove);
    EXPECT_EQ(list.mayEdit, c.edit);
  }
  // Optional keys may be missing or odd, but the basis may not: users has to be an array and
  // readOnly a real boolean. Anything else throws instead of becoming an empty or read-only list,
  // and the view relies on that to keep the list it has when an answer is malformed.
  for (const Json& malformed : {Json{{"users", none}}, Json{{"users", none}, {"readOnly", "false"}},
                                Json{{"users", Json::object()}, {"readOnly", false}}, Json{{"readOnly", false}}})
    EXPECT_THROW(organisationUserList(malformed), ApiFormatError) << malformed.dump();
}

TEST(OrganisationUserRecords, PathsAndSentences) {
  // The organisation has to stay one path segment, so a/b?c becomes a%2Fb%3Fc and cannot add a
  // segment or begin a query. Two dots contain nothing to escape yet would climb a level when the
  // path is resolved, so they are refused with an exception.
  EXPECT_EQ(organisationUsersPath("acme.co"), "/api/v1/organisations/acme.co/users");
  EXPECT_EQ(organisationUsersPath("a/b?c"), "/api/v1/organisations/a%2Fb%3Fc/users");
  EXPECT_THROW(organisationUsersPath(".."), std::invalid_argument);
  // The argument is the HTTP status, or nothing when no answer came. A conflict has a sentence of
  // its own, the other two statuses share one, and a missing status points to the connection
  // instead of to permissions.
  EXPECT_EQ(userChangeFailure(409),
            "Email already exists or authentication changed. Refresh and check organisation settings.");
  EXPECT_EQ(userChangeFailure(403), "Action failed. Check permissions and retry.");
  EXPECT_EQ(userChangeFailure(500), "Action failed. Check permissions and retry.");
  EXPECT_EQ(userChangeFailure(std::nullopt), "Action failed. Check your connection and retry.");
}

// A set-password link as the API server makes it.
std::string serverLink(const std::string& rest = "/sso/set-password?invitation=AbC-_9") {
  return std::string(settings::apiOrigin) + rest;
}

TEST(OrganisationUserRecords, OnlyALinkToTheServersOwnPagesIsAnInvitation) {
  const std::string origin = settings::apiOrigin;
  const std::string host = origin.substr(std::string("https://").size());
  struct Case {
    const char* name;
    Json answer;
    bool taken;
  };
  // Most refused links differ from the accepted one in a single respect, so each row exercises one
  // rule. The path /sso/../api/v1/x begins like a sign-in page but resolves to /api/v1/x, so
  // looking at its beginning is not enough. The last row appends 2048 characters to a whole link,
  // which puts it over 2048 whatever the length of the origin.
  const std::vector<Case> cases = {
      {"the server's link", Json{{"invitationLink", serverLink()}}, true},
      {"none", Json{{"user", Json::object()}}, false},
      {"not a text", Json{{"invitationLink", 7}}, false},
      {"empty", Json{{"invitationLink", ""}}, false},
      {"an answer that is no map", Json::array({serverLink()}), false},
      {"another host", Json{{"invitationLink", "https://elsewhere.example/sso/set-password?invitation=x"}}, false},
      {"plain http", Json{{"invitationLink", "http://" + host + "/sso/set-password?invitation=x"}}, false},
      {"user information", Json{{"invitationLink", "https://admin@" + host + "/sso/set-password?invitation=x"}}, false},
      {"outside the sign-in pages", Json{{"invitationLink", serverLink("/downloads/set-password")}}, false},
      {"climbing out of them", Json{{"invitationLink", serverLink("/sso/../api/v1/x")}}, false},
      {"a space in it", Json{{"invitationLink", serverLink("/sso/set-password?invitation=a b")}}, false},
      {"a line break at the end", Json{{"invitationLink", serverLink() + "\n"}}, false},
      {"longer than any link", Json{{"invitationLink", serverLink() + std::string(2048, 'x')}}, false},
  };
  for (const Case& c : cases) {
    const std::optional<QString> link = invitationLink(c.answer);
    EXPECT_EQ(link.has_value(), c.taken) << c.name;
    // An accepted link must come back unchanged, character for character. The key is read only
    // when a link was taken, because some of the refused answers do not have it.
    if (link) EXPECT_EQ(link->toStdString(), c.answer["invitationLink"].get<std::string>()) << c.name;
  }
  EXPECT_EQ(invitationSentence("Olga New"),
            "Olga New needs to set a password with this link before signing in. The link is valid for 7 days and "
            "works once; pass it on yourself, no email is sent.");
  // Without a name the sentence gets a subject of its own, so it never starts with a blank.
  EXPECT_TRUE(invitationSentence("").startsWith("The new user needs to set a password"));
}

// ---- The view --------------------------------------------------------------------------------

// Login-As as the workspace offers it, scripted: records the call, then declines, fails or
// succeeds; a success closes the editor, and the view with it, as the real one does.
struct LoginAsProbe {
  enum class Outcome { decline, fail, succeed };
  Outcome outcome = Outcome::decline;
  std::vector<std::pair<QString, QString>> calls;
  // Runs inside the call itself, before the awaiting view has been resumed, so it can destroy that
  // view in the middle of its own Login-As.
  std::function<void()> onSuccess;

  QCoro::Task<> run() {
    // The pause makes the call suspend. Without it the coroutine would run to its end inside the
    // click, and a test waiting for the view to become busy could miss that state altogether.
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (outcome == Outcome::fail) throw std::runtime_error("Already testing a user or cannot log in as yourself.");
    if (outcome == Outcome::succeed && onSuccess) onSuccess();
  }
};

class UsersTest : public ::testing::Test {
 protected:
  UsersTest() { applyTheme(orvaneTheme(Brightness::light)); }
  // Takes things down from the user to the used: the host with its view, then the Api the view was
  // given, then the server the Api talks to. The members would be destroyed in that order anyway,
  // but without an event loop in between. The zero waits let deferred deletions and resumed
  // coroutines finish while the objects they may touch still exist.
  ~UsersTest() override {
    QTest::qWait(0);
    host.reset();
    api.close();
    QTest::qWait(0);
    QTest::qWait(0);
    server.stop();
  }

  // Puts the users into a copy of the flags and makes that the answer to the list request. Tests
  // call it again while a view is open to change what the next reload finds. Flags given by a
  // caller must include readOnly, or the view treats the answer as malformed.
  void serve(std::vector<Json> users, Json flags = Json{{"readOnly", false}}) {
    Json answer = flags;
    answer["users"] = Json::array();
    for (const Json& u : users) answer["users"].push_back(u);
    server.on("GET", "/api/v1/organisations/acme/users", Reply{200, answer});
  }
  // Builds a fresh view in a new host and destroys the previous host together with its view, so
  // pointers into the old one are dead after a second call. The layout gives the view to the host,
  // which therefore owns it. The list arrives later: callers wait until users() has a value before
  // looking at cards. The change counter carries on across calls.
  OrganisationUsers& show(bool locked = false, int width = 1280, UsersViewer viewer = {}, PageServices services = {}) {
    host = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(host.get());
    view = new OrganisationUsers(
        api, "acme", [this] { ++changes; }, locked, viewer, services);
    layout->addWidget(view);
    host->resize(width, 900);
    host->show();
    return *view;
  }
  // Counts list requests that have reached the server, the first load included. A value of 2
  // therefore means one reload, but not yet that its answer has been shown.
  std::size_t gets() const { return server.requests("GET", "/api/v1/organisations/acme/users").size(); }
  // Looks among the visible cards at every call and gives null when there is none for the id. The
  // tests ask again after a reload instead of keeping the pointer.
  QWidget* cardOf(const char* id) const {
    for (QWidget* card : shownChildren(view, "userCard"))
      if (card->property("userId").toString() == id) return card;
    return nullptr;
  }
  // The names come back in the order of this fixed list, not in the order on screen, so expected
  // lists have to be written in the same order.
  std::vector<std::string> buttonsOn(QWidget* card) const {
    std::vector<std::string> names;
    for (const char* name :
         {"loginAsButton", "changeRoleButton", "editUserButton", "deleteUserButton", "endSessionButton"})
      if (shownChild(card, name)) names.push_back(name);
    return names;
  }
  // Clicks like a user would, so the button has to be visible and enabled, and a click that could
  // not work fails here by name. The assertions leave only this function: after a failure the
  // calling test goes on to its next line.
  void click(QWidget* root, const char* name) {
    auto* button = shownChild<QAbstractButton>(root, name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Routes Login-As to the probe and notes the organisation and the id; the third argument is not
  // looked at. Whether this callback is set also decides whether the view offers the button, so
  // tests that expect it call this before show().
  void useLoginAs() {
    api.loginAs = [this](QString organisation, QString id, QString) {
      probe.calls.emplace_back(organisation, id);
      return probe.run();
    };
  }
  // Null while no such dialog is open, so the result can serve directly as a condition for waiting
  // on both opening and closing.
  static OrganisationUserDialog* userDialog() {
    return qobject_cast<OrganisationUserDialog*>(openDialog("organisationUserDialog"));
  }

  // The server is declared first because the Api takes its address and options from it while being
  // constructed.
  TestServer server;
  Api api{server.baseUrl(), server.apiOptions()};
  std::unique_ptr<QWidget> host;
  // Turns null by itself when the host takes the view with it, so a test can wait for the view to
  // be gone without touching a dead object.
  QPointer<OrganisationUsers> view;
  int changes = 0;
  LoginAsProbe probe;
};

TEST_F(UsersTest, WhatIsOfferedFollowsThePermissionFlags) {
  struct Case {
    const char* name;
    Json flags;
    bool add;
    std::vector<std::string> buttons;
  };
  // Adding goes with readOnly alone: a read-only list that allows editing and deleting still has
  // no add button. Login-As and ending sessions appear in every row, because no flag here governs
  // them.
  const std::vector<Case> cases = {
      {"read-only without keys", {{"readOnly", true}}, false, {"loginAsButton", "endSessionButton"}},
      {"read-only, roles only",
       {{"readOnly", true}, {"canManageRoles", true}},
       false,
       {"loginAsButton", "changeRoleButton", "endSessionButton"}},
      {"read-only, edit and delete allowed",
       {{"readOnly", true}, {"canEditUsers", true}, {"canDeleteUsers", true}},
       false,
       {"loginAsButton", "editUserButton", "deleteUserButton", "endSessionButton"}},
      {"editable without keys",
       {{"readOnly", false}},
       true,
       {"loginAsButton", "editUserButton", "deleteUserButton", "endSessionButton"}},
  };
  useLoginAs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve({account("u1", "ada@acme.co")}, c.flags);
    show();
    WAIT_FOR(view->users().has_value());
    EXPECT_EQ(shownChildren(view, "addUserButton").size(), c.add ? 1u : 0u);
    ASSERT_NE(cardOf("u1"), nullptr);
    EXPECT_EQ(buttonsOn(cardOf("u1")), c.buttons);
  }
}

// The server refuses one's own role change, deletion and Login-As, and Login-As as host staff.
TEST_F(UsersTest, WhatTheServerAlwaysRefusesIsNotOffered) {
  struct Case {
    const char* name;
    UsersViewer viewer;
    std::vector<std::string> mine, other;
  };
  const std::vector<std::string> all = {"loginAsButton", "changeRoleButton", "editUserButton", "deleteUserButton",
                                        "endSessionButton"};
  // The viewer is the signed-in user's id and whether they are host staff. On one's own card the
  // role, delete and Login-As buttons are missing even though the flags allow them. Being host
  // staff additionally removes Login-As from the other user's card and nothing else.
  const std::vector<Case> cases = {
      {"client organisation", {"me", false}, {"editUserButton", "endSessionButton"}, all},
      {"host staff",
       {"me", true},
       {"editUserButton", "endSessionButton"},
       {"changeRoleButton", "editUserButton", "deleteUserButton", "endSessionButton"}},
  };
  useLoginAs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both accounts are enabled and every permission is granted, so a missing button can come only
    // from who is looking.
    serve({account("me", "me@acme.co", "administrator"), account("u2", "bob@acme.co")},
          Json{{"readOnly", false}, {"canManageRoles", true}});
    show(false, 1280, c.viewer);
    WAIT_FOR(view->users().has_value());
    EXPECT_EQ(buttonsOn(cardOf("me")), c.mine);
    EXPECT_EQ(buttonsOn(cardOf("u2")), c.other);
  }

  // Editing one's own account says before saving that it ends one's own session, and keeps the
  // role and the enabled switch, which the server would refuse to change.
  for (const char* id : {"me", "u2"}) {
    SCOPED_TRACE(id);
    // This works on the view left by the last case above, the one for host staff. The dialog is
    // cancelled and waited for before the next round, so that userDialog() cannot return the
    // previous form.
    click(cardOf(id), "editUserButton");
    WAIT_FOR(userDialog());
    OrganisationUserDialog* dialog = userDialog();
    const bool own = std::string_view(id) == "me";
    EXPECT_EQ(shownChildren(dialog, "ownAccountNote").size(), own ? 1u : 0u);
    EXPECT_EQ(dialog->findChild<QComboBox*>("userRole")->isEnabled(), !own);
    EXPECT_EQ(dialog->findChild<QWidget*>("userEnabled")->isEnabled(), !own);
    click(dialog, "userCancel");
    WAIT_FOR(!userDialog());
  }
}

// The round "Add user" button is drawn differently while it cannot be used.
TEST_F(UsersTest, AddUserLooksDisabledWhileDisabled) {
  serve({account("u1", "ada@acme.co")});
  // Holds one pixel from the usable button and then one from the locked button. They are only
  // required to differ, so the colours of the theme may change without breaking the test.
  std::vector<QRgb> grounds;
  for (bool locked : {false, true}) {
    show(locked);
    WAIT_FOR(view->users().has_value());
    auto* add = shownChild<QToolButton>(view, "addUserButton");
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->isEnabled(), !locked);
    // Inside the round ground, clear of the icon.
    grounds.push_back(add->grab().toImage().pixel(add->width() / 2, 5));
  }
  EXPECT_NE(grounds[0], grounds[1]);
}

TEST_F(UsersTest, CardsStatusLinePositionAndTheEmptyList) {
  useLoginAs();
  serve(
      {account("u1", "ada@acme.co", "administrator", true, 3, "CTO"), account("u2", "bob@acme.co", "user", false, 0)});
  show();
  WAIT_FOR(view->users().has_value());
  // Before the first load nothing is offered; now the list says what it is.
  EXPECT_EQ(texts(view, "userName"), (std::vector<QString>{"Name of u1", "Name of u2"}));
  EXPECT_EQ(texts(view, "userEmail"), (std::vector<QString>{"ada@acme.co", "bob@acme.co"}));
  EXPECT_EQ(texts(view, "userStatus"), (std::vector<QString>{"Administrator · Enabled · 3 active sessions",
                                                             "User · Disabled · 0 active sessions"}));
  EXPECT_EQ(texts(cardOf("u1"), "userPosition"), std::vector<QString>{"CTO"});
  EXPECT_TRUE(texts(cardOf("u2"), "userPosition").empty());
  // A disabled account cannot be signed in as.
  EXPECT_EQ(buttonsOn(cardOf("u2")),
            (std::vector<std::string>{"editUserButton", "deleteUserButton", "endSessionButton"}));
  EXPECT_TRUE(shownChildren(view, "usersEmpty").empty());

  // Without the workspace's callback there is no Login-As at all.
  api.loginAs = nullptr;
  click(view, "usersRefresh");
  // The count shows that the request has arrived, not that the view has taken in the answer. The
  // buttons are therefore waited for separately instead of being checked right away.
  WAIT_FOR(gets() == 2);
  WAIT_FOR(shownChildren(view, "loginAsButton").empty());

  serve({});
  click(view, "usersRefresh");
  WAIT_FOR(gets() == 3);
  WAIT_FOR(texts(view, "usersEmpty") == std::vector<QString>{"No users yet."});
  EXPECT_TRUE(shownChildren(view, "userCard").empty());
}

TEST_F(UsersTest, NothingOfferedBeforeTheFirstLoadAndAFailedLoadKeepsTheList) {
  auto gate = server.gate();
  // The handler can block on the gate while the test goes on, so it runs on another thread and the
  // counter has to be atomic. Shared ownership keeps the counter alive for as long as the server
  // holds the handler.
  auto calls = std::make_shared<std::atomic<int>>(0);
  server.on("GET", "/api/v1/organisations/acme/users", [gate, calls](const Request&) {
    // The answers are scripted by call number: 1 is a good list held back by the gate, 2 a server
    // error, 3 a malformed list and 4 a good list again. The third also says readOnly true, so
    // taking over even part of it would show up as a changed flag.
    const int call = ++*calls;
    if (call == 1) gate->wait();
    if (call == 1 || call == 4)
      return Reply{200, Json{{"users", Json::array({account("u1", "ada@acme.co")})}, {"readOnly", false}}};
    if (call == 2) return Reply{500};
    return Reply{200, Json{{"users", "none"}, {"readOnly", true}}};
  });
  show();
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(shownChildren(view, "usersLoading").size(), 1u);
  EXPECT_TRUE(shownChildren(view, "addUserButton").empty());
  // Until an answer is in, the view counts as read-only, so that nothing is offered before the
  // server has allowed it.
  EXPECT_TRUE(view->readOnly());
  gate->open();
  WAIT_FOR(view->users().has_value());
  EXPECT_TRUE(shownChildren(view, "usersLoading").empty());
  EXPECT_EQ(shownChildren(view, "addUserButton").size(), 1u);

  // A refused answer and a malformed one: the message above the list, list and flags as they were.
  for (int call = 2; call <= 3; ++call) {
    SCOPED_TRACE(call);
    click(view, "usersRefresh");
    WAIT_FOR(*calls == call);
    // The message alone proves nothing in the second round, since it may be the one left by the
    // first. Waiting until the Api has no reply objects left as well makes sure that this round's
    // answer has been dealt with.
    WAIT_FOR(api.findChildren<QNetworkReply*>().isEmpty() && !view->errorText().isEmpty());
    EXPECT_EQ(texts(view, "usersError"),
              std::vector<QString>{"Could not load users. Check connection and permissions."});
    EXPECT_EQ(shownChildren(view, "userCard").size(), 1u);
    EXPECT_FALSE(view->readOnly());
    EXPECT_EQ(shownChildren(view, "addUserButton").size(), 1u);
    EXPECT_TRUE(shownChildren(view, "usersLoading").empty());
  }
  // The fourth answer is good again, and a load that succeeds removes the message of the failed
  // ones.
  click(view, "usersRefresh");
  WAIT_FOR(view->errorText().isEmpty());
  EXPECT_TRUE(shownChildren(view, "usersError").empty());
}

TEST_F(UsersTest, LockedDisablesEveryActionButStillLoads) {
  useLoginAs();
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", false}, {"canManageRoles", true}});
  show(true);
  WAIT_FOR(view->users().has_value());
  EXPECT_EQ(texts(view, "usersLockText"), std::vector<QString>{"Save authentication changes before managing users."});
  auto* add = shownChild<QToolButton>(view, "addUserButton");
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(add->isEnabled());
  // A null name collects every visible push button on the card, whatever it is called. The count
  // of five then makes sure that all actions are covered and that the loop does not pass over an
  // empty list.
  const auto buttons = shownChildren<QPushButton>(cardOf("u1"), nullptr);
  EXPECT_EQ(buttons.size(), 5u);
  for (QPushButton* button : buttons) EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  // Refreshing stays possible.
  click(view, "usersRefresh");
  WAIT_FOR(gets() == 2);

  show(false);
  WAIT_FOR(view->users().has_value());
  EXPECT_TRUE(shownChildren(view, "usersLockText").empty());
  for (QPushButton* button : shownChildren<QPushButton>(cardOf("u1"), nullptr)) EXPECT_TRUE(button->isEnabled());
}

TEST_F(UsersTest, RefreshButtonOnlyOnTheWideLayout) {
  serve({});
  // The two widths lie on either side of the limit: 599 has no refresh button and 600 has one.
  for (int width : {599, 600}) {
    show(false, width);
    WAIT_FOR(view->users().has_value());
    EXPECT_EQ(shownChildren(view, "usersRefresh").size(), width < 600 ? 0u : 1u) << width;
  }
  // The view was built at 600 and now drops below the limit, so the button has to follow a resize
  // and not just the width at creation.
  host->resize(599, 900);
  WAIT_FOR(shownChildren(view, "usersRefresh").empty());
}

TEST_F(UsersTest, AddingSendsTheFormAfterItValidates) {
  serve({}, Json{{"readOnly", false}});
  server.on("POST", "/api/v1/organisations/acme/users", Reply{200, Json::object()});
  show();
  WAIT_FOR(view->users().has_value());
  click(view, "addUserButton");
  WAIT_FOR(userDialog());
  OrganisationUserDialog* dialog = userDialog();
  EXPECT_EQ(texts(dialog, "userDialogTitle"), std::vector<QString>{"Add user"});
  EXPECT_TRUE(shownChildren(dialog, "userDialogNote").empty());
  EXPECT_EQ(dialog->role(), "user");
  EXPECT_TRUE(dialog->enabled());

  // Spaces alone are no name, a half address is no address; an empty position is fine.
  dialog->field("firstName")->setText("   ");
  dialog->field("lastName")->setText("Lovelace");
  dialog->field("email")->setText("ada@example");
  dialog->field("position")->setText("   ");
  click(dialog, "userSave");
  EXPECT_EQ(dialog->fieldError("firstName"), "Required");
  EXPECT_EQ(dialog->fieldError("lastName"), "");
  EXPECT_EQ(dialog->fieldError("email"), "Enter a valid email address");
  EXPECT_EQ(dialog->fieldError("position"), "");
  EXPECT_EQ(texts(dialog, "userFieldError_firstName"), std::vector<QString>{"Required"});
  EXPECT_TRUE(dialog->isVisible());
  // A request that must not happen cannot be waited for, so a short pause gives a wrongly sent one
  // time to reach the server before the check.
  QTest::qWait(20);
  EXPECT_TRUE(server.requests("POST", "/api/v1/organisations/acme/users").empty());

  dialog->field("firstName")->setText("  Ada ");
  EXPECT_EQ(dialog->fieldError("firstName"), "") << "editing a field takes its message away";
  // Only the edited field loses its message. The address is still wrong and keeps its own until it
  // is changed too.
  EXPECT_EQ(dialog->fieldError("email"), "Enter a valid email address");
  dialog->field("email")->setText(" ada@example.com ");
  dialog->findChild<QComboBox*>("userRole")->setCurrentIndex(1);
  click(dialog, "userEnabled");
  EXPECT_FALSE(dialog->enabled());
  click(dialog, "userSave");
  WAIT_FOR(server.requests("POST", "/api/v1/organisations/acme/users").size() == 1);
  // The body carries the trimmed values with the second role of the list and the switch turned
  // off. The blank position is sent as an empty text.
  EXPECT_EQ(
      server.requests("POST", "/api/v1/organisations/acme/users")[0].body,
      R"({"firstName":"Ada","lastName":"Lovelace","email":"ada@example.com","position":"","role":"administrator","enabled":false})");
  // A successful change is followed by a reload, which makes two list requests, and the view stays
  // busy until that has ended. The change is reported to the owner once.
  WAIT_FOR(gets() == 2 && !view->busy());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(view->errorText().isEmpty());
}

TEST_F(UsersTest, AnAddedAccountsLinkIsShownOnceToCopy) {
  const Json olga = account("u9", "olga@acme.co");
  struct Case {
    const char* name;
    Json link;  // null: the answer carries none
    bool shown;
    bool desktop;  // the platform's clipboard; else the application's
  };
  // The second flag matters for the two links that are shown, where it decides which clipboard
  // receives the text. The other two cases open no dialog, so nothing is copied.
  const std::vector<Case> cases = {
      {"through the desktop", serverLink(), true, true},
      {"through the application's clipboard", serverLink(), true, false},
      {"a link to another site", "https://elsewhere.example/sso/set-password?invitation=x", false, true},
      {"no link", nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one server. Clearing its log lets the list count start from zero each time,
    // so that 2 and 3 mean the same in every case.
    server.clearRequests();
    serve({}, Json{{"readOnly", false}});
    Json answer{{"user", olga}};
    if (!c.link.is_null()) answer["invitationLink"] = c.link;
    server.on("POST", "/api/v1/organisations/acme/users", Reply{201, answer});
    auto desktop = std::make_shared<RecordingDesktop>();
    PageServices services;
    if (c.desktop) services.desktop = desktop;
    // Empties the application's clipboard so that a link left there by an earlier copy cannot
    // satisfy the check.
    QGuiApplication::clipboard()->clear();
    show(false, 1280, {}, services);
    WAIT_FOR(view->users().has_value());
    click(view, "addUserButton");
    WAIT_FOR(userDialog());
    OrganisationUserDialog* form = userDialog();
    form->field("firstName")->setText("Olga");
    form->field("lastName")->setText("New");
    form->field("email")->setText("olga@acme.co");
    click(form, "userSave");
    if (!c.shown) {
      WAIT_FOR(gets() == 2 && !view->busy());
      // The reload is over at this point, but a dialog could still follow it, so the test waits a
      // little before stating that none is open.
      QTest::qWait(50);
      EXPECT_EQ(openDialog("invitationLinkDialog"), nullptr);
      continue;
    }
    QDialog* dialog = nullptr;
    WAIT_FOR(dialog = openDialog("invitationLinkDialog"));
    // Over the list that holds the new account already.
    EXPECT_EQ(gets(), 2u);
    EXPECT_FALSE(view->busy());
    // The name is the display name in the server's answer, "Name of u9", and not the "Olga New"
    // typed into the form.
    EXPECT_EQ(texts(dialog, "invitationText"), std::vector<QString>{invitationSentence("Name of u9")});
    const QString link = QString::fromStdString(c.link.get<std::string>());
    EXPECT_EQ(shownChild<QLineEdit>(dialog, "invitationLink")->text(), link);
    EXPECT_TRUE(shownChild<QLineEdit>(dialog, "invitationLink")->isReadOnly());
    auto* done = shownChild<QPushButton>(dialog, "invitationDone");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), "Done");
    EXPECT_TRUE(done->isDefault());

    click(dialog, "copyInvitationLink");
    if (c.desktop)
      EXPECT_EQ(desktop->copied, std::vector<QString>{link});
    else
      EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_EQ(texts(dialog, "invitationCopied"), std::vector<QString>{"Link copied."});
    EXPECT_TRUE(dialog->isVisible());
    // Return goes to the default button, so this closes the dialog through Done. Copying had left
    // it open.
    QTest::keyClick(dialog, Qt::Key_Return);
    WAIT_FOR(!openDialog("invitationLinkDialog"));
    // Once: the list it leaves behind neither holds nor shows it again.
    click(view, "usersRefresh");
    WAIT_FOR(gets() == 3);
    QTest::qWait(50);
    EXPECT_EQ(openDialog("invitationLinkDialog"), nullptr);
    // The link belongs to the answer of the add request alone. It must not find its way into the
    // records the view keeps.
    for (const SharedJson& user : *view->users()) EXPECT_EQ(user->count("invitationLink"), 0u);
  }
}

TEST_F(UsersTest, ALinkThatCannotBeCopiedSaysSo) {
  serve({}, Json{{"readOnly", false}});
  auto desktop = std::make_shared<RecordingDesktop>();
  desktop->clipboardWorks = false;
  PageServices services;
  services.desktop = desktop;
  // The dialog is built directly, without the view or an added account, because only the result of
  // copying matters here. The desktop is set to fail, and the failure has to be told in the place
  // where success would be.
  InvitationLinkDialog dialog(QString::fromStdString(serverLink()), "Olga New", services);
  dialog.show();
  click(&dialog, "copyInvitationLink");
  EXPECT_EQ(texts(&dialog, "invitationCopied"), std::vector<QString>{"Could not copy the link."});
}

TEST_F(UsersTest, EditingPrefillsTheFormAndPostsToTheAccount) {
  // The id has a space and a slash to test its encoding. Administrator and disabled are the
  // opposite of what an empty form starts with, so prefilled values cannot be mistaken for
  // defaults.
  Json ada = account("u 1/x", "ada@acme.co", "administrator", false, 1, "CTO");
  serve({ada}, Json{{"readOnly", true}, {"canEditUsers", true}});
  server.on("POST", "/api/v1/organisations/acme/users/*", Reply{200, Json::object()});
  show();
  WAIT_FOR(view->users().has_value());
  click(cardOf("u 1/x"), "editUserButton");
  WAIT_FOR(userDialog());
  OrganisationUserDialog* dialog = userDialog();
  EXPECT_EQ(texts(dialog, "userDialogTitle"), std::vector<QString>{"Edit user"});
  // The accounts come from the identity provider: the form says what an edit does.
  EXPECT_EQ(shownChildren(dialog, "userDialogNote").size(), 1u);
  EXPECT_EQ(dialog->field("firstName")->text(), "Ada");
  EXPECT_EQ(dialog->field("email")->text(), "ada@acme.co");
  EXPECT_EQ(dialog->field("position")->text(), "CTO");
  EXPECT_EQ(dialog->role(), "administrator");
  EXPECT_FALSE(dialog->enabled());
  // The inputs themselves stop at the lengths of the field rules, so a text that is too long
  // cannot be typed in the first place.
  std::vector<int> limits;
  for (const char* key : {"firstName", "lastName", "email", "position"})
    limits.push_back(dialog->field(key)->maxLength());
  EXPECT_EQ(limits, (std::vector<int>{80, 80, 254, 120}));
  click(dialog, "userSave");
  // Requests are looked up by the decoded path, where the slash in the id looks like a separator.
  // Only the raw target below shows whether it was sent escaped.
  WAIT_FOR(server.requests("POST", "/api/v1/organisations/acme/users/u 1/x").size() == 1);
  const Request sent = server.requests("POST", "/api/v1/organisations/acme/users/u 1/x")[0];
  // The id is one path segment.
  EXPECT_EQ(sent.target, "/api/v1/organisations/acme/users/u%201%2Fx");
  // Saving without an edit sends the account's values back as they were. The id, display name and
  // session count are not part of the body.
  EXPECT_EQ(
      sent.body,
      R"({"firstName":"Ada","lastName":"Lovelace","email":"ada@acme.co","position":"CTO","role":"administrator","enabled":false})");
  WAIT_FOR(gets() == 2 && !view->busy());
}

TEST_F(UsersTest, DismissedDialogsSendNothing) {
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", false}, {"canManageRoles", true}});
  show();
  WAIT_FOR(view->users().has_value());
  struct Case {
    const char* button;
    const char* dialog;
    const char* cancel;  // none: Escape
  };
  // Both ways out are tried where a cancel button is listed. Escape must count as no answer, never
  // as consent, above all for the delete.
  for (const Case& c :
       {Case{"editUserButton", "organisationUserDialog", "userCancel"},
        Case{"editUserButton", "organisationUserDialog", nullptr},
        Case{"changeRoleButton", "clientRoleDialog", nullptr},
        Case{"deleteUserButton", "confirmDialog", "confirmCancel"}, Case{"deleteUserButton", "confirmDialog", nullptr},
        Case{"endSessionButton", "confirmDialog", "confirmCancel"},
        Case{"endSessionButton", "confirmDialog", nullptr}}) {
    SCOPED_TRACE(std::string(c.button) + " " + (c.cancel ? c.cancel : "Escape"));
    click(cardOf("u1"), c.button);
    WAIT_FOR(openDialog(c.dialog));
    if (c.cancel)
      click(openDialog(c.dialog), c.cancel);
    else
      QTest::keyClick(openDialog(c.dialog), Qt::Key_Escape);
    WAIT_FOR(!openDialog(c.dialog));
    QTest::qWait(20);
    EXPECT_FALSE(view->busy());
  }
  // Looks at the whole log and not at single paths, so a change sent to any address would be
  // noticed.
  for (const Request& r : server.requests()) EXPECT_EQ(r.method, "GET") << r.path;
  EXPECT_EQ(changes, 0);
}

TEST_F(UsersTest, RoleChoiceShowsTheCurrentRoleAndSendsTheChosenOne) {
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", true}, {"canManageRoles", true}});
  server.on("POST", "/api/v1/organisations/acme/users/u1/role", Reply{200, Json::object()});
  show();
  WAIT_FOR(view->users().has_value());
  // Cancel answers nothing.
  click(cardOf("u1"), "changeRoleButton");
  WAIT_FOR(openDialog("clientRoleDialog"));
  // This dialog names the role "Normal user", while the status line on the card calls the same
  // role "User".
  EXPECT_EQ(texts(openDialog("clientRoleDialog"), "clientRoleCurrent"),
            std::vector<QString>{"Current role: Normal user"});
  EXPECT_TRUE(shownChild<QPushButton>(openDialog("clientRoleDialog"), "roleOptionUser")->property("current").toBool());
  EXPECT_FALSE(
      shownChild<QPushButton>(openDialog("clientRoleDialog"), "roleOptionAdministrator")->property("current").toBool());
  click(openDialog("clientRoleDialog"), "clientRoleCancel");
  WAIT_FOR(!openDialog("clientRoleDialog"));
  QTest::qWait(20);
  EXPECT_TRUE(server.requests("POST", "/api/v1/organisations/acme/users/u1/role").empty());
  struct Case {
    const char* option;
    const char* role;
  };
  // The server's log is not cleared between the rounds, so the expected number of requests grows
  // by one each time and the newest body is the last in the log.
  std::size_t sent = 0;
  for (const Case& c : {Case{"roleOptionAdministrator", "administrator"}, Case{"roleOptionUser", "user"}}) {
    // The served list never changes, so the account is still a user in both rounds. The second
    // round therefore picks the role the account already has, and that choice is sent as well.
    click(cardOf("u1"), "changeRoleButton");
    WAIT_FOR(openDialog("clientRoleDialog"));
    QDialog* dialog = openDialog("clientRoleDialog");
    EXPECT_EQ(dialog->windowTitle(), "Client access");
    EXPECT_EQ(
        texts(dialog, "clientRoleText"),
        std::vector<QString>{QStringLiteral("Choose this user’s application role. They will need to sign in again.")});
    EXPECT_EQ(shownChild<QPushButton>(dialog, "roleOptionUser")->text(), "Normal user");
    EXPECT_EQ(shownChild<QPushButton>(dialog, "roleOptionAdministrator")->text(), "Client Admin");
    click(dialog, c.option);
    ++sent;
    WAIT_FOR(server.requests("POST", "/api/v1/organisations/acme/users/u1/role").size() == sent);
    EXPECT_EQ(server.requests("POST", "/api/v1/organisations/acme/users/u1/role").back().body,
              std::string(R"({"role":")") + c.role + R"("})");
    // The card's buttons are disabled while a change and its reload run, so the next round could
    // not click before this.
    WAIT_FOR(!view->busy());
  }
  EXPECT_EQ(changes, 2);
}

TEST_F(UsersTest, ConfirmationsNameTheAccountAndSendOnYes) {
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", false}});
  server.on("POST", "/api/v1/organisations/acme/users/u1/*", Reply{200, Json::object()});
  show();
  WAIT_FOR(view->users().has_value());
  struct Case {
    const char* button;
    const char* title;
    QString text;
    const char* confirmLabel;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"deleteUserButton", "Delete user Name of u1?",
       "Delete ada@acme.co and immediately invalidate all their app sessions? This cannot be undone. Pending sign-ins "
       "will also be cancelled. This does not delete their identity-provider account or remove provider access; if "
       "still authorised, they may sign in again and create a new app account.",
       "Delete user", "/api/v1/organisations/acme/users/u1/delete"},
      {"endSessionButton", "End all sessions of Name of u1?",
       "Immediately invalidate all app sessions for ada@acme.co? They may sign in again. Unlinked pending sign-ins in "
       "this organisation will also be cancelled. This does not log them out of their identity provider.",
       "End Session", "/api/v1/organisations/acme/users/u1/end-session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    click(cardOf("u1"), c.button);
    WAIT_FOR(openDialog());
    QDialog* dialog = openDialog();
    EXPECT_EQ(texts(dialog, "confirmTitle"), std::vector<QString>{c.title});
    EXPECT_EQ(texts(dialog, "confirmText"), std::vector<QString>{c.text});
    EXPECT_EQ(shownChild<QPushButton>(dialog, "confirmAccept")->text(), c.confirmLabel);
    EXPECT_EQ(shownChild<QPushButton>(dialog, "confirmCancel")->text(), "Cancel");
    // Only the delete destroys anything, and only it looks so, here and on the card.
    const bool destroys = std::string_view(c.button) == "deleteUserButton";
    EXPECT_EQ(shownChild<QPushButton>(dialog, "confirmAccept")->property("danger").toBool(), destroys);
    EXPECT_EQ(shownChild<QPushButton>(cardOf("u1"), c.button)->property("danger").toBool(), destroys);
    click(dialog, "confirmAccept");
    WAIT_FOR(server.requests("POST", c.path).size() == 1);
    // These actions need no data, yet the body is an empty JSON object and not an empty text.
    EXPECT_EQ(server.requests("POST", c.path)[0].body, "{}");
    WAIT_FOR(!view->busy());
  }
  EXPECT_EQ(changes, 2);
  // One first load and one reload after each of the two confirmed changes.
  EXPECT_EQ(gets(), 3u);
}

TEST_F(UsersTest, FailedChangesShowTheirSentenceAndKeepTheList) {
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", false}});
  show();
  WAIT_FOR(view->users().has_value());
  struct Case {
    const char* name;
    Reply reply;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"409", Reply{409}, "Email already exists or authentication changed. Refresh and check organisation settings."},
      {"403", Reply{403}, "Action failed. Check permissions and retry."},
      {"500", Reply{500}, "Action failed. Check permissions and retry."},
      {"no answer", Reply::reset(), "Action failed. Check your connection and retry."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("POST", "/api/v1/organisations/acme/users/u1/end-session", c.reply);
    // Requests from earlier cases stay in the log, so each case waits for the count to rise above
    // what it found.
    const std::size_t before = server.requests("POST", "/api/v1/organisations/acme/users/u1/end-session").size();
    click(cardOf("u1"), "endSessionButton");
    WAIT_FOR(openDialog());
    click(openDialog(), "confirmAccept");
    // The previous sentence goes as the change starts.
    WAIT_FOR(view->busy());
    // Without this clearing, the wait for a message below could be satisfied by the previous
    // case's sentence, and the 403 and 500 cases have the same text.
    EXPECT_TRUE(view->errorText().isEmpty());
    WAIT_FOR(server.requests("POST", "/api/v1/organisations/acme/users/u1/end-session").size() > before);
    WAIT_FOR(!view->errorText().isEmpty() && !view->busy());
    EXPECT_EQ(texts(view, "usersError"), std::vector<QString>{c.message});
    EXPECT_EQ(shownChildren(view, "userCard").size(), 1u);
    EXPECT_TRUE(shownChild(cardOf("u1"), "endSessionButton")->isEnabled());
  }
  // A failed change is neither reported to the owner nor followed by a reload: after four failures
  // there is still just the first list request.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(gets(), 1u);

  // Adding an address that exists: the same 409 sentence, the list as it was; the next change
  // clears the sentence.
  server.on("POST", "/api/v1/organisations/acme/users", Reply{409});
  click(view, "addUserButton");
  WAIT_FOR(userDialog());
  userDialog()->field("firstName")->setText("Bob");
  userDialog()->field("lastName")->setText("Byte");
  userDialog()->field("email")->setText("ada@acme.co");
  click(userDialog(), "userSave");
  WAIT_FOR(server.requests("POST", "/api/v1/organisations/acme/users").size() == 1 && !view->busy());
  EXPECT_EQ(view->errorText(),
            "Email already exists or authentication changed. Refresh and check organisation settings.");
  EXPECT_EQ(shownChildren(view, "userCard").size(), 1u);
}

TEST_F(UsersTest, BusyDuringAChangeUntilItsReloadEnds) {
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", false}});
  // Holds back the answer to the delete, so that the busy state lasts long enough to be examined.
  auto gate = server.gate();
  server.on("POST", "/api/v1/organisations/acme/users/u1/delete", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json::object()};
  });
  show();
  WAIT_FOR(view->users().has_value());
  click(cardOf("u1"), "deleteUserButton");
  WAIT_FOR(openDialog());
  click(openDialog(), "confirmAccept");
  WAIT_FOR(view->busy());
  EXPECT_FALSE(shownChild(view, "addUserButton")->isEnabled());
  EXPECT_FALSE(shownChild(cardOf("u1"), "editUserButton")->isEnabled());
  EXPECT_FALSE(shownChild(view, "usersRefresh")->isEnabled());
  // The shorter list is put in place while the delete is still held, so the reload that follows is
  // certain to find it.
  serve({}, Json{{"readOnly", false}});
  gate->open();
  WAIT_FOR(!view->busy());
  // When busy ends, the reload has been both made and shown: the card is gone without any further
  // wait. Letting go of the buttons right after the delete's answer would offer actions on a list
  // that is out of date.
  EXPECT_EQ(gets(), 2u);
  EXPECT_TRUE(shownChildren(view, "userCard").empty());
  EXPECT_TRUE(shownChild(view, "addUserButton")->isEnabled());
}

TEST_F(UsersTest, AnAnswerForAClosedViewIsDropped) {
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", false}});
  auto gate = server.gate();
  server.on("POST", "/api/v1/organisations/acme/users/u1/end-session", [gate](const Request&) {
    gate->wait();
    return Reply{500};
  });
  show();
  WAIT_FOR(view->users().has_value());
  click(cardOf("u1"), "endSessionButton");
  WAIT_FOR(openDialog());
  click(openDialog(), "confirmAccept");
  // The list request and the change make two, so the change has reached the server and waits at
  // the gate. Destroying the view before that would test a request that was never sent.
  ASSERT_TRUE(server.waitForRequests(2));
  host.reset();
  gate->open();
  // The reply belongs to the Api, which outlives the view, so it still arrives and is cleaned up.
  // The pause after it gives a late continuation the chance to touch the missing view or to count
  // a change.
  WAIT_FOR(api.findChildren<QNetworkReply*>().isEmpty());
  QTest::qWait(20);
  EXPECT_EQ(changes, 0);

  // A form still open when its view goes is closed with it, unanswered.
  show();
  WAIT_FOR(view->users().has_value());
  click(cardOf("u1"), "editUserButton");
  WAIT_FOR(userDialog());
  // The dialog is open and nobody has answered it. Losing the view has to end it like a cancel, so
  // no edit may reach the server afterwards.
  host.reset();
  WAIT_FOR(!userDialog());
  QTest::qWait(20);
  EXPECT_TRUE(server.requests("POST", "/api/v1/organisations/acme/users/u1").empty());
}

TEST_F(UsersTest, LoginAsGoesThroughTheWorkspaceAndReportsItsFailure) {
  useLoginAs();
  serve({account("u1", "ada@acme.co")}, Json{{"readOnly", true}});
  show();
  WAIT_FOR(view->users().has_value());

  // Declined: nothing changes.
  probe.outcome = LoginAsProbe::Outcome::decline;
  click(cardOf("u1"), "loginAsButton");
  WAIT_FOR(view->busy());
  // Waiting for busy first and for its end second proves that the call really ran. The end alone
  // would already hold before the click took effect.
  WAIT_FOR(!view->busy());
  EXPECT_EQ(probe.calls, (std::vector<std::pair<QString, QString>>{{"acme", "u1"}}));
  EXPECT_TRUE(view->errorText().isEmpty());

  // Refused or failed: the view's own sentence, never the workspace's.
  probe.outcome = LoginAsProbe::Outcome::fail;
  click(cardOf("u1"), "loginAsButton");
  WAIT_FOR(!view->busy() && !view->errorText().isEmpty());
  EXPECT_EQ(texts(view, "usersError"),
            std::vector<QString>{"Could not log in as this user. Check permissions and retry."});
  EXPECT_TRUE(shownChild(cardOf("u1"), "loginAsButton")->isEnabled());

  // Done: the editor closes, and the view goes while the call ends.
  probe.outcome = LoginAsProbe::Outcome::succeed;
  // Destroys the view while it is still waiting for this very call, as happens when a successful
  // Login-As closes the editor. When the call returns, the view's code has to cope with being
  // gone.
  probe.onSuccess = [this] { host.reset(); };
  click(cardOf("u1"), "loginAsButton");
  WAIT_FOR(!view);
  QTest::qWait(20);
  EXPECT_EQ(probe.calls.size(), 3u);
  // The view leaves the request to the callback. As the probe sends nothing, any login-as request
  // would have come from the view itself.
  EXPECT_TRUE(server.requests("POST", "/api/v1/organisations/acme/users/u1/login-as").empty());
}

// The real workspace behind Login-As: the view sits on a page pushed above the tabs, as the
// organisation editor does.
class UsersWorkspaceTest : public WorkspaceFixture {
 protected:
  // Starts the application with a signed-in host administrator, pushes a page holding the view and
  // waits for its list. It gives null when a wait runs out, because gtest's fatal assertions need
  // a void function; callers assert the result themselves.
  OrganisationUsers* signInAndOpen() {
    const Json admin = user("me", "orvane.lumetra", "administrator", "host");
    // The session is stored before start(), and the answer about the signed-in user is prepared as
    // well, so the application restores a session and needs no sign-in form.
    runTask(SessionStore(vault).save("own", 3600));
    server.on("GET", "/api/v1/auth/me", Reply{200, admin});
    server.on(
        "GET", "/api/v1/organisations/northwind/users",
        Reply{200, Json{{"users", Json::array({account("me", "me@orvane.co"), account("u2", "bob@northwind.co")})},
                        {"readOnly", true}}});
    start();
    if (!QTest::qWaitFor([&] { return session().currentUser() != nullptr && !session().restoring(); }, 5000))
      return nullptr;
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // No viewer is passed, so the view does not know which account is its own and offers Login-As
    // there too. That is what lets a test reach the workspace's own refusal.
    auto* users = new OrganisationUsers(session().api(), "northwind", nullptr, false);
    layout->addWidget(users);
    closed = std::make_shared<bool>(false);
    // The returned task is not kept. A QCoro task starts at once and goes on without being
    // awaited, so it sets the flag when the page closes.
    waitClosed(app().navigator().push(page), closed);
    if (!QTest::qWaitFor([&] { return users->users().has_value(); }, 5000)) return nullptr;
    return users;
  }
  // Both parameters are taken by value, so they live in the coroutine's frame for as long as the
  // page is open. References could be left dangling once the caller has returned, and the shared
  // flag stays valid even if the fixture goes first.
  static QCoro::Task<> waitClosed(QCoro::Task<std::optional<Json>> page, std::shared_ptr<bool> done) {
    co_await std::move(page);
    *done = true;
  }
  QWidget* cardIn(OrganisationUsers* users, const char* id) {
    for (QWidget* card : shownChildren(users, "userCard"))
      if (card->property("userId").toString() == id) return card;
    return nullptr;
  }
  std::shared_ptr<bool> closed;
};

TEST_F(UsersWorkspaceTest, OwnAccountIsRefusedWithoutAQuestion) {
  QPointer<OrganisationUsers> users = signInAndOpen();
  ASSERT_TRUE(users);
  auto* button = shownChild<QPushButton>(cardIn(users, "me"), "loginAsButton");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  WAIT_FOR(!users->errorText().isEmpty());
  EXPECT_EQ(users->errorText(), "Could not log in as this user. Check permissions and retry.");
  // The refusal comes before any confirmation: the sentence is there and no dialog has opened. The
  // view is free again and the session is still the administrator's.
  EXPECT_FALSE(openDialog());
  EXPECT_FALSE(users->busy());
  EXPECT_FALSE(session().impersonating());
}

TEST_F(UsersWorkspaceTest, ConfirmedLoginAsClosesThePageAndAFailedOneStays) {
  QPointer<OrganisationUsers> users = signInAndOpen();
  ASSERT_TRUE(users);
  // The first attempt is confirmed and then fails at the server, so the view must still be there
  // with its sentence, and the button has to work for a second attempt.
  server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{500});
  QTest::mouseClick(shownChild<QPushButton>(cardIn(users, "u2"), "loginAsButton"), Qt::LeftButton);
  WAIT_FOR(openDialog());
  QTest::mouseClick(openDialog()->findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
  WAIT_FOR(!users->errorText().isEmpty() && !users->busy());
  EXPECT_EQ(users->errorText(), "Could not log in as this user. Check permissions and retry.");
  EXPECT_FALSE(session().impersonating());

  // Replaces the failing answer with a grant for the chosen user, so the same clicks now succeed.
  server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{200, grant(user("u2"), "imp")});
  QTest::mouseClick(shownChild<QPushButton>(cardIn(users, "u2"), "loginAsButton"), Qt::LeftButton);
  WAIT_FOR(openDialog());
  QTest::mouseClick(openDialog()->findChild<QPushButton*>("confirmAccept"), Qt::LeftButton);
  // Three things have to come together: the session acts as the other user, the pushed page has
  // finished, and the view has been destroyed with it. They need not happen in the same turn of
  // the event loop, so they are waited for as one condition.
  WAIT_FOR(session().impersonating() && *closed && !users);
  EXPECT_EQ(text(*session().currentUser(), "id"), "u2");
}

}  // namespace
}  // namespace orvane::test
