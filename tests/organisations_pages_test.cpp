// The organisations page, the organisation editor and their rules, against the in-process server.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "fixtures/logo_fixtures.h"
#include "logo_colour_tile.h"
#include "main_form_field.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "notifications_composer.h"
#include "organisations_editor_page.h"
#include "organisations_page.h"
#include "organisations_records.h"
#include "organisations_saved_dialog.h"
#include "organisations_users_view.h"
#include "orvane_settings_page.h"
#include "refresh_notify_button.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// Checks that organisation records turn into the expected form values, error messages and save
// payloads, then drives the page and editor widgets with clicks, typed keys and canned HTTP
// replies. The rule tests call plain functions and need neither a window nor the server. The
// screen tests share OrganisationsTest: a test sets the server's replies, puts a page or an editor
// into a navigator, presses buttons, waits for the asynchronous outcome, and then looks at both
// the widgets and the requests the server recorded. A reply has to be set before the action that
// asks for it, and a gate can hold one back so that the state in between can be examined.
const std::string png = solidPng(40, 20, QColor("#1d4e89"));

// The 40 by 20 image is landscape, as the editor's messages ask of a logo, and having one keeps a
// save from stopping at the missing-logo check. Authentication is left out, so a test that depends
// on the sign-in method adds its own.
Json organisation(const char* code, const char* name) {
  return Json{{"name", name}, {"code", code}, {"kind", "client"}, {"logoType", "image/png"}, {"logoData", png}};
}

// A client on single sign-on, its endpoints partly at the top level and partly in `sso`.
Json ssoClient() {
  Json record = organisation("northwind", "Northwind");
  record["authentication"] = "sso";
  record["issuer"] = "https://id.northwind.example";
  record["googleDomain"] = "northwind.example";
  record["hasClientSecret"] = true;
  // There is no userInfoUri here. The editor shows that as an empty field and still saves, because
  // the endpoint is optional.
  record["sso"] = Json{{"issuer", "https://ignored.example"},
                       {"authorizationUri", "https://id.northwind.example/authorize"},
                       {"tokenUri", "https://id.northwind.example/token"},
                       {"jwkSetUri", "https://id.northwind.example/jwks"},
                       {"clientId", "portal"},
                       {"clientSecret", "stored-secret"},
                       {"authenticationMethod", "client_secret_post"}};
  return record;
}

// Gives the editor its fourth tab and sends its saves to the "own" path. It carries no logo, which
// the host may be saved without.
Json hostRecord() {
  return Json{{"name", "Orvane Lumetra"}, {"code", "orvane.lumetra"}, {"kind", "host"}, {"authentication", "sso"}};
}

// ---- Rules -------------------------------------------------------------------------------------

TEST(OrganisationRecords, FieldsAreLookedUpAtTheTopLevelThenInSso) {
  // issuer is in both places and the outer one wins; clientId is null outside and so falls through
  // to inner-id; tokenUri is found only inside. Values that are not strings come back as text:
  // 8443 as "8443" and true as "true".
  const Json record = {{"issuer", "https://top.example"},
                       {"clientId", nullptr},
                       {"port", 8443},
                       {"sso", {{"issuer", "https://inner.example"}, {"clientId", "inner-id"}, {"tokenUri", true}}}};
  struct Case {
    const char* key;
    QString expected;
  };
  // jwkSetUri is in neither place and gives an empty string, so callers need no separate check for
  // a missing key.
  for (const Case& c : {Case{"issuer", "https://top.example"}, Case{"clientId", "inner-id"}, Case{"port", "8443"},
                        Case{"tokenUri", "true"}, Case{"jwkSetUri", ""}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(organisationField(record, c.key), c.expected);
  }
  // An sso value that is not an object counts as having no inner fields.
  EXPECT_EQ(organisationField(Json{{"sso", "not a map"}}, "issuer"), "");
}

TEST(OrganisationRecords, FormFromARecordNeverHoldsTheStoredSecret) {
  // The temporary record lives only until the end of this statement, so the form read below must
  // hold its own values and not point back into the record.
  const OrganisationForm form = organisationForm(std::make_shared<Json>(ssoClient()).get());
  EXPECT_EQ(form.text("issuer"), "https://id.northwind.example");
  EXPECT_EQ(form.text("clientId"), "portal");
  // The record does carry "stored-secret" inside sso; the form leaves it out so that it can
  // neither be shown nor sent back by a save.
  EXPECT_EQ(form.text("clientSecret"), "");
  EXPECT_EQ(form.authenticationMethod, "client_secret_post");
  EXPECT_EQ(form.logoType, "image/png");

  // A null record stands for an organisation being added, and these are the defaults its form
  // starts from.
  const OrganisationForm blank = organisationForm(nullptr);
  EXPECT_EQ(blank.authentication, "sso");
  EXPECT_EQ(blank.authenticationMethod, "client_secret_basic");
  EXPECT_TRUE(blank.logoData.isEmpty());
}

TEST(OrganisationRecords, FieldValidation) {
  // 63 characters is the longest label DNS allows. The last label has 61 to bring the whole name
  // to the limit of 253; one more "b" makes it 62, still a legal label, so that case fails on the
  // total length alone.
  const QString label63 = QString(63, 'a');
  // 63 + 1 + 63 + 1 + 63 + 1 + 61 = 253 characters.
  const QString domain253 = label63 + "." + label63 + "." + label63 + "." + QString(61, 'b');
  const QString domainMessage = "Enter one domain, e.g. example.com (no @ or wildcard)";
  const QString urlMessage = "Use a public HTTPS URL";
  const QString codeMessage = "Enter a valid organisation code";
  struct Case {
    const char* key;
    QString text;
    // Whether a blank passes is the caller's decision: an empty clientSecret gives no error when
    // optional is true and "Required" when it is false.
    bool optional;
    QString error;
  };
  // Values are judged without their outer spaces, so " north-wind.2 " passes and "   " counts as
  // blank. The two long codes pin the length limit: "a" plus 62 "b" is 63 characters and passes,
  // "a" plus 63 is 64 and fails. Upper case is refused in a code but accepted in the scheme and
  // host of a URL.
  const std::vector<Case> cases = {
      {"name", "", false, "Required"},
      {"name", "   ", false, "Required"},
      {"name", " Northwind ", false, ""},
      {"code", "northwind", false, ""},
      {"code", " north-wind.2 ", false, ""},
      {"code", "9lives", false, ""},
      {"code", "a" + QString(62, 'b'), false, ""},
      {"code", "a" + QString(63, 'b'), false, codeMessage},
      {"code", "-north", false, codeMessage},
      {"code", ".north", false, codeMessage},
      {"code", "North", false, codeMessage},
      {"code", "north_wind", false, codeMessage},
      {"code", "north wind", false, codeMessage},
      {"googleDomain", "example.com", false, ""},
      {"googleDomain", domain253, false, ""},
      {"googleDomain", domain253 + "b", false, domainMessage},
      {"googleDomain", "user@example.com", false, domainMessage},
      {"googleDomain", "*.example.com", false, domainMessage},
      {"googleDomain", "example", false, domainMessage},
      {"googleDomain", "-a.example.com", false, domainMessage},
      {"googleDomain", "example.com, example.org", false, domainMessage},
      {"googleDomain", "", false, "Required"},
      {"issuer", "https://id.example", false, ""},
      {"issuer", "HTTPS://ID.EXAMPLE/realms/x", false, ""},
      {"issuer", "http://id.example", false, urlMessage},
      {"tokenUri", "ftp://id.example/token", false, urlMessage},
      {"jwkSetUri", "id.example/jwks", false, urlMessage},
      {"authorizationUri", "https://id example/authorize", false, urlMessage},
      {"userInfoUri", "", true, ""},
      {"userInfoUri", "  ", true, ""},
      {"userInfoUri", "javascript:alert(1)", true, urlMessage},
      {"clientId", "any text at all", false, ""},
      {"clientSecret", "", true, ""},
      {"clientSecret", "", false, "Required"},
  };
  for (const Case& c : cases) {
    // The quotes make blank and space-only values recognisable in a failure message.
    SCOPED_TRACE(std::string(c.key) + " '" + c.text.toStdString() + "'");
    EXPECT_EQ(organisationFieldError(c.key, c.text, c.optional), c.error);
  }
}

TEST(OrganisationRecords, PayloadsByteForByte) {
  OrganisationForm form;
  // Outer spaces are put on several values, the secret among them, to show which ones the payload
  // trims and which it leaves alone.
  form.texts = {{"name", " Northwind "},
                {"code", " northwind "},
                {"issuer", " https://id.example "},
                {"authorizationUri", "https://a"},
                {"tokenUri", "https://t"},
                {"jwkSetUri", "https://j"},
                {"userInfoUri", "  "},
                {"googleDomain", " north.example "},
                {"clientId", " portal "},
                {"clientSecret", " s3cret "}};
  form.logoType = "image/svg+xml";
  form.logoData = "PHN2Zy8+";
  // The dumped text is compared, so the order of the keys is pinned along with their values. Name,
  // code, issuer, domain and client id lose their outer spaces, while the secret keeps them
  // because a space can be part of it. A userInfoUri of two spaces becomes the empty string, and
  // the domain travels twice, at the top level and inside sso.
  EXPECT_EQ(clientOrganisationPayload(form).dump(),
            R"({"name":"Northwind","code":"northwind","authentication":"sso","logoType":"image/svg+xml",)"
            R"("logoData":"PHN2Zy8+","googleDomain":"north.example","sso":{"issuer":"https://id.example",)"
            R"("authorizationUri":"https://a","tokenUri":"https://t","jwkSetUri":"https://j","userInfoUri":"",)"
            R"("googleDomain":"north.example","clientId":"portal","clientSecret":" s3cret ",)"
            R"("authenticationMethod":"client_secret_basic"}})");

  // Only the method changes. The single sign-on texts are still in the form, yet the sso map is
  // left out of the payload.
  form.authentication = "google";
  EXPECT_EQ(clientOrganisationPayload(form).dump(),
            R"({"name":"Northwind","code":"northwind","authentication":"google","logoType":"image/svg+xml",)"
            R"("logoData":"PHN2Zy8+","googleDomain":"north.example"})");

  // Nothing typed at all: every key still travels, as the empty string.
  EXPECT_EQ(clientOrganisationPayload(OrganisationForm{}).dump(),
            R"({"name":"","code":"","authentication":"sso","logoType":"","logoData":"","googleDomain":"",)"
            R"("sso":{"issuer":"","authorizationUri":"","tokenUri":"","jwkSetUri":"","userInfoUri":"",)"
            R"("googleDomain":"","clientId":"","clientSecret":"","authenticationMethod":"client_secret_basic"}})");

  // The form still holds a code, a domain and a method; for the host just the name and the logo
  // are sent.
  EXPECT_EQ(hostOrganisationPayload(form).dump(),
            R"({"name":"Northwind","logoType":"image/svg+xml","logoData":"PHN2Zy8+"})");
}

TEST(OrganisationRecords, LogoTypeFollowsTheFileName) {
  struct Case {
    const char* name;
    const char* type;
  };
  // Only the ending counts, in either case: "logo.svg.png" is a PNG, and "/tmp/svg", which has no
  // dot before the letters, is not taken for an SVG.
  for (const Case& c :
       {Case{"/tmp/logo.svg", "image/svg+xml"}, Case{"/tmp/LOGO.SVG", "image/svg+xml"},
        Case{"/tmp/logo.png", "image/png"}, Case{"/tmp/logo.svg.png", "image/png"}, Case{"/tmp/svg", "image/png"}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logoTypeOf(c.name), c.type);
  }
}

// ---- Screens -----------------------------------------------------------------------------------

class OrganisationsTest : public WorkspaceFixture {
 protected:
  // Also runs when an ASSERT ended the test early, so it takes things as it finds them. The
  // navigator may already be null, as after AnswersForAPageGoneAreDropped, and reset() allows
  // that.
  ~OrganisationsTest() override {
    // Hand over what is still queued (a closed page's result) before the navigator goes.
    QTest::qWait(0);
    // The pages were given api by reference, so they go first, and api is closed once none of them
    // is left to use it.
    navigator.reset();
    api.close();
    // Two more turns of the event loop run what the closing left queued, and then what those
    // handlers queue in turn, while the fixture's members still exist.
    QTest::qWait(0);
    QTest::qWait(0);
  }

  // Sets the replies to both requests the page makes when it loads. Calling it with a page already
  // open changes what the next load shows, which is how the retry test recovers. Entries keep the
  // order given, so a test can check what the page does with the server's order.
  void list(const std::vector<Json>& organisations, const Json& own = hostRecord()) {
    Json array = Json::array();
    for (const Json& o : organisations) array.push_back(o);
    server.on("GET", "/api/v1/organisations", Reply{200, Json{{"organisations", array}}});
    server.on("GET", "/api/v1/organisations/own", Reply{200, own});
  }

  // Replaces the navigator of an earlier call, so a page or editor reference obtained before must
  // not be used afterwards. A test that loops over cases gets a fresh window in each round this
  // way.
  void makeNavigator(QWidget* root) {
    navigator = std::make_unique<Navigator>();
    navigator->setRoot(root);
    navigator->resize(1280, 900);
    navigator->show();
  }

  // Loading goes on after the return, so wait for loaded() or for an error text before reading the
  // list.
  OrganisationsPage& showPage() {
    auto* page = new OrganisationsPage(api, nullptr, services());
    makeNavigator(page);
    return *page;
  }

  // The editor pushed above an empty root, as the page opens it.
  OrganisationEditor& showEditor(const std::optional<Json>& record) {
    // The plain widget is the root, which puts the editor at depth 1 and leaves something to
    // return to when it closes.
    makeNavigator(new QWidget);
    // A null record makes the editor add an organisation. Otherwise it gets its own copy, so the
    // caller's Json can be changed or dropped afterwards.
    auto* editor = new OrganisationEditor(api, record ? std::make_shared<Json>(*record) : nullptr, services());
    navigator->push(editor);
    return *editor;
  }

  QWidget* top() const { return navigator->currentWidget(); }

  // What the pages closed from now on yield.
  std::shared_ptr<std::vector<std::optional<Json>>> results() {
    // The list is shared between the caller and the connected lambda, so it stays valid whichever
    // of the two goes first. Call this once the navigator exists: the connection ends with that
    // navigator, and a later showEditor makes another one that does not report here.
    auto out = std::make_shared<std::vector<std::optional<Json>>>();
    QObject::connect(navigator.get(), &Navigator::pageClosed, navigator.get(),
                     [out](QWidget*, const std::optional<Json>& result) { out->push_back(result); });
    return out;
  }

  // Checks that the button is shown and enabled first, because a click on a disabled button does
  // nothing and the test would only fail later, in a less obvious place. The ASSERTs leave this
  // helper, not the calling test, which carries on after the failure is recorded.
  void press(QWidget* root, const char* name) {
    QAbstractButton* button = shownChild<QAbstractButton>(root, name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Works on fields of tabs that are not shown as well. Setting the text emits textChanged but not
  // textEdited, so tests that expect the editor to react to it depend on the former.
  static void setText(OrganisationEditor& editor, const char* key, const QString& text) {
    QLineEdit* field = editor.editOf(key);
    ASSERT_NE(field, nullptr) << key;
    field->setText(text);
  }

  static void chooseAuthentication(OrganisationEditor& editor, const char* value) {
    auto* choice = editor.findChild<QComboBox*>("authenticationChoice");
    ASSERT_NE(choice, nullptr);
    // findData gives -1 for a value the list does not offer, which would clear the choice instead
    // of reporting an error. Choosing the value already selected emits no change signal.
    choice->setCurrentIndex(choice->findData(value));
  }

  // Gives "key: message" in the order of organisationFormKeys, whichever tab is shown. Keys
  // without a field in this editor are skipped, so an empty result means that no existing field
  // has a message.
  static std::vector<QString> errors(OrganisationEditor& editor) {
    std::vector<QString> out;
    for (const char* key : organisationFormKeys)
      if (FormField* field = editor.fieldOf(key); field && !field->message().isEmpty())
        out.push_back(QString(key) + ": " + field->message());
    return out;
  }

  // The content is only the letter x, so these files are not real images; what the tests vary is
  // the name and the size. The file is closed when the function returns, so its full size is on
  // disk before an editor opens it.
  QString writeFile(const char* name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    return path;
  }

  // The list's entries top to bottom: "empty", "heading" and one code per card.
  static std::vector<QString> listing(OrganisationsPage& page) {
    std::vector<QString> out;
    auto* scroll = shownChild<QScrollArea>(&page, "organisationsList");
    // An empty result means that no list is shown at all, which the load-failure test relies on. A
    // loaded list without clients gives "empty", "heading" and the own code instead.
    if (!scroll) return out;
    QLayout* layout = scroll->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
      QWidget* w = layout->itemAt(i)->widget();
      // Spacers in the layout have no widget, and hidden entries must not count. Visibility is
      // asked relative to the page, so it does not depend on the state of the window around it.
      if (!w || !w->isVisibleTo(&page)) continue;
      if (w->objectName() == "organisationsEmpty")
        out.push_back("empty");
      else if (w->objectName() == "ownHeading")
        out.push_back("heading");
      else if (w->objectName() == "organisationCard")
        out.push_back(w->property("organisationCode").toString());
    }
    return out;
  }

  // Declared before navigator because members are destroyed in reverse order, so it outlives the
  // pages that refer to it. The server belongs to the base class and outlives both.
  Api api{server.baseUrl(), server.apiOptions()};
  std::unique_ptr<Navigator> navigator;
};

TEST_F(OrganisationsTest, ListComposition) {
  struct Case {
    const char* name;
    std::vector<Json> organisations;
    std::vector<QString> expected;
  };
  // demo is moved below the own organisation and does not count as a client, so with demo alone
  // the empty note still shows. The other codes keep the server's order, zeta before alpha, and
  // two records with the same code give two cards.
  const std::vector<Case> cases = {
      {"empty", {}, {"empty", "heading", "orvane.lumetra"}},
      {"only demo", {organisation("demo", "Demo")}, {"empty", "heading", "orvane.lumetra", "demo"}},
      {"several, in the server's order",
       {organisation("zeta", "Zeta"), organisation("demo", "Demo"), organisation("alpha", "Alpha"),
        organisation("demo", "Demo two")},
       {"zeta", "alpha", "heading", "orvane.lumetra", "demo", "demo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    list(c.organisations);
    // Drops the requests of the round before, so that the two counted below belong to this page.
    server.clearRequests();
    auto& page = showPage();
    WAIT_FOR(page.loaded());
    EXPECT_EQ(listing(page), c.expected);
    // The list, then the own record, one after the other.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/v1/organisations");
    EXPECT_EQ(requests[1].path, "/api/v1/organisations/own");
  }
  // A card shows the logo, the name and the code.
  auto cards = shownChildren(navigator->currentWidget(), "organisationCard");
  ASSERT_FALSE(cards.empty());
  // The page of the last case is still open, which is why its first card is Zeta.
  EXPECT_EQ(texts(cards[0], "organisationName"), std::vector<QString>{"Zeta"});
  EXPECT_EQ(texts(cards[0], "organisationCode"), std::vector<QString>{"zeta"});
  EXPECT_EQ(shownChildren<OrganisationLogo>(cards[0], "organisationLogo").size(), 1u);
}

TEST_F(OrganisationsTest, LoadFailureShowsRetryAndKeepsTheTitleRow) {
  // The same text is expected whichever of the two requests fails and however it fails.
  const QString failure = "Could not load organisations. Check your connection and permissions.";
  struct Case {
    const char* name;
    Reply list;
    Reply own;
  };
  // In the last two cases the list itself arrives in good order and is still not shown, because
  // the page needs both answers. A 200 is not enough either: a string in place of the array, or an
  // empty body for the own record, counts as a failure.
  const std::vector<Case> cases = {
      {"list refused", Reply{500}, Reply{200, hostRecord()}},
      {"list malformed", Reply{200, Json{{"organisations", "none"}}}, Reply{200, hostRecord()}},
      {"own refused", Reply{200, Json{{"organisations", Json::array()}}}, Reply{403}},
      {"own empty", Reply{200, Json{{"organisations", Json::array()}}}, Reply::empty()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/api/v1/organisations", c.list);
    server.on("GET", "/api/v1/organisations/own", c.own);
    auto& page = showPage();
    WAIT_FOR(!page.errorText().isEmpty());
    EXPECT_EQ(texts(&page, "organisationsError"), std::vector<QString>{failure});
    EXPECT_TRUE(listing(page).empty());
    EXPECT_NE(shownChild(&page, "addOrganisationButton"), nullptr);
    EXPECT_NE(shownChild(&page, "refreshButton"), nullptr);
  }
  // This is the page of the last case, still showing its error. The good replies have to be in
  // place before the retry is pressed.
  auto& page = *qobject_cast<OrganisationsPage*>(top());
  list({organisation("alpha", "Alpha")});
  press(&page, "organisationsRetry");
  WAIT_FOR(page.loaded());
  EXPECT_EQ(listing(page), (std::vector<QString>{"alpha", "heading", "orvane.lumetra"}));
}

TEST_F(OrganisationsTest, DemoCardExplainsAndNeverOpensTheEditor) {
  list({organisation("demo", "Demo")});
  auto& page = showPage();
  WAIT_FOR(page.loaded());
  auto cards = shownChildren(&page, "organisationCard");
  ASSERT_EQ(cards.size(), 2u);
  // Taken before the click and compared at the end, to show that closing the dialog does not
  // reload the list.
  const std::size_t loads = server.requests("GET", "/api/v1/organisations").size();
  // The own organisation comes first, so demo is the second card although the server listed
  // nothing else.
  QTest::mouseClick(cards[1], Qt::LeftButton);
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog("demoOrganisationDialog"));
  EXPECT_EQ(texts(dialog, "demoTitle"), std::vector<QString>{"Demo Organisation"});
  EXPECT_EQ(texts(dialog, "demoText"),
            std::vector<QString>{"Read-only synthetic workspace. Sign in with organisation code demo to preview it."});
  EXPECT_EQ(navigator->depth(), 0);
  press(dialog, "demoClose");
  WAIT_FOR(!openDialog("demoOrganisationDialog"));
  // An editor opening or a reload would only show after a moment, so the checks that neither
  // happened wait for it first.
  QTest::qWait(50);
  EXPECT_EQ(navigator->depth(), 0);
  EXPECT_EQ(server.requests("GET", "/api/v1/organisations").size(), loads);
}

TEST_F(OrganisationsTest, OpeningAnOrganisationOrAddingOneReloadsAfterwards) {
  // The list requests are counted through this test: one for the first load, two after the editor
  // is closed, three after adding is abandoned.
  list({ssoClient()});
  auto& page = showPage();
  WAIT_FOR(page.loaded());
  QTest::mouseClick(shownChildren(&page, "organisationCard").at(0), Qt::LeftButton);
  WAIT_FOR(navigator->depth() == 1);
  auto* editor = qobject_cast<OrganisationEditor*>(top());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(texts(editor, "pageTitle"), std::vector<QString>{"Edit organisation"});
  auto* notify = shownChild<NotifyButton>(editor, "notifyButton");
  ASSERT_NE(notify, nullptr);
  EXPECT_EQ(notify->targetType(), "organisation");
  EXPECT_EQ(notify->targetId(), "northwind");
  EXPECT_EQ(notify->targetName(), "Northwind");
  // The services the editor was handed open the composer.
  QTest::mouseClick(notify, Qt::LeftButton);
  NotificationComposer* composer = nullptr;
  // The composer is created by the click, so the wait looks for it anew on each try until it is
  // there and visible.
  WAIT_FOR((composer = notify->findChild<NotificationComposer*>()) && composer->isVisible());
  EXPECT_EQ(composer->targetId(), "northwind");
  composer->reject();
  // Connected just before the press so that this one close is collected.
  const auto closed = results();
  press(editor, "closeEditor");
  WAIT_FOR(navigator->depth() == 0 && server.requests("GET", "/api/v1/organisations").size() == 2);
  // Nothing was saved, so the editor yields false; the page has reloaded all the same, as the wait
  // above shows.
  EXPECT_EQ(*closed, std::vector<std::optional<Json>>{Json(false)});

  // Adding: no record, so no Notify button; the back button closes and the page reloads.
  press(&page, "addOrganisationButton");
  WAIT_FOR(navigator->depth() == 1);
  EXPECT_EQ(texts(top(), "pageTitle"), std::vector<QString>{"Add organisation"});
  EXPECT_EQ(shownChild(top(), "notifyButton"), nullptr);
  press(top(), "backButton");
  WAIT_FOR(navigator->depth() == 0 && server.requests("GET", "/api/v1/organisations").size() == 3);
}

TEST_F(OrganisationsTest, EditorFillsTheFormFromTheRecord) {
  auto& editor = showEditor(ssoClient());
  auto* tabs = editor.findChild<QTabBar*>("editorTabs");
  // A client has three tabs; the fourth, with the settings, is there for the host.
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(2), "Users");
  EXPECT_EQ(editor.editOf("name")->text(), "Northwind");
  // This is the top-level issuer; the one inside sso is ignored, while tokenUri below exists only
  // inside sso.
  EXPECT_EQ(editor.editOf("issuer")->text(), "https://id.northwind.example");
  EXPECT_EQ(editor.editOf("tokenUri")->text(), "https://id.northwind.example/token");
  EXPECT_EQ(editor.editOf("userInfoUri")->text(), "");
  EXPECT_EQ(editor.editOf("clientSecret")->text(), "");
  EXPECT_EQ(editor.editOf("clientSecret")->echoMode(), QLineEdit::Password);
  // The code of a saved organisation is part of the path its saves go to, so it cannot be edited
  // any more.
  EXPECT_FALSE(editor.editOf("code")->isEnabled());
  EXPECT_TRUE(editor.editOf("name")->isEnabled());
  EXPECT_EQ(editor.findChild<QComboBox*>("methodChoice")->currentData().toString(), "client_secret_post");
  EXPECT_EQ(shownChildren<OrganisationLogo>(&editor, "logoPreview").size(), 1u);
  EXPECT_EQ(shownChild<QPushButton>(&editor, "logoButton")->text(), "Replace logo");

  // Details and Authentication carry the Save button; the Users tab holds the users view.
  EXPECT_NE(shownChild(&editor, "saveOrganisation"), nullptr);
  tabs->setCurrentIndex(OrganisationEditor::authentication);
  // The field looks empty although a secret is stored, so its label has to say what leaving it
  // blank means.
  EXPECT_EQ(editor.editOf("clientSecret")->accessibleName(), "Client secret (leave blank to keep existing)");
  EXPECT_NE(shownChild(&editor, "saveOrganisation"), nullptr);
  tabs->setCurrentIndex(OrganisationEditor::users);
  EXPECT_EQ(shownChild(&editor, "saveOrganisation"), nullptr);
  EXPECT_NE(shownChild(&editor, "closeEditor"), nullptr);
  EXPECT_NE(shownChild<OrganisationUsers>(&editor, "organisationUsers"), nullptr);
}

TEST_F(OrganisationsTest, ValidationShowsMessagesUnderTheFieldsAndSendsNothing) {
  auto& editor = showEditor(std::nullopt);
  editor.selectTab(OrganisationEditor::users);
  EXPECT_EQ(texts(&editor, "usersPending"),
            std::vector<QString>{"Save the organisation details and authentication first, users will appear here "
                                 "after first sign-in."});
  // With nothing saved yet there is no organisation to load users for, so the tab holds the hint
  // and no users view is made.
  EXPECT_EQ(editor.usersView(), nullptr);
  editor.selectTab(OrganisationEditor::details);
  EXPECT_EQ(shownChild<QPushButton>(&editor, "logoButton")->text(), "Choose logo");
  // Details are valid; the Authentication tab is not: it is shown, with its messages.
  setText(editor, "name", "Northwind");
  setText(editor, "code", "northwind");
  setText(editor, "issuer", "http://id.example");
  press(&editor, "saveOrganisation");
  EXPECT_EQ(editor.selectedTab(), OrganisationEditor::authentication);
  // userInfoUri and googleDomain are blank too but not listed, since single sign-on does not
  // require them. The secret is required because a new organisation has none stored that a blank
  // could keep.
  EXPECT_EQ(errors(editor),
            (std::vector<QString>{"issuer: Use a public HTTPS URL", "authorizationUri: Required", "tokenUri: Required",
                                  "jwkSetUri: Required", "clientId: Required", "clientSecret: Required"}));
  EXPECT_EQ(texts(&editor, "error_issuer"), std::vector<QString>{"Use a public HTTPS URL"});
  // Editing a field takes its message away until the next save.
  setText(editor, "issuer", "https://id.example/realm");
  EXPECT_TRUE(texts(&editor, "error_issuer").empty());
  EXPECT_EQ(texts(&editor, "error_tokenUri"), std::vector<QString>{"Required"});

  // With Google only the domain counts; the single sign-on values stay as typed.
  chooseAuthentication(editor, "google");
  // The issuer and the other single sign-on messages must be gone after this save, although four
  // endpoints and credentials are still blank.
  setText(editor, "googleDomain", "*.example.com");
  press(&editor, "saveOrganisation");
  EXPECT_EQ(errors(editor),
            std::vector<QString>{"googleDomain: Enter one domain, e.g. example.com (no @ or wildcard)"});
  setText(editor, "googleDomain", "example.com");
  press(&editor, "saveOrganisation");
  EXPECT_TRUE(errors(editor).empty());
  // The missing logo is reported once no field has an error left. It belongs to no field, so it
  // appears as the editor's own message.
  EXPECT_EQ(editor.errorText(), "Select a landscape SVG or PNG logo.");
  EXPECT_EQ(texts(&editor, "editorError"), std::vector<QString>{"Select a landscape SVG or PNG logo."});
  chooseAuthentication(editor, "sso");
  EXPECT_EQ(editor.editOf("issuer")->text(), "https://id.example/realm");
  // Gives a request sent by mistake the time to reach the server before the check that there is
  // none.
  QTest::qWait(20);
  EXPECT_TRUE(server.requests("POST", "/api/v1/organisations").empty());
}

TEST_F(OrganisationsTest, CreatingThenSavingAgainUpdatesTheCreatedOrganisation) {
  const QString instructions = "Redirect URI: https://portal.example/sso/northwind\nScopes: openid email";
  auto gate = server.gate();
  // The handler holds its answer until the gate opens, which keeps the editor in the middle of
  // saving for as long as the checks need.
  server.on("POST", "/api/v1/organisations", [gate, instructions](const Request&) {
    gate->wait();
    return Reply{200, Json{{"instructions", instructions.toStdString()}}};
  });
  server.on("POST", "/api/v1/organisations/northwind", Reply{200, Json{{"instructions", "Again"}}});
  pickedFile = writeFile("logo.svg", 300);
  auto& editor = showEditor(std::nullopt);
  setText(editor, "name", "  Northwind  ");
  setText(editor, "code", " northwind ");
  press(&editor, "logoButton");
  // The file is read after the click has returned. Saving before the data is there would stop at
  // the missing-logo check.
  WAIT_FOR(!editor.form().logoData.isEmpty());
  setText(editor, "issuer", "https://id.example ");
  setText(editor, "authorizationUri", "https://id.example/authorize");
  setText(editor, "tokenUri", "https://id.example/token");
  setText(editor, "jwkSetUri", "https://id.example/jwks");
  setText(editor, "clientId", "portal");
  setText(editor, "clientSecret", " pa ss ");
  press(&editor, "saveOrganisation");

  // While saving: relabelled and disabled, tabs and fields inactive, the users view locked.
  WAIT_FOR(server.requests("POST", "/api/v1/organisations").size() == 1);
  auto* save = shownChild<QPushButton>(&editor, "saveOrganisation");
  EXPECT_EQ(save->text(), "Saving…");
  EXPECT_FALSE(save->isEnabled());
  EXPECT_FALSE(shownChild<QPushButton>(&editor, "closeEditor")->isEnabled());
  EXPECT_FALSE(editor.findChild<QTabBar*>("editorTabs")->isEnabled());
  EXPECT_FALSE(editor.editOf("name")->isEnabled());
  EXPECT_FALSE(shownChild<QPushButton>(&editor, "logoButton")->isEnabled());
  EXPECT_TRUE(shownChild(&editor, "backButton")->isEnabled());
  const Json sent = server.requests("POST", "/api/v1/organisations")[0].json();
  // The 300 bytes of the file become 400 Base64 characters. The outer spaces typed into the name,
  // the code and the issuer are gone, and those of the secret are kept. The texts are compared, so
  // the key order matters here too.
  EXPECT_EQ(sent.dump(), Json({{"name", "Northwind"},
                               {"code", "northwind"},
                               {"authentication", "sso"},
                               {"logoType", "image/svg+xml"},
                               {"logoData", QByteArray(300, 'x').toBase64().toStdString()},
                               {"googleDomain", ""},
                               {"sso",
                                {{"issuer", "https://id.example"},
                                 {"authorizationUri", "https://id.example/authorize"},
                                 {"tokenUri", "https://id.example/token"},
                                 {"jwkSetUri", "https://id.example/jwks"},
                                 {"userInfoUri", ""},
                                 {"googleDomain", ""},
                                 {"clientId", "portal"},
                                 {"clientSecret", " pa ss "},
                                 {"authenticationMethod", "client_secret_basic"}}}})
                             .dump());
  // From here on the server can answer; the checks on the disabled widgets had to come before.
  gate->open();

  // The instructions, to copy; the dialog stays open until Done, and saving lasts as long.
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog("organisationSavedDialog"));
  EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("instructionsText")->toPlainText(), instructions);
  // Copying must not close the dialog, so that the instructions can still be read afterwards.
  press(dialog, "copyInstructions");
  EXPECT_EQ(copied, std::vector<QString>{instructions});
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(editor.saving());
  press(dialog, "instructionsDone");
  WAIT_FOR(!editor.saving());

  EXPECT_EQ(texts(&editor, "pageTitle"), std::vector<QString>{"Edit organisation"});
  // The reply holds just the instructions, so the code is the typed one without its spaces. From
  // now on the editor uses it for the path of its saves.
  EXPECT_EQ(editor.code(), std::optional<QString>("northwind"));
  EXPECT_FALSE(editor.editOf("code")->isEnabled());
  // The secret is stored by now, so the field goes back to blank, which the next save takes as
  // keeping it.
  EXPECT_EQ(editor.editOf("clientSecret")->text(), "");
  // The editor moves to the users by itself, and the tab bar has to follow. The view exists now
  // that there is a saved organisation.
  EXPECT_EQ(editor.selectedTab(), OrganisationEditor::users);
  EXPECT_EQ(editor.findChild<QTabBar*>("editorTabs")->currentIndex(), OrganisationEditor::users);
  ASSERT_NE(editor.usersView(), nullptr);
  EXPECT_FALSE(editor.usersLocked());

  // The second save goes to the new code; the secret saved a moment ago is kept by a blank one.
  editor.findChild<QTabBar*>("editorTabs")->setCurrentIndex(OrganisationEditor::details);
  press(&editor, "saveOrganisation");
  WAIT_FOR(dialog = openDialog("organisationSavedDialog"));
  const Json again = server.requests("POST", "/api/v1/organisations/northwind").at(0).json();
  EXPECT_EQ(again["sso"]["clientSecret"], "");
  EXPECT_EQ(again["code"], "northwind");
  press(dialog, "instructionsDone");
  WAIT_FOR(!editor.saving());
  // Paths are matched whole, so the second save, which went to the path with the code, is not
  // counted here.
  EXPECT_EQ(server.requests("POST", "/api/v1/organisations").size(), 1u);

  // Closing now yields that something changed.
  const auto closed = results();
  // The form equals what was saved, so the editor closes within the click and without a question,
  // and the result can be read right away.
  press(&editor, "backButton");
  EXPECT_EQ(*closed, std::vector<std::optional<Json>>{Json(true)});
}

TEST_F(OrganisationsTest, GoogleSignInSendsNoSsoMapAndABlankKeptSecretIsValid) {
  server.on("POST", "/api/v1/organisations/northwind", Reply{200, Json{{"instructions", "x"}}});
  auto& editor = showEditor(ssoClient());
  // The stored secret is kept by leaving the field blank.
  press(&editor, "saveOrganisation");
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog("organisationSavedDialog"));
  // An empty string is sent, not the stored value: the form never had it. The blank passes
  // validation because the record says that a secret exists.
  EXPECT_EQ(server.requests("POST", "/api/v1/organisations/northwind").at(0).json()["sso"]["clientSecret"], "");
  press(dialog, "instructionsDone");
  WAIT_FOR(!editor.saving());

  editor.selectTab(OrganisationEditor::authentication);
  chooseAuthentication(editor, "google");
  setText(editor, "googleDomain", " northwind.example ");
  press(&editor, "saveOrganisation");
  WAIT_FOR(dialog = openDialog("organisationSavedDialog"));
  // Requests add up over the test, so index 0 is the first save and index 1 the one with Google.
  const Json sent = server.requests("POST", "/api/v1/organisations/northwind").at(1).json();
  EXPECT_EQ(sent.dump(), Json({{"name", "Northwind"},
                               {"code", "northwind"},
                               {"authentication", "google"},
                               {"logoType", "image/png"},
                               {"logoData", png},
                               {"googleDomain", "northwind.example"}})
                             .dump());
  press(dialog, "instructionsDone");
}

TEST_F(OrganisationsTest, SaveFailuresKeepEverythingTyped) {
  struct Case {
    const char* name;
    Reply reply;
    QString message;
  };
  // 409 and 403 have messages of their own, 422 stands for a refusal with another status, and the
  // reset connection gives no status at all.
  const std::vector<Case> cases = {
      {"conflict", Reply{409}, "That organisation code is already in use."},
      {"forbidden", Reply{403}, "Only Orvane host administrators can manage organisations."},
      {"refused", Reply{422},
       "Could not save. Check required fields, public HTTPS SSO endpoints and a valid "
       "landscape SVG/PNG (up to 2 MB)."},
      {"no answer", Reply::reset(), "Could not save organisation. Check your connection and retry."},
  };
  // One editor goes through all the cases, so a typed value lost in one of them would be missed in
  // the next as well.
  auto& editor = showEditor(ssoClient());
  setText(editor, "name", "Northwind Renamed");
  setText(editor, "clientSecret", "new secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("POST", "/api/v1/organisations/northwind", c.reply);
    press(&editor, "saveOrganisation");
    // This counts on the click having already switched saving on; otherwise the wait would end
    // before the answer came.
    WAIT_FOR(!editor.saving());
    EXPECT_EQ(texts(&editor, "editorError"), std::vector<QString>{c.message});
    EXPECT_EQ(editor.editOf("name")->text(), "Northwind Renamed");
    EXPECT_EQ(editor.editOf("clientSecret")->text(), "new secret");
    EXPECT_EQ(shownChild<QPushButton>(&editor, "saveOrganisation")->text(), "Save organisation");
    // A failed save is not a change, so closing the editor would not report one to the page.
    EXPECT_FALSE(editor.changed());
    EXPECT_EQ(openDialog("organisationSavedDialog"), nullptr);
  }
}

TEST_F(OrganisationsTest, ChoosingALogo) {
  auto& editor = showEditor(ssoClient());
  const QString before = editor.form().logoData;
  struct Case {
    const char* name;
    std::optional<QString> file;
    QString error;
    QString type;  // empty: the logo is unchanged
  };
  // The order matters. The limit is 2000000 bytes: that size passes and one byte more does not.
  // Cancelling leaves the earlier message standing, so its expected text is that of the case
  // before it; the unreadable file then replaces the message, and a good file clears it.
  const std::vector<Case> cases = {
      {"too large by one byte", writeFile("big.png", 2000001), "Logo must be no larger than 2 MB.", ""},
      {"cancelled", std::nullopt, "Logo must be no larger than 2 MB.", ""},
      {"unreadable", dir.filePath("missing.png"), "Could not read logo. Please select a landscape SVG or PNG.", ""},
      {"exactly the limit", writeFile("limit.PNG", 2000000), "", "image/png"},
      {"an SVG by its name", writeFile("mark.Svg", 10), "", "image/svg+xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied before each pick, so "unchanged" means compared with the state just before it, not
    // with the record.
    const OrganisationForm previous = editor.form();
    pickedFile = c.file;
    picks.clear();
    press(&editor, "logoButton");
    // The first half shows that the file dialog was asked for once, the second that the editor has
    // finished with the result and offers the button again.
    WAIT_FOR(picks.size() == 1 && shownChild<QPushButton>(&editor, "logoButton")->isEnabled());
    EXPECT_EQ(picks[0].filterLabel, "Landscape SVG or PNG");
    EXPECT_EQ(picks[0].extensions, (QStringList{"svg", "png"}));
    EXPECT_EQ(editor.errorText(), c.error);
    if (c.type.isEmpty()) {
      EXPECT_EQ(editor.form().logoData, previous.logoData);
      EXPECT_EQ(editor.form().logoType, previous.logoType);
    } else {
      EXPECT_EQ(editor.form().logoType, c.type);
      // The file is read again and encoded here, so the whole content is compared and not just its
      // length.
      QFile file(*c.file);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(editor.form().logoData, QString::fromLatin1(file.readAll().toBase64()));
    }
  }
  EXPECT_NE(editor.form().logoData, before);
}

TEST_F(OrganisationsTest, HostOrganisationSavesWithoutALogoAndShowsTheNotice) {
  // The host's save succeeds with an empty answer. There are no instructions to show, which is why
  // a short notice takes the place of the dialog.
  server.on("POST", "/api/v1/organisations/own", Reply::empty());
  auto& editor = showEditor(hostRecord());
  auto* tabs = editor.findChild<QTabBar*>("editorTabs");
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(3), "Orvane Settings");
  EXPECT_NE(shownChild(&editor, "notifyButton"), nullptr);
  tabs->setCurrentIndex(OrganisationEditor::authentication);
  EXPECT_EQ(shownChildren(&editor, "hostAuthenticationNote").size(), 1u);
  // The host's sign-in method is only described, so the choice does not exist at all, not even
  // hidden.
  EXPECT_EQ(editor.findChild<QComboBox*>("authenticationChoice"), nullptr);
  tabs->setCurrentIndex(OrganisationEditor::settings);
  EXPECT_NE(shownChild<OrvaneSettings>(&editor, "orvaneSettings"), nullptr);
  EXPECT_EQ(shownChild(&editor, "saveOrganisation"), nullptr);

  tabs->setCurrentIndex(OrganisationEditor::details);
  setText(editor, "name", " Orvane ");
  press(&editor, "saveOrganisation");
  // changed() is waited for as well, because a save that failed would also end saving.
  WAIT_FOR(!editor.saving() && editor.changed());
  // The logo keys travel as empty strings, and their absence from the record does not stop the
  // save as it would for a client.
  EXPECT_EQ(server.requests("POST", "/api/v1/organisations/own").at(0).body,
            R"({"name":"Orvane","logoType":"","logoData":""})");
  // Looked up under the navigator, not the editor, because the notice belongs to the window around
  // the page.
  auto* notice = navigator->findChild<QLabel*>("transientNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->text(), "Organisation saved");
  EXPECT_EQ(openDialog("organisationSavedDialog"), nullptr);
  EXPECT_EQ(editor.selectedTab(), OrganisationEditor::details);
}

TEST_F(OrganisationsTest, UsersTabLocksWhileTheMethodDiffersFromTheSavedOne) {
  server.on("POST", "/api/v1/organisations/northwind", Reply{200, Json{{"instructions", "x"}}});
  auto& editor = showEditor(ssoClient());
  // A QPointer turns null when its object is deleted, which is how the test sees that the view is
  // replaced and not just updated.
  QPointer<OrganisationUsers> first = editor.usersView();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(editor.usersLocked());

  chooseAuthentication(editor, "google");
  EXPECT_TRUE(first.isNull());  // made afresh, so it loads again
  QPointer<OrganisationUsers> locked = editor.usersView();
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(editor.usersLocked());
  EXPECT_TRUE(locked->locked());
  chooseAuthentication(editor, "sso");
  // Going back to the saved method unlocks the users by making another view, not by changing the
  // locked one.
  EXPECT_TRUE(locked.isNull());
  EXPECT_FALSE(editor.usersLocked());

  // Saved as Google, Google is what the users are tied to.
  editor.selectTab(OrganisationEditor::authentication);
  chooseAuthentication(editor, "google");
  setText(editor, "googleDomain", "northwind.example");
  press(&editor, "saveOrganisation");
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog("organisationSavedDialog"));
  // The saved method takes over only when the dialog is done with, so the lock is still on while
  // the instructions are open.
  EXPECT_TRUE(editor.usersLocked());
  press(dialog, "instructionsDone");
  WAIT_FOR(!editor.saving());
  EXPECT_FALSE(editor.usersLocked());
  chooseAuthentication(editor, "sso");
  // What was right before the save now differs from the saved method, so choosing single sign-on
  // again locks the users.
  EXPECT_TRUE(editor.usersLocked());
}

// Opening, clicking a tab and pressing Space all stay on the form: the focus never falls through to
// "Close", which would leave the editor.
TEST_F(OrganisationsTest, FocusStartsOnTheFirstFieldAndStaysInTheClickedTab) {
  auto& editor = showEditor(std::nullopt);
  // Qt reports a focus widget only for the active window, so the window is activated before the
  // focus is looked at.
  navigator->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
  WAIT_FOR(QApplication::focusWidget() == editor.editOf("name"));
  // The server takes names of up to 200 characters: the field refuses more as it is typed.
  QTest::keyClicks(editor.editOf("name"), QString(201, QLatin1Char('n')));
  // One character more than the limit is typed, and the last one is refused.
  EXPECT_EQ(editor.editOf("name")->text().size(), 200);

  auto* tabs = editor.findChild<QTabBar*>("editorTabs");
  // The tabs are clicked in an order that ends on the details, so the check after the loop can
  // expect the focus back on the first field.
  for (int tab : {OrganisationEditor::authentication, OrganisationEditor::users, OrganisationEditor::details}) {
    SCOPED_TRACE(tab);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    ASSERT_EQ(editor.selectedTab(), tab);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(focused->objectName(), "closeEditor");
    // Space presses a focused button, so if the focus had landed on one that closes the editor,
    // the next check would notice.
    QTest::keyClick(focused, Qt::Key_Space);
    EXPECT_EQ(top(), &editor);
  }
  EXPECT_EQ(QApplication::focusWidget(), editor.editOf("name"));
}

// Nothing typed goes without asking: every way of closing the editor asks "Discard changes?" once
// the form differs, "Keep editing" (the default, Enter) keeps it all; Escape first closes an open
// drop-down; an untouched form closes at once.
TEST_F(OrganisationsTest, ClosingWithChangesAsksBeforeAnythingTypedIsLost) {
  auto& editor = showEditor(ssoClient());
  auto closed = results();
  navigator->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
  // Typed with key clicks as a user would, which makes the form differ from the record by "
  // Traders".
  QTest::keyClicks(editor.editOf("name"), " Traders");
  ASSERT_EQ(editor.editOf("name")->text(), "Northwind Traders");

  struct Way {
    const char* name;
    std::function<void()> close;
  };
  const std::vector<Way> ways = {
      {"Alt+Left", [&] { QTest::keyClick(&editor, Qt::Key_Left, Qt::AltModifier); }},
      {"Escape", [&] { QTest::keyClick(editor.editOf("name"), Qt::Key_Escape); }},
      {"back", [&] { press(&editor, "backButton"); }},
      {"Close", [&] { press(&editor, "closeEditor"); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // A way of closing only asks at first: the editor stays until the question is answered, so the
    // dialog has to be waited for.
    way.close();
    QDialog* dialog = nullptr;
    WAIT_FOR(dialog = openDialog());
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), "Discard changes?");
    EXPECT_EQ(dialog->findChild<QPushButton*>("confirmAccept")->text(), "Discard");
    auto* keep = dialog->findChild<QPushButton*>("confirmCancel");
    EXPECT_EQ(keep->text(), "Keep editing");
    EXPECT_TRUE(keep->isDefault());
    // Return goes to the default button, so a hasty Enter keeps the editor open.
    QTest::keyClick(dialog, Qt::Key_Return);
    // The dialog being gone is not enough. The navigator must also have finished with the answer,
    // or the next way of closing could meet a question still under way.
    WAIT_FOR(!openDialog() && !navigator->asking());
    EXPECT_EQ(top(), &editor);
    EXPECT_EQ(editor.editOf("name")->text(), "Northwind Traders");
    // The offscreen platform does not hand the activation back to the window by itself.
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
  }

  // Escape in an open drop-down closes the drop-down, not the editor.
  editor.selectTab(OrganisationEditor::authentication);
  auto* choice = editor.findChild<QComboBox*>("authenticationChoice");
  choice->setFocus();
  QTest::keyClick(choice, Qt::Key_Space);
  WAIT_FOR(QApplication::activePopupWidget());
  // Sent to the popup, since that is the widget that receives keys while the drop-down is open.
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  WAIT_FOR(!QApplication::activePopupWidget() && !choice->view()->isVisible());
  // A question asked by mistake would appear a moment later, so it gets the time to do so.
  QTest::qWait(20);
  EXPECT_FALSE(openDialog());
  EXPECT_EQ(top(), &editor);

  navigator->activateWindow();
  WAIT_FOR(navigator->isActiveWindow());
  choice->setFocus();
  // The same key with the drop-down closed reaches the editor and does ask.
  QTest::keyClick(choice, Qt::Key_Escape);
  WAIT_FOR(openDialog());
  press(openDialog(), "confirmAccept");
  WAIT_FOR(top() != &editor);
  // Just one result although closing was asked for five times: the four answered with "Keep
  // editing" yield nothing. The value is false because what was discarded had not been saved.
  ASSERT_EQ(closed->size(), 1u);
  EXPECT_EQ(closed->at(0), std::optional<Json>(false));

  // Untouched, it closes without a question.
  auto& again = showEditor(ssoClient());
  // This editor sits in a new navigator, so its closing is not collected in the list above.
  press(&again, "backButton");
  WAIT_FOR(top() != &again);
  EXPECT_FALSE(openDialog());
}

// An organisation whose users sign in with a password (as the server seeds northwind) shows its
// method as such and saves without asking for what it does not use.
TEST_F(OrganisationsTest, PasswordOrganisationShowsItsMethodAndSaves) {
  Json record = organisation("northwind", "Northwind");
  record["authentication"] = "password";
  record["googleDomain"] = "";
  // The issuer is blank and the other endpoints are missing. Under single sign-on this would give
  // "Required" messages, so a save that goes through shows that the password method skips those
  // fields.
  record["sso"] = Json{{"issuer", ""}, {"googleDomain", ""}, {"authenticationMethod", "client_secret_basic"}};
  server.on("POST", "/api/v1/organisations/northwind", Reply{200, Json{{"instructions", "x"}}});
  auto& editor = showEditor(record);
  editor.selectTab(OrganisationEditor::authentication);
  auto* choice = shownChild<QComboBox>(&editor, "authenticationChoice");
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->currentText(), "Email and password");
  // Neither group of fields is shown, because a password organisation has nothing to fill in for
  // either method.
  EXPECT_EQ(shownChild(&editor, "ssoFields"), nullptr);
  EXPECT_EQ(shownChild(&editor, "googleFields"), nullptr);

  editor.selectTab(OrganisationEditor::details);
  setText(editor, "name", "Northwind Traders");
  press(&editor, "saveOrganisation");
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog("organisationSavedDialog"));
  EXPECT_TRUE(errors(editor).empty());
  const Json sent = Json::parse(server.requests("POST", "/api/v1/organisations/northwind").at(0).body);
  EXPECT_EQ(sent["name"], "Northwind Traders");
  EXPECT_EQ(sent["authentication"], "password");
  // As with Google, the sso map is left out, although the record came with one.
  EXPECT_FALSE(sent.contains("sso"));
  press(dialog, "instructionsDone");
  WAIT_FOR(!editor.saving());
  EXPECT_FALSE(editor.usersLocked());
}

// The host's staff sign in as its record says; the seeded host uses passwords, not SSO.
TEST_F(OrganisationsTest, HostAuthenticationNoteSaysHowStaffSignIn) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"password", "Orvane staff sign in with their email address and password."},
      {"sso", "Orvane staff use SSO."},
  };
  for (const auto& [method, opening] : cases) {
    SCOPED_TRACE(method);
    Json record = hostRecord();
    record["authentication"] = method;
    auto& editor = showEditor(record);
    editor.selectTab(OrganisationEditor::authentication);
    auto* note = shownChild<QLabel>(&editor, "hostAuthenticationNote");
    ASSERT_NE(note, nullptr);
    // Only the opening depends on the method here, so the rest of the note may change without
    // breaking this test.
    EXPECT_TRUE(note->text().startsWith(opening)) << note->text().toStdString();
  }
}

// The administrator's own card in the editor offers nothing the server refuses them.
TEST_F(OrganisationsTest, UsersViewKnowsTheSignedInAdministrator) {
  // The answer permits managing roles and is not read-only, so it gives no general reason for the
  // buttons to be missing from the card.
  server.on(
      "GET", "/api/v1/organisations/orvane.lumetra/users",
      Reply{200,
            Json{{"users",
                  Json::array({Json{
                      {"id", "me"}, {"email", "me@orvane.example"}, {"role", "administrator"}, {"enabled", true}}})},
                 {"readOnly", false},
                 {"canManageRoles", true}}});
  // With a handler set, signing in as another user is possible in principle, so the missing button
  // below comes from the card being the administrator's own. The body does nothing, but co_return
  // is what makes it a coroutine with a task to return.
  api.loginAs = [](QString, QString, QString) -> QCoro::Task<> { co_return; };
  makeNavigator(new QWidget);
  // The fourth argument is the signed-in user. Its id "me" equals that of the single user in the
  // answer, and this is how the card is recognised as their own. showEditor does not pass it, so
  // the editor is built here.
  auto* editor = new OrganisationEditor(api, std::make_shared<Json>(hostRecord()), services(),
                                        std::make_shared<Json>(Json{{"id", "me"}}));
  navigator->push(editor);
  editor->selectTab(OrganisationEditor::users);
  // First the view has to exist and then its users have to arrive, so both are waited for in that
  // order.
  WAIT_FOR(editor->usersView() && editor->usersView()->users().has_value());
  QWidget* card = shownChild(editor->usersView(), "userCard");
  ASSERT_NE(card, nullptr);
  // Editing stays possible, which shows that the card is not simply without buttons.
  EXPECT_NE(shownChild(card, "editUserButton"), nullptr);
  for (const char* name : {"loginAsButton", "changeRoleButton", "deleteUserButton"})
    EXPECT_EQ(shownChild(card, name), nullptr) << name;
}

TEST_F(OrganisationsTest, AnswersForAPageGoneAreDropped) {
  auto gate = server.gate();
  server.on("GET", "/api/v1/organisations", Reply{200, Json{{"organisations", Json::array()}}});
  server.on("GET", "/api/v1/organisations/own", [gate](const Request&) {
    gate->wait();
    return Reply{200, hostRecord()};
  });
  showPage();
  // The page asks for the own record after the list has been answered, so two requests mean that
  // the second one is now held by the gate.
  ASSERT_TRUE(server.waitForRequests(2));
  // The page goes while its request is still open; the answer released next has no page to go to.
  navigator.reset();
  gate->open();
  // There is nothing to compare at the end. The test passes if the late answer is handled in this
  // time without touching the page that is gone.
  QTest::qWait(100);
}

TEST_F(OrganisationsTest, AnswersForAClosedEditorAreDropped) {
  auto gate = server.gate();
  server.on("POST", "/api/v1/organisations/northwind", [gate](const Request&) {
    gate->wait();
    return Reply{409};
  });
  auto& editor = showEditor(ssoClient());
  // Watches for the deletion, since the reference must not be used once the editor has closed.
  QPointer<OrganisationEditor> guard(&editor);
  press(&editor, "saveOrganisation");
  WAIT_FOR(server.requests("POST", "/api/v1/organisations/northwind").size() == 1);
  // The back button works while saving, and the form equals the record, so the editor closes
  // without a question.
  press(&editor, "backButton");
  WAIT_FOR(guard.isNull());
  gate->open();
  QTest::qWait(100);
  // The late 409 must leave no trace: no dialog opens and the navigator stays at its root.
  EXPECT_EQ(openDialog("organisationSavedDialog"), nullptr);
  EXPECT_EQ(navigator->depth(), 0);
}

}  // namespace
}  // namespace orvane::test
