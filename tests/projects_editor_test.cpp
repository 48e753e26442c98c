// The project editor, its client chooser and the staff access page against the in-process
// server, and the editor's pure rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "fixtures/logo_fixtures.h"
#include "logo_colour_tile.h"
#include "main_navigator.h"
#include "projects_access_page.h"
#include "projects_client_dialog.h"
#include "projects_editor_page.h"
#include "projects_list_page.h"
#include "projects_project_page.h"
#include "projects_records.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// The expected string is empty when the text passes. Blanks are trimmed before either check, so a
// field of blanks reads as "Required" and not as a malformed key, while " HP " passes as "HP".
TEST(ProjectRules, FieldChecksTrimAndFollowTheKeyPattern) {
  struct Case {
    ProjectField field;
    QString text;
    const char* expected;
  };
  // Between them the key rows fix the pattern: an uppercase A to Z first, then uppercase letters,
  // digits or underscores, 64 characters at the most. So "ABC_1" passes, "1ABC" and "_ABC" fail on
  // their first character, "Ä" does not count as a letter, and 64 times 'A' passes where 65 fails.
  const std::vector<Case> cases = {
      {ProjectField::name, "", "Required"},
      {ProjectField::name, "   ", "Required"},
      {ProjectField::name, "\t \n", "Required"},
      {ProjectField::name, "  harbour portal 1  ", ""},
      {ProjectField::jiraSoftwareKey, "", "Required"},
      {ProjectField::jiraSoftwareKey, "  ", "Required"},
      {ProjectField::jiraSoftwareKey, "abc", "Use an uppercase Jira project key"},
      {ProjectField::jiraSoftwareKey, "ABC_1", ""},
      {ProjectField::jiraSoftwareKey, " HP ", ""},
      {ProjectField::jiraSoftwareKey, "A", ""},
      {ProjectField::jiraSoftwareKey, "1ABC", "Use an uppercase Jira project key"},
      {ProjectField::jiraSoftwareKey, "_ABC", "Use an uppercase Jira project key"},
      {ProjectField::jiraSoftwareKey, "AB C", "Use an uppercase Jira project key"},
      {ProjectField::jiraSoftwareKey, "AB-C", "Use an uppercase Jira project key"},
      {ProjectField::jiraSoftwareKey, "ABc", "Use an uppercase Jira project key"},
      {ProjectField::jiraSoftwareKey, QString::fromUtf8("ÄBC"), "Use an uppercase Jira project key"},
      {ProjectField::jiraSoftwareKey, QString(64, 'A'), ""},
      {ProjectField::jiraSoftwareKey, QString(65, 'A'), "Use an uppercase Jira project key"},
      {ProjectField::jiraServiceDeskKey, "hpsd", "Use an uppercase Jira project key"},
      {ProjectField::jiraServiceDeskKey, "HP_SD_2", ""},
      {ProjectField::jiraServiceDeskKey, "", "Required"},
  };
  // The brackets in the failure text make leading and trailing blanks of the tested text visible.
  for (const Case& c : cases)
    EXPECT_EQ(projectFieldError(c.field, c.text), c.expected) << int(c.field) << " [" << c.text.toStdString() << "]";
}

// The payload is compared as dumped text and not as parsed JSON, so a changed key order fails the
// test just as a changed value does.
TEST(ProjectRules, PayloadKeepsItsKeyOrderTrimsTextsAndEmptiesALogoWithoutData) {
  struct Case {
    const char* name;
    ProjectForm form;
    std::string expected;
  };
  // Each form lists name, software key, service desk key, client code, logo type and logo data in
  // that order. In the last row "image/png" comes without data, and both logo fields have to go
  // out empty, exactly as in the row without a logo.
  const std::vector<Case> cases = {
      {"trimmed texts, own logo",
       {"  Harbour Portal ", " HP", "HPSD  ", "northwind", "image/svg+xml", "PHN2Zy8+"},
       R"({"name":"Harbour Portal","jiraSoftwareKey":"HP","jiraServiceDeskKey":"HPSD","clientCode":"northwind","logoType":"image/svg+xml","logoData":"PHN2Zy8+"})"},
      {"no own logo",
       {"P", "A", "B", "acme.corp", "", ""},
       R"({"name":"P","jiraSoftwareKey":"A","jiraServiceDeskKey":"B","clientCode":"acme.corp","logoType":"","logoData":""})"},
      {"a type left without data is no logo",
       {"P", "A", "B", "acme.corp", "image/png", ""},
       R"({"name":"P","jiraSoftwareKey":"A","jiraServiceDeskKey":"B","clientCode":"acme.corp","logoType":"","logoData":""})"},
  };
  for (const Case& c : cases) EXPECT_EQ(projectPayload(c.form).dump(), c.expected) << c.name;
}

// These are bare names and no such files are created, so the type cannot depend on the content or
// on the file being there.
TEST(ProjectRules, LogoTypeComesFromTheFileNameAlone) {
  struct Case {
    const char* file;
    const char* type;
  };
  // A name ending in ".svg", in whatever case, gives SVG, and every other row falls to PNG. That
  // includes "logo.svg.png", where the last extension counts, "logo.svgz", and "svg", which has no
  // dot and so no extension.
  for (const Case& c :
       {Case{"logo.svg", "image/svg+xml"}, Case{"LOGO.SVG", "image/svg+xml"},
        Case{"/home/a/Brand.Svg", "image/svg+xml"}, Case{"logo.svg.png", "image/png"}, Case{"logo.png", "image/png"},
        Case{"logo.svgz", "image/png"}, Case{"svg", "image/png"}, Case{"logo", "image/png"}})
    EXPECT_EQ(logoTypeForFile(c.file), c.type) << c.file;
}

// The bare record has neither name nor code. It must be handled without failing: the empty search
// and the single blank match it, and a search with letters does not.
TEST(ProjectRules, OrganisationSearchLooksAtNameAndCodeIgnoringCase) {
  const Json acme = {{"name", "Acme Ltd"}, {"code", "acme"}};
  const Json corp = {{"name", "Other Corp"}, {"code", "acme.corp"}};
  const Json beta = {{"name", "Beta"}, {"code", "beta"}};
  const Json bare = {{"id", "x"}};
  struct Case {
    const char* search;
    // The positions belong to the loop below, which walks the records in this same order. A record
    // added in one place has to be added in the other.
    std::vector<bool> matches;  // acme, corp, beta, bare
  };
  // Worked through: "ACME" finds Acme Ltd by its name and Other Corp by its code "acme.corp".
  // "beta beta" matches because the joined text is "Beta beta". A single blank matches even the
  // bare record, so the text searched is not trimmed down to nothing.
  const std::vector<Case> cases = {
      {"", {true, true, true, true}},
      {"ACME", {true, true, false, false}},
      {"corp", {false, true, false, false}},
      // Name and code are one text joined by a space.
      {"ltd acme", {true, false, false, false}},
      {"beta beta", {false, false, true, false}},
      {" ", {true, true, true, true}},
      {"zeta", {false, false, false, false}},
  };
  for (const Case& c : cases) {
    std::vector<bool> got;
    for (const Json* o : {&acme, &corp, &beta, &bare}) got.push_back(matchesOrganisationSearch(*o, c.search));
    EXPECT_EQ(got, c.matches) << c.search;
  }
}

// Organisation type and role are separate arguments because the permission tests vary them
// independently: an administrator may belong to a client, and a plain user to the host.
Json person(const char* id, const char* organisation, const char* type, const char* role) {
  return Json{
      {"id", id}, {"displayName", "Ada"}, {"role", role}, {"organisation", organisation}, {"organisationType", type}};
}
// The id "u1" is also that of the first row in the staff list further down. The test in which the
// signed-in user removes their own access relies on the two being equal.
const Json hostAdmin = person("u1", "orvane.lumetra", "host", "administrator");
const Json hostStaff = person("u1", "orvane.lumetra", "host", "user");
const Json clientAdmin = person("c1", "northwind", "client", "administrator");

// The argument is Json and not bool so that a test can pass a value of the wrong type, such as the
// text "true". Null leaves the key out altogether, which is a different input from false. The
// client's logo is a PNG, which lets tests tell it from an SVG one.
Json projectRecord(Json canEdit = true) {
  Json p = {{"id", "p1"},
            {"name", "Harbour Portal"},
            {"clientCode", "northwind"},
            {"clientName", "Northwind"},
            {"jiraSoftwareKey", "HP"},
            {"jiraServiceDeskKey", "HPSD"},
            {"clientLogoType", "image/png"},
            {"clientLogoData", solidPng(8, 8, QColor("#1d4e89"))}};
  if (!canEdit.is_null()) p["canEdit"] = canEdit;
  return p;
}

// The order matters: the chooser test expects the names in this sequence, and the logo preview
// test gives logos to entries 0 and 1 by index. The codes "acme" and "acme.corp" overlap on
// purpose of searches that should find more than one entry.
const Json organisations =
    Json::array({Json{{"code", "acme"}, {"name", "Acme Ltd"}}, Json{{"code", "northwind"}, {"name", "Northwind"}},
                 Json{{"code", "acme.corp"}, {"name", "Other Corp"}}, Json{{"code", "beta"}, {"name", "Beta"}}});

// Every test gets a shown navigator with a plain root widget, and pages are pushed on top of it. A
// depth of 0 therefore means that the root is all that is left, which is how the tests recognise a
// closed page.
class EditorTest : public WorkspaceFixture {
 protected:
  EditorTest() {
    // Registered before an editor is opened, because an editor with a client field asks for the
    // options by itself. A test that wants another answer registers the route again, and the later
    // reply takes over.
    server.on("GET", "/api/v1/projects/options", Reply{200, Json{{"organisations", organisations}}});
    navigator = std::make_unique<Navigator>();
    root = new QWidget;
    root->setObjectName("root");
    navigator->setRoot(root);
    navigator->resize(1280, 900);
    navigator->show();
  }
  ~EditorTest() override {
    // Hand over what is still queued (a closed page's result) before the navigator goes.
    QTest::qWait(0);
    // The order matters. The pages were built with a reference to the api, so they go first, then
    // the api is closed, and the event loop runs twice more to work off what that queued. The
    // server stops last, when nothing here needs it any longer.
    navigator.reset();
    api.close();
    QTest::qWait(0);
    QTest::qWait(0);
    server.stop();
  }

  // The picker of the page services, failing outright while pickerFails is set.
  class FailingPicker : public FilePicker {
   public:
    // The flag is held by reference, so a test can switch failure on and off after the editor has
    // been opened. The flag must therefore outlive the picker, which it does as a member of the
    // fixture.
    FailingPicker(std::shared_ptr<FilePicker> inner, const bool& fails) : inner_(std::move(inner)), fails_(fails) {}
    // This is a plain function that hands on the inner picker's task, not a coroutine. The
    // exception therefore leaves the call itself, before there is a task to await, and the inner
    // picker never sees the request.
    QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString label, QStringList extensions) override {
      if (fails_) throw std::runtime_error("The picker is not available");
      return inner_->pickFile(parent, std::move(label), std::move(extensions));
    }

   private:
    std::shared_ptr<FilePicker> inner_;
    const bool& fails_;
  };
  PageServices editorServices() {
    PageServices s = services();
    // The picker of the base fixture stays inside, so successful picks are still recorded in picks
    // and answered from pickedFile.
    s.files = std::make_shared<FailingPicker>(s.files, pickerFails);
    return s;
  }
  // Without a project the editor gets a null record and works as the form for a new one. With a
  // project it shares the fixture's record, so a test can look there for what the editor writes
  // back. The reference returned is good only while the page is open; tests that look at the
  // editor after closing it hold a QPointer instead.
  ProjectEditor& openEditor(const Json& user, std::optional<Json> project = std::nullopt) {
    record = project ? std::make_shared<Json>(*project) : nullptr;
    auto* page = new ProjectEditor(api, std::make_shared<Json>(user), record, editorServices());
    navigator->push(page);
    return *page;
  }
  QWidget* top() const { return navigator->currentWidget(); }
  // Looks in the top page and finds shown widgets only, so null may mean hidden as well as absent.
  template <typename T = QAbstractButton>
  T* child(const char* name) const {
    return shownChild<T>(top(), name);
  }
  bool visible(const char* name) const { return shownChild(top(), name) != nullptr; }
  // The enabled check makes a click on a disabled button fail here with its name, instead of doing
  // nothing and failing somewhere later. An ASSERT ends just this helper; the calling test runs
  // on.
  void click(const char* name) {
    QAbstractButton* button = child(name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Clears and types through key events, as a user would, because QLineEdit::setText does not emit
  // textEdited. With an empty value the Delete key alone does the work and the field ends up
  // empty.
  void setText(const char* name, const QString& value) {
    auto* field = child<QLineEdit>(name);
    ASSERT_NE(field, nullptr) << name;
    field->selectAll();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, value);
  }
  // A hidden or absent label gives the same empty string as a shown one without text. Comparing
  // with "" therefore means that no message can be read, whichever way the page achieves that.
  QString label(const char* name) const {
    auto* l = shownChild<QLabel>(top(), name);
    return l ? l->text() : QString();
  }
  // Returns the visible chooser or null. The visibility check matters because a dialog that has
  // been closed may still exist as a child for a while.
  ClientOrganisationDialog* chooser() const {
    for (auto* dialog : navigator->findChildren<ClientOrganisationDialog*>())
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }
  // Waits for the question to appear and, after the click, for it to go. The caller can then check
  // the outcome straight away, or call this again without hitting the previous dialog.
  void answer(bool yes) {
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = openDialog()) != nullptr; }, 5000));
    QTest::mouseClick(dialog->findChild<QPushButton*>(yes ? "confirmAccept" : "confirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openDialog(); }, 5000));
  }
  // The file is closed, and with that flushed, when the local QFile goes out of scope, so the
  // bytes are on disk by the time the caller uses the path.
  QString write(const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return file.fileName();
  }
  // Fills the three text fields and leaves the client alone, which lets a test have valid fields
  // and still no client.
  void fillValidForm() {
    setText("projectName", "Harbour Portal");
    setText("jiraSoftwareKey", "HP");
    setText("jiraServiceDeskKey", "HPSD");
  }

  // The server is a member of the base fixture and so exists already when this initialiser asks
  // for its address and options.
  Api api{server.baseUrl(), server.apiOptions()};
  std::unique_ptr<Navigator> navigator;
  QWidget* root = nullptr;
  // Null while a new project is being created, otherwise the very object the open editor works on.
  SharedJson record;
  bool pickerFails = false;
};

// The reply is held back by a gate. Without it the save could finish before the test has looked at
// the busy state.
TEST_F(EditorTest, CreatingSendsTheTrimmedFormAndClosesWhenSaved) {
  auto gate = server.gate();
  server.on("POST", "/api/v1/projects", [gate](const Request&) {
    gate->wait();
    return Reply::empty(204);
  });
  // A QPointer, because the page is destroyed once the save has closed it.
  QPointer<ProjectEditor> editor = &openEditor(hostAdmin);
  EXPECT_EQ(label("pageTitle"), "Add project");
  // Waiting for the four options as well as for the end of loading keeps a failed load from
  // passing as a finished one.
  WAIT_FOR(!editor->loadingOptions() && editor->options().size() == 4);
  EXPECT_EQ(child<QComboBox>("clientField")->currentText(), "");
  EXPECT_EQ(child<QComboBox>("clientField")->placeholderText(), "Select client organisation");
  for (const char* name : {"saveProject", "closeEditor", "chooseLogo"}) EXPECT_TRUE(visible(name)) << name;
  for (const char* name : {"manageAccess", "deleteProject", "useClientLogo", "retryOptions", "projectEditorError"})
    EXPECT_FALSE(visible(name)) << name;
  // Without a logo of its own or a client's, the preview shows the generic building.
  EXPECT_EQ(shownChild<OrganisationLogo>(top(), "projectLogoPreview")->content(), OrganisationLogo::Content::business);

  // The blanks typed around the texts must not turn up in the request body compared at the end.
  setText("projectName", "  Harbour Portal  ");
  setText("jiraSoftwareKey", " HP ");
  setText("jiraServiceDeskKey", "HPSD\t");
  QTest::mouseClick(child<QComboBox>("clientField"), Qt::LeftButton);
  WAIT_FOR(chooser());
  QTest::keyClicks(chooser()->searchField(), "north");
  // "north" matches Northwind alone among the four organisations. The assertion also guards the
  // index 0 on the next line.
  ASSERT_EQ(shownChildren(chooser(), "clientOption").size(), 1u);
  QTest::mouseClick(shownChildren(chooser(), "clientOption")[0], Qt::LeftButton);
  WAIT_FOR(!editor->choosing());
  EXPECT_FALSE(chooser());
  EXPECT_EQ(editor->clientCode(), std::optional<QString>("northwind"));
  EXPECT_EQ(child<QComboBox>("clientField")->currentText(), "Northwind");

  click("saveProject");
  // Once the server has the request, the save is certainly under way, and the closed gate keeps it
  // so during the checks below.
  WAIT_FOR(server.requests("POST", "/api/v1/projects").size() == 1);
  EXPECT_TRUE(editor->busy());
  EXPECT_EQ(child("saveProject")->text(), "Please wait…");
  for (const char* name : {"saveProject", "closeEditor", "chooseLogo"}) EXPECT_FALSE(child(name)->isEnabled()) << name;
  for (const char* name : {"projectName", "jiraSoftwareKey", "jiraServiceDeskKey"})
    EXPECT_FALSE(child<QLineEdit>(name)->isEnabled()) << name;
  EXPECT_FALSE(child<QComboBox>("clientField")->isEnabled());
  // Back stays usable while busy.
  EXPECT_TRUE(child<QToolButton>("backButton")->isEnabled());
  gate->open();
  // Success closes the editor, taking the depth from 1 back to 0.
  WAIT_FOR(navigator->depth() == 0);
  EXPECT_EQ(
      server.requests("POST", "/api/v1/projects")[0].body,
      R"({"name":"Harbour Portal","jiraSoftwareKey":"HP","jiraServiceDeskKey":"HPSD","clientCode":"northwind","logoType":"","logoData":""})");
}

// No row may reach the server, which is checked once at the end for all the saves together. The
// route would accept a request, so the absence of one is due to the checks in the editor.
TEST_F(EditorTest, ChecksBlockTheSaveAndShowUnderTheirFields) {
  server.on("POST", "/api/v1/projects", Reply::empty(204));
  auto& editor = openEditor(hostAdmin);
  WAIT_FOR(!editor.loadingOptions());
  struct Case {
    const char* name;
    const char* softwareKey;
    const char* serviceDeskKey;
    std::vector<QString> messages;
  };
  const QString key = "Use an uppercase Jira project key";
  const std::vector<Case> cases = {
      {"", "", "", {"Required", "Required", "Required"}},
      {"   ", "abc", "1ABC", {"Required", key, key}},
      {"P", "AB C", "ABC_1", {"", key, ""}},
      {"P", "HP", "hp", {"", "", key}},
  };
  // The rows run on one editor, so each save must also clear the messages that the row before left
  // behind. In the third row only "AB C" is wrong, and the "Required" under the name has to be
  // gone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setText("projectName", c.name);
    setText("jiraSoftwareKey", c.softwareKey);
    setText("jiraServiceDeskKey", c.serviceDeskKey);
    click("saveProject");
    EXPECT_EQ((std::vector<QString>{label("projectNameError"), label("jiraSoftwareKeyError"),
                                    label("jiraServiceDeskKeyError")}),
              c.messages);
    // A refused form must not leave the editor busy, or the next row could not type or save.
    EXPECT_FALSE(editor.busy());
  }
  // Editing a field takes its own message away; the others stand until they are edited too.
  setText("projectName", "");
  click("saveProject");
  EXPECT_EQ(label("projectNameError"), "Required");
  setText("projectName", "P");
  EXPECT_TRUE(label("projectNameError").isEmpty());
  // This message is left from the last row, where the service desk key was "hp". The field has not
  // been edited since, and changing the name must not clear it.
  EXPECT_EQ(label("jiraServiceDeskKeyError"), key);
  // Valid fields but no client chosen yet.
  fillValidForm();
  click("saveProject");
  EXPECT_TRUE(label("projectNameError").isEmpty());
  // The missing client is reported in the page's general error label. It comes up here because the
  // three text fields now pass.
  EXPECT_EQ(label("projectEditorError"), "Select a client organisation.");
  EXPECT_TRUE(server.requests("POST", "/api/v1/projects").empty());
  EXPECT_EQ(child<QLineEdit>("jiraSoftwareKey")->text(), "HP");
}

TEST_F(EditorTest, FieldsRefuseInputBeyondTheirLimits) {
  server.on("POST", "/api/v1/projects/p1", Reply::empty(204));
  openEditor(hostAdmin, projectRecord());
  // One letter and 63 digits make exactly 64 characters, the longest key allowed. The rows below
  // add two characters and one, and both must be cut back to this very text.
  const QString longKey = "K" + QString(63, '9');
  struct Case {
    const char* field;
    QString typed;
    int kept;
  };
  // The name keeps 120 of its 125 characters. The expected text is the left part of what was
  // typed, so it is the excess at the end that is refused and nothing already entered is pushed
  // out.
  for (const Case& c : {Case{"projectName", QString(125, 'n'), 120}, Case{"jiraSoftwareKey", longKey + "XY", 64},
                        Case{"jiraServiceDeskKey", longKey + "Z", 64}}) {
    setText(c.field, c.typed);
    EXPECT_EQ(child<QLineEdit>(c.field)->text(), c.typed.left(c.kept)) << c.field;
    // A paste is cut as well.
    child<QLineEdit>(c.field)->insert("more");
    EXPECT_EQ(child<QLineEdit>(c.field)->text().size(), c.kept) << c.field;
  }
  click("saveProject");
  WAIT_FOR(navigator->depth() == 0);
  const Json sent = server.requests("POST", "/api/v1/projects/p1").at(0).json();
  // What is sent equals what the field kept, so the cut text and not the typed one reaches the
  // server.
  EXPECT_EQ(sent["name"], Json(std::string(120, 'n')));
  EXPECT_EQ(sent["jiraSoftwareKey"], Json(longKey.toStdString()));
}

TEST_F(EditorTest, AFailedSaveKeepsTheFormAndUseClientLogoRemovesTheOwnLogo) {
  Json project = projectRecord();
  // The project's own logo is an SVG and its client's a PNG. The kind of content shown is then
  // enough to tell which of the two the preview has taken.
  project["logoType"] = "image/svg+xml";
  project["logoData"] = base64Of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)");
  server.on("POST", "/api/v1/projects/p1", Reply{403});
  auto& editor = openEditor(hostAdmin, project);
  EXPECT_EQ(label("pageTitle"), "Project details");
  WAIT_FOR(!editor.loadingOptions());
  EXPECT_EQ(child<QLineEdit>("projectName")->text(), "Harbour Portal");
  EXPECT_EQ(child<QComboBox>("clientField")->currentText(), "Northwind");
  for (const char* name : {"saveProject", "manageAccess", "deleteProject", "closeEditor", "useClientLogo"})
    EXPECT_TRUE(visible(name)) << name;
  WAIT_FOR(shownChild<OrganisationLogo>(top(), "projectLogoPreview")->content() == OrganisationLogo::Content::svg);

  setText("projectName", "Harbour Portal 2");
  click("saveProject");
  // The error text marks the end of the failed save. The checks below then find the editor open,
  // usable again and still holding the name that was typed.
  WAIT_FOR(!editor.errorText().isEmpty());
  EXPECT_EQ(label("projectEditorError"),
            "Could not save project. Check permissions, required fields and the SVG/PNG logo (up to 2 MB).");
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_FALSE(editor.busy());
  EXPECT_EQ(child("saveProject")->text(), "Save project");
  EXPECT_TRUE(child("saveProject")->isEnabled());
  EXPECT_EQ(child<QLineEdit>("projectName")->text(), "Harbour Portal 2");
  // Only a saved edit reaches the record that the project page and the list share.
  EXPECT_EQ((*record)["name"], Json("Harbour Portal"));
  // The own logo goes out again unchanged although only the name was edited, because the request
  // carries the whole form and not just the difference.
  EXPECT_EQ(
      server.requests("POST", "/api/v1/projects/p1").at(0).body,
      R"({"name":"Harbour Portal 2","jiraSoftwareKey":"HP","jiraServiceDeskKey":"HPSD","clientCode":"northwind","logoType":"image/svg+xml","logoData":")" +
          project["logoData"].get<std::string>() + R"("})");

  // The preview falls back to the client's logo, and the saved project has none of its own.
  click("useClientLogo");
  EXPECT_FALSE(visible("useClientLogo"));
  WAIT_FOR(shownChild<OrganisationLogo>(top(), "projectLogoPreview")->content() == OrganisationLogo::Content::raster);
  // Registering the route again replaces the 403, so the same editor can save now. The refused
  // request stays recorded, which is why the second one is read at index 1.
  server.on("POST", "/api/v1/projects/p1", Reply::empty(204));
  click("saveProject");
  WAIT_FOR(navigator->depth() == 0);
  EXPECT_EQ(
      server.requests("POST", "/api/v1/projects/p1").at(1).body,
      R"({"name":"Harbour Portal 2","jiraSoftwareKey":"HP","jiraServiceDeskKey":"HPSD","clientCode":"northwind","logoType":"","logoData":""})");
  // The very record now holds what was saved: the project page shows the edit without a reload.
  EXPECT_EQ((*record)["name"], Json("Harbour Portal 2"));
  // Only the project's own logo is emptied in the record. The client's logo stays, as the next
  // line checks, since the preview has just fallen back to it.
  EXPECT_EQ((*record)["logoData"], Json(""));
  EXPECT_EQ((*record)["clientLogoType"], Json("image/png"));
}

TEST_F(EditorTest, PickingALogoChecksSizeAndNamesTheTypeFromTheFile) {
  auto& editor = openEditor(hostAdmin, projectRecord());
  // The limit is 2,000,000 bytes and not 2 × 1024 × 1024. A file of exactly that size is accepted,
  // and one byte more is refused.
  const QByteArray limit(2000000, 'x');
  const QString refused = "Choose a valid SVG or PNG up to 2 MB.";
  struct Case {
    const char* name;
    std::optional<QString> path;
    bool pickerFails;
    // The logo afterwards and the message shown.
    QString type;
    // Raw bytes, as in the file. The editor holds the logo as base64, so its value is decoded
    // before it is compared.
    QByteArray data;
    QString message;
  };
  const QString exact = write("exact.png", limit);
  const QString over = write("over.png", limit + "x");
  const QString upper = write("LOGO.SVG", "<svg/>");
  const QString doubled = write("logo.svg.png", "png bytes");
  const QString empty = write("empty.png", "");
  // The rows build on one another and cannot be reordered freely. A refused, cancelled or failed
  // pick must leave the logo of the last successful one, so the final six rows all keep "png
  // bytes". The message from the second row stays through the successful picks after it.
  const std::vector<Case> cases = {
      {"exactly 2 000 000 bytes", exact, false, "image/png", limit, ""},
      {"one byte more", over, false, "image/png", limit, refused},
      {"a later choice keeps the message", upper, false, "image/svg+xml", "<svg/>", refused},
      {"the last extension counts", doubled, false, "image/png", "png bytes", refused},
      {"cancelled", std::nullopt, false, "image/png", "png bytes", refused},
      {"missing file", dir.filePath("gone.png"), false, "image/png", "png bytes", refused},
      {"a directory", dir.path(), false, "image/png", "png bytes", refused},
      {"an empty file", empty, false, "image/png", "png bytes", refused},
      {"the picker fails", upper, true, "image/png", "png bytes", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path that the picker will answer with; no value stands for a cancelled choice.
    pickedFile = c.path;
    pickerFails = c.pickerFails;
    const std::size_t before = picks.size();
    click("chooseLogo");
    // A failing picker throws before it reaches the inner one, so picks does not grow and waiting
    // for it would time out.
    if (!c.pickerFails) {
      WAIT_FOR(picks.size() == before + 1);
    }
    EXPECT_EQ(editor.logoType(), c.type);
    EXPECT_EQ(QByteArray::fromBase64(editor.logoData().toLatin1()), c.data);
    EXPECT_EQ(label("projectEditorError"), c.message);
    // The first row already gave the project a logo of its own, and no later row may take it away.
    EXPECT_TRUE(visible("useClientLogo"));
  }
  ASSERT_FALSE(picks.empty());
  EXPECT_EQ(picks[0].filterLabel, "SVG or PNG");
  EXPECT_EQ(picks[0].extensions, (QStringList{"svg", "png"}));
  // Nothing is sent until the save.
  for (const Request& r : server.requests()) EXPECT_EQ(r.method, "GET") << r.path;
}

// Walks through four attempts on one editor: cancelled, dismissed with Escape, refused by the
// server and finally successful.
TEST_F(EditorTest, DeletingAsksFirstAndKeepsTheEditorOnFailure) {
  auto& editor = openEditor(hostAdmin, projectRecord());
  click("deleteProject");
  QDialog* dialog = nullptr;
  WAIT_FOR((dialog = openDialog()));
  EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), "Delete project Harbour Portal?");
  EXPECT_TRUE(dialog->findChild<QPushButton*>("confirmAccept")->property("danger").toBool());
  EXPECT_TRUE(child("deleteProject")->property("danger").toBool());
  EXPECT_EQ(dialog->findChild<QLabel*>("confirmText")->text(),
            "This permanently deletes the project and its access grants. It does not delete anything in Jira.");
  EXPECT_EQ(dialog->findChild<QPushButton*>("confirmAccept")->text(), "Delete");
  EXPECT_EQ(dialog->findChild<QPushButton*>("confirmCancel")->text(), "Cancel");
  answer(false);
  // Escape is no answer either.
  click("deleteProject");
  WAIT_FOR((dialog = openDialog()));
  QTest::keyClick(dialog, Qt::Key_Escape);
  WAIT_FOR(!openDialog());
  // A request sent by mistake would need a moment to arrive, so the test waits before stating that
  // there is none.
  QTest::qWait(50);
  EXPECT_TRUE(server.requests("POST", "/api/v1/projects/p1/delete").empty());

  server.on("POST", "/api/v1/projects/p1/delete", Reply{500});
  click("deleteProject");
  answer(true);
  WAIT_FOR(!editor.errorText().isEmpty());
  EXPECT_EQ(label("projectEditorError"), "Could not delete project.");
  EXPECT_EQ(navigator->depth(), 1);
  // The button has to be usable again after the failure, because the next attempt starts from the
  // same page.
  EXPECT_TRUE(child("deleteProject")->isEnabled());

  server.on("POST", "/api/v1/projects/p1/delete", Reply::empty(204));
  click("deleteProject");
  answer(true);
  WAIT_FOR(navigator->depth() == 0);
  const auto posts = server.requests("POST", "/api/v1/projects/p1/delete");
  // One request from the refused attempt and one from the successful one. The two dismissed
  // questions add none.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].body, "{}");
}

// The role does not decide here: a plain host user with canEdit gets every control, while a host
// administrator without it gets a read-only form. Belonging to the host adds the client field and
// the staff access button on top of canEdit.
TEST_F(EditorTest, WhatEachUserMayDo) {
  struct Case {
    const char* name;
    Json user;
    // Holds true, null or text. Null makes projectRecord leave the key out, and the text "true"
    // must not count as permission.
    Json canEdit;
    std::vector<const char*> shown;
    bool fieldsEnabled;
  };
  const std::vector<Case> cases = {
      {"host staff",
       hostStaff,
       true,
       {"clientField", "chooseLogo", "saveProject", "manageAccess", "deleteProject", "closeEditor"},
       true},
      // Not host staff: the client is read-only and staff access is not theirs to manage.
      {"client with canEdit",
       clientAdmin,
       true,
       {"clientReadOnly", "chooseLogo", "saveProject", "deleteProject", "closeEditor"},
       true},
      {"host without canEdit", hostAdmin, nullptr, {"clientReadOnly", "closeEditor"}, false},
      {"canEdit as text", clientAdmin, "true", {"clientReadOnly", "closeEditor"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count of option requests below is meant for this row alone.
    server.clearRequests();
    auto& editor = openEditor(c.user, projectRecord(c.canEdit));
    std::vector<std::string> got;
    // The names are collected in this order, so the shown lists above have to keep it too for the
    // comparison to hold.
    for (const char* name :
         {"clientField", "clientReadOnly", "chooseLogo", "saveProject", "manageAccess", "deleteProject", "closeEditor"})
      if (visible(name)) got.push_back(name);
    // Converted to std::string because comparing const char* values would compare addresses and
    // not the text.
    EXPECT_EQ(got, std::vector<std::string>(c.shown.begin(), c.shown.end()));
    EXPECT_EQ(child<QLineEdit>("projectName")->isEnabled(), c.fieldsEnabled);
    if (visible("clientReadOnly")) {
      EXPECT_EQ(label("clientName"), "Northwind");
    }
    // Options are loaded only for a client field.
    QTest::qWait(20);
    WAIT_FOR(!editor.loadingOptions());
    EXPECT_EQ(server.requests("GET", "/api/v1/projects/options").size(), visible("clientField") ? 1u : 0u);
    click("closeEditor");
    WAIT_FOR(navigator->depth() == 0);
  }
}

TEST_F(EditorTest, FailedOptionsOfferARetry) {
  server.on("GET", "/api/v1/projects/options", Reply{500});
  auto& editor = openEditor(hostAdmin);
  // The error text, not the loading flag, is awaited, as it shows that the request was made and
  // has failed.
  WAIT_FOR(!editor.errorText().isEmpty());
  EXPECT_EQ(label("projectEditorError"), "Could not load client organisations.");
  ASSERT_TRUE(visible("retryOptions"));
  EXPECT_EQ(child("retryOptions")->text(), "Retry loading organisations");

  auto gate = server.gate();
  server.on("GET", "/api/v1/projects/options", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"organisations", organisations}}};
  });
  click("retryOptions");
  // The failed first load counts as well, so the retry is the second request.
  WAIT_FOR(server.requests("GET", "/api/v1/projects/options").size() == 2);
  EXPECT_TRUE(editor.loadingOptions());
  // The chooser does not open while the options load.
  EXPECT_FALSE(child<QComboBox>("clientField")->isEnabled());
  // Called directly, since a disabled field cannot be clicked. The editor itself has to refuse to
  // open the chooser while it is loading.
  editor.chooseClient();
  EXPECT_FALSE(chooser());
  gate->open();
  WAIT_FOR(!editor.loadingOptions());
  EXPECT_EQ(editor.options().size(), 4u);
  EXPECT_FALSE(visible("retryOptions"));
  // A successful retry removes the old error together with the button.
  EXPECT_TRUE(editor.errorText().isEmpty());
}

TEST_F(EditorTest, ChooserFiltersAsTypedAndClosesWithoutAChoice) {
  auto& editor = openEditor(hostAdmin, projectRecord());
  WAIT_FOR(!editor.loadingOptions());
  // The focus check and the key events below depend on the window being active.
  navigator->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
  // Asks for the chooser anew on each call, because every round of the loop opens it again.
  auto names = [&] {
    std::vector<QString> out;
    for (const Json* option : chooser()->shownOptions()) out.push_back(text(*option, "name"));
    return out;
  };
  struct Dismissal {
    const char* name;
    std::function<void()> act;
  };
  // The chooser does not exist yet when this table is built. Each action looks it up only when it
  // is run.
  const std::vector<Dismissal> dismissals = {
      {"Cancel", [&] { QTest::mouseClick(chooser()->findChild<QPushButton*>("clientCancel"), Qt::LeftButton); }},
      {"Escape", [&] { QTest::keyClick(chooser()->searchField(), Qt::Key_Escape); }},
      // Through the window system, as a real click outside the popup arrives.
      {"a click outside", [&] { QTest::mouseClick(navigator->windowHandle(), Qt::LeftButton, {}, QPoint(8, 880)); }},
  };
  for (const Dismissal& d : dismissals) {
    SCOPED_TRACE(d.name);
    QTest::mouseClick(child<QComboBox>("clientField"), Qt::LeftButton);
    WAIT_FOR(chooser());
    EXPECT_EQ(chooser()->size(), QSize(480, 400));
    EXPECT_EQ(QApplication::focusWidget(), chooser()->searchField());
    // The full list in every round also shows that the search of the round before has not been
    // carried over.
    EXPECT_EQ(names(), (std::vector<QString>{"Acme Ltd", "Northwind", "Other Corp", "Beta"}));
    QTest::keyClicks(chooser()->searchField(), "ACME");
    EXPECT_EQ(names(), (std::vector<QString>{"Acme Ltd", "Other Corp"}));
    // This adds to the text already there, so the search is now "ACMEz", which no organisation
    // matches, and the note for an empty result appears.
    QTest::keyClicks(chooser()->searchField(), "z");
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(shownChild(chooser(), "clientNone"));
    // However the chooser is dismissed, the client from the record must stay selected, in spite of
    // the filter typed before.
    d.act();
    WAIT_FOR(!editor.choosing());
    EXPECT_FALSE(chooser());
    EXPECT_EQ(editor.clientCode(), std::optional<QString>("northwind"));
    EXPECT_EQ(editor.clientName(), "Northwind");
  }
  QTest::mouseClick(child<QComboBox>("clientField"), Qt::LeftButton);
  WAIT_FOR(chooser());
  // "corp" leaves Other Corp alone, so the first option is the one meant.
  QTest::keyClicks(chooser()->searchField(), "corp");
  QTest::mouseClick(shownChildren(chooser(), "clientOption").at(0), Qt::LeftButton);
  WAIT_FOR(!editor.choosing());
  EXPECT_EQ(editor.clientCode(), std::optional<QString>("acme.corp"));
  EXPECT_EQ(child<QComboBox>("clientField")->currentText(), "Other Corp");
}

// The preview follows the client chosen: its logo, or the generic building for a client without
// one, until the project has a logo of its own.
TEST_F(EditorTest, LogoPreviewFollowsTheChosenClient) {
  // A copy, so the logos added here do not reach the organisations shared by the other tests. The
  // remaining two entries stay without a logo.
  Json options = organisations;
  options[0].update(svgLogo(solidSvg(80, 40, "#c0392b")));          // Acme Ltd
  options[1].update(pngLogo(solidPng(80, 40, QColor("#1d4e89"))));  // Northwind
  server.on("GET", "/api/v1/projects/options", Reply{200, Json{{"organisations", options}}});
  // Clicks the first match, so the search must lead to the wanted client alone. "Acme Ltd" does,
  // whereas "acme" would find Other Corp as well through its code.
  auto choose = [&](ProjectEditor& editor, const char* search) {
    QTest::mouseClick(child<QComboBox>("clientField"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser() != nullptr; }, 5000)) << search;
    QTest::keyClicks(chooser()->searchField(), search);
    QTest::mouseClick(shownChildren(chooser(), "clientOption").at(0), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.choosing(); }, 5000)) << search;
  };
  // What the preview shows: its kind, and for a drawn logo the colour at its middle.
  auto preview = [&]() -> std::pair<OrganisationLogo::Content, QString> {
    auto* logo = shownChild<OrganisationLogo>(top(), "projectLogoPreview");
    // A preview that is not there counts as pending, a state that no check below expects, so the
    // test fails or waits on instead of crashing.
    if (!logo) return {OrganisationLogo::Content::pending, {}};
    if (logo->content() == OrganisationLogo::Content::business) return {logo->content(), {}};
    // The logos are filled with a single colour, so the middle pixel is enough to tell whose logo
    // is drawn. For the generic building the colour is left empty, as only its kind matters.
    const QImage image = logo->grab().toImage();
    return {logo->content(), image.pixelColor(image.width() / 2, image.height() / 2).name()};
  };
  using C = OrganisationLogo::Content;
  using Shown = std::pair<C, QString>;
  for (bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "editing" : "creating");
    auto& editor = editing ? openEditor(hostAdmin, projectRecord()) : openEditor(hostAdmin);
    WAIT_FOR(!editor.loadingOptions() && editor.options().size() == 4u);
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    // When editing, the client's logo comes from the record itself and is a PNG in the same blue
    // as Northwind's option. A new project has no client yet and starts with the building.
    if (editing)
      WAIT_FOR((preview() == Shown{C::raster, "#1d4e89"}));
    else
      EXPECT_EQ(preview().first, C::business);
    choose(editor, "acme.corp");  // Other Corp, no logo
    WAIT_FOR(preview().first == C::business);
    choose(editor, "Acme Ltd");
    WAIT_FOR((preview() == Shown{C::svg, "#c0392b"}));
    choose(editor, "Northwind");
    WAIT_FOR((preview() == Shown{C::raster, "#1d4e89"}));
    click("closeEditor");
    // Choosing clients may have left the form changed, in which case closing asks first. The
    // answer is given only if there is a question, because the editing round ends on the client it
    // began with.
    if (openDialog()) answer(true);
    WAIT_FOR(navigator->depth() == 0);
  }
}

// What was typed is not thrown away unasked: Escape in the client chooser closes only the chooser,
// and closing the editor with a change asks "Discard changes?" first.
TEST_F(EditorTest, EscapeClosesTheChooserFirstAndAChangedFormAsksBeforeClosing) {
  QPointer<ProjectEditor> editor = &openEditor(hostAdmin, projectRecord());
  WAIT_FOR(!editor->loadingOptions());
  navigator->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
  // Typed at the end of the name from the record, which makes it "Harbour Portal 2" and the form a
  // changed one.
  QTest::keyClicks(child<QLineEdit>("projectName"), " 2");

  QTest::mouseClick(child<QComboBox>("clientField"), Qt::LeftButton);
  WAIT_FOR(chooser());
  QTest::keyClick(chooser()->searchField(), Qt::Key_Escape);
  WAIT_FOR(!editor->choosing());
  // Leaves time for a discard question to appear, should the same Escape have reached the editor
  // too.
  QTest::qWait(20);
  EXPECT_FALSE(openDialog());
  EXPECT_EQ(top(), editor.data());

  // The chooser was a window of its own, so the main window has to be active again before the next
  // Escape.
  navigator->activateWindow();
  WAIT_FOR(navigator->isActiveWindow());
  QTest::keyClick(child<QLineEdit>("projectName"), Qt::Key_Escape);
  QDialog* dialog = nullptr;
  WAIT_FOR(dialog = openDialog());
  EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), "Discard changes?");
  QTest::mouseClick(dialog->findChild<QPushButton*>("confirmCancel"), Qt::LeftButton);
  // Besides the dialog, the navigator's own asking state has to end before the editor is closed
  // again below.
  WAIT_FOR(!openDialog() && !navigator->asking());
  EXPECT_EQ(top(), editor.data());
  EXPECT_EQ(child<QLineEdit>("projectName")->text(), "Harbour Portal 2");

  click("closeEditor");
  answer(true);
  // The pointer turns null when the page has really been destroyed, and not just been hidden.
  WAIT_FOR(!editor);
  EXPECT_EQ(navigator->depth(), 0);
}

TEST_F(EditorTest, AResultAfterThePageClosedIsDropped) {
  // One gate holds back both replies, so the late failure of the save and the late success of the
  // load arrive after their pages have gone.
  auto gate = server.gate();
  server.on("POST", "/api/v1/projects/p1", [gate](const Request&) {
    gate->wait();
    return Reply{500};
  });
  server.on("GET", "/api/v1/projects/p1/access", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"users", Json::array()}}};
  });
  // A page below the editor, which a stray close would take away too.
  auto* below = new QWidget;
  navigator->push(below);
  QPointer<ProjectEditor> editor = &openEditor(hostAdmin, projectRecord());
  click("saveProject");
  // The page is left only when its request has reached the server, so there certainly is a result
  // on its way. The access page below is treated likewise.
  WAIT_FOR(server.requests("POST", "/api/v1/projects/p1").size() == 1);
  click("backButton");
  WAIT_FOR(!editor);
  QPointer<ProjectAccess> access = new ProjectAccess(api, "p1");
  navigator->push(access);
  WAIT_FOR(server.requests("GET", "/api/v1/projects/p1/access").size() == 1);
  click("backButton");
  WAIT_FOR(!access);
  gate->open();
  // Waits until the api has no reply object left, so both late results have been delivered before
  // the final check. The short wait after it lets any queued reaction run.
  WAIT_FOR(api.findChildren<QNetworkReply*>().isEmpty());
  QTest::qWait(20);
  // A result that still closed a page would have taken this one, as the pages it belonged to are
  // gone already.
  EXPECT_EQ(top(), below);
}

class AccessTest : public EditorTest {
 protected:
  // Sets what the next load returns, so it has to be called before the page is opened or the load
  // is repeated.
  void staff(Json users) { server.on("GET", "/api/v1/projects/p1/access", Reply{200, Json{{"users", users}}}); }
  std::vector<bool> checks() const {
    std::vector<bool> out;
    for (QCheckBox* row : shownChildren<QCheckBox>(top(), "staffRow")) out.push_back(row->isChecked());
    return out;
  }
  QCheckBox* row(int index) const { return shownChildren<QCheckBox>(top(), "staffRow").at(index); }
  // As with canEdit above, a null value leaves "granted" out of the entry.
  static Json user(const char* id, const char* name, Json granted) {
    Json u = {{"id", id}, {"name", name}, {"email", std::string(id) + "@orvane.example"}};
    if (!granted.is_null()) u["granted"] = granted;
    return u;
  }
  // Dee's "granted" is the text "true" and not a boolean. Her row has to start unchecked, which is
  // why the first check expects true, false, true, false.
  const Json threeStaff = Json::array(
      {user("u1", "Ada", true), user("u2", "Ben", false), user("u3", "Cy", true), user("u4", "Dee", "true")});
};

TEST_F(AccessTest, LoadsTheStaffAndSavesTheSelectionInTheOrderChosen) {
  staff(threeStaff);
  auto* page = new ProjectAccess(api, "p1");
  navigator->push(page);
  WAIT_FOR(page->staff().has_value());
  EXPECT_EQ(label("pageTitle"), "Project staff access");
  EXPECT_EQ(label("accessIntro"),
            "Grant access to Orvane staff. Clients automatically see projects linked to their organisation. "
            "Administrator status does not bypass project access.");
  EXPECT_EQ(checks(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(row(1)->text(), "Ben");
  EXPECT_EQ(row(1)->accessibleDescription(), "u2@orvane.example");
  EXPECT_FALSE(visible("loadStaff"));
  EXPECT_TRUE(child("saveAccess")->isEnabled());

  QTest::mouseClick(row(0), Qt::LeftButton);
  QTest::mouseClick(row(1), Qt::LeftButton);
  QTest::mouseClick(row(3), Qt::LeftButton);
  // The selection starts as u1 and u3. Unchecking u1 leaves u3, then u2 and u4 are added behind
  // it. The result follows the order of the clicks and not that of the rows, and the request must
  // keep it.
  EXPECT_EQ(page->selected(), (std::vector<QString>{"u3", "u2", "u4"}));
  click("saveAccess");
  answer(false);
  // Gives a request sent despite the refusal time to show up.
  QTest::qWait(50);
  EXPECT_TRUE(server.requests("POST", "/api/v1/projects/p1/access").empty());

  auto gate = server.gate();
  // The gate keeps the save open while its state is checked, and the 403 then tests what is left
  // after a failure.
  server.on("POST", "/api/v1/projects/p1/access", [gate](const Request&) {
    gate->wait();
    return Reply{403};
  });
  click("saveAccess");
  answer(true);
  WAIT_FOR(server.requests("POST", "/api/v1/projects/p1/access").size() == 1);
  EXPECT_TRUE(page->saving());
  EXPECT_FALSE(child("saveAccess")->isEnabled());
  EXPECT_EQ(child("saveAccess")->text(), "Saving…");
  for (QCheckBox* r : shownChildren<QCheckBox>(top(), "staffRow")) EXPECT_FALSE(r->isEnabled());
  gate->open();
  WAIT_FOR(!page->saving());
  EXPECT_EQ(label("accessError"), "Could not save staff access.");
  // The rows show the user's choice and not the grants first loaded, so a failed save can simply
  // be tried again.
  EXPECT_EQ(checks(), (std::vector<bool>{false, true, true, true}));
  EXPECT_TRUE(row(0)->isEnabled());
  EXPECT_EQ(server.requests("POST", "/api/v1/projects/p1/access")[0].body, R"({"userIds":["u3","u2","u4"]})");
  EXPECT_EQ(navigator->depth(), 1);
}

// Without a loaded list there is no selection to send, so saving stays disabled until the load has
// succeeded.
TEST_F(AccessTest, AFailedLoadLeavesOnlyLoadStaff) {
  server.on("GET", "/api/v1/projects/p1/access", Reply{500});
  auto* page = new ProjectAccess(api, "p1");
  navigator->push(page);
  WAIT_FOR(!page->errorText().isEmpty());
  EXPECT_EQ(label("accessError"), "Could not load staff access.");
  EXPECT_TRUE(visible("accessIntro"));
  EXPECT_TRUE(visible("loadStaff"));
  EXPECT_TRUE(shownChildren(top(), "staffRow").empty());
  EXPECT_FALSE(child("saveAccess")->isEnabled());

  // Replaces the failing route, and the button then repeats the load on the same page.
  staff(threeStaff);
  click("loadStaff");
  WAIT_FOR(page->staff().has_value());
  EXPECT_FALSE(visible("loadStaff"));
  EXPECT_FALSE(visible("accessError"));
  EXPECT_EQ(checks().size(), 4u);
  EXPECT_EQ(server.requests("GET", "/api/v1/projects/p1/access").size(), 2u);
}

TEST_F(AccessTest, SaveSitsUnderAShortListAndStaysInViewUnderALongOne) {
  // Two rows fit easily into the 900 pixel high window, and sixty do not. Each round opens a new
  // page, so the layout is computed afresh.
  for (int count : {2, 60}) {
    SCOPED_TRACE(count);
    Json users = Json::array();
    for (int i = 0; i < count; ++i) users.push_back(user(("s" + std::to_string(i)).c_str(), "Staff", false));
    staff(users);
    auto* page = new ProjectAccess(api, "p1");
    navigator->push(page);
    WAIT_FOR(page->staff().has_value() && child("saveAccess"));
    // One more turn of the event loop, so that the layout has settled before positions are
    // measured.
    QTest::qWait(0);
    auto* list = shownChild<QScrollArea>(page, "staffList");
    ASSERT_NE(list, nullptr);
    // The button's position is mapped to the page because its own geometry is relative to its
    // parent widget.
    const QRect save(child("saveAccess")->mapTo(page, QPoint(0, 0)), child("saveAccess")->size());
    EXPECT_LE(save.bottom(), page->height());
    if (count == 2) {
      // No empty band between the rows and the button: the list is as tall as its rows.
      EXPECT_LE(list->height(), list->widget()->sizeHint().height());
      EXPECT_LT(save.bottom(), page->height() / 2);
    }
    // A scroll bar range above 0 means that the rows do not all fit, which may be so for the long
    // list only.
    EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, count == 60);
    click("backButton");
    WAIT_FOR(navigator->depth() == 0);
  }
}

TEST_F(AccessTest, RemovingOneselfAndSavingGoesBackToTheTabs) {
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array({projectRecord()})}}});
  server.on("GET", "/api/v1/jira/projects/p1/releases", Reply{200, Json{{"releases", Json::array()}}});
  server.on("POST", "/api/v1/projects/p1/access", Reply::empty(204));
  staff(threeStaff);
  // Replaces the fixture's navigator, since this test needs the real project list as the root and
  // the pages opened from it by clicks.
  navigator = std::make_unique<Navigator>();
  auto* list = new ProjectsPage(api, std::make_shared<Json>(hostAdmin), editorServices());
  navigator->setRoot(list);
  navigator->resize(1280, 900);
  navigator->show();
  WAIT_FOR(shownChild(list, "projectCard"));
  QTest::mouseClick(shownChild(list, "projectCard"), Qt::LeftButton);
  WAIT_FOR(qobject_cast<ProjectPage*>(top()));
  click("editProjectButton");
  WAIT_FOR(qobject_cast<ProjectEditor*>(top()));
  click("manageAccess");
  // Waits for the rows too, as the page is on top before its staff has been loaded and the click
  // below needs the first row.
  WAIT_FOR(qobject_cast<ProjectAccess*>(top()) && !checks().empty());
  // Project page, editor and staff access lie above the list.
  EXPECT_EQ(navigator->depth(), 3);
  // The signed-in user is u1.
  QTest::mouseClick(row(0), Qt::LeftButton);
  click("saveAccess");
  QDialog* dialog = nullptr;
  WAIT_FOR((dialog = openDialog()));
  EXPECT_EQ(dialog->findChild<QLabel*>("confirmTitle")->text(), "Save staff access?");
  EXPECT_EQ(dialog->findChild<QLabel*>("confirmText")->text(),
            "Only selected staff will see this project. If you remove yourself, you will lose access immediately, "
            "even if you created the project or are an administrator.");
  EXPECT_EQ(dialog->findChild<QPushButton*>("confirmAccept")->text(), "Save");
  answer(true);
  // Saving without oneself closes all three pages, not just the top one, because the project is no
  // longer open to this user.
  WAIT_FOR(navigator->depth() == 0);
  EXPECT_EQ(top(), list);
  EXPECT_EQ(server.requests("POST", "/api/v1/projects/p1/access").at(0).body, R"({"userIds":["u3"]})");
  // The list reloads now that the project page has closed.
  WAIT_FOR(server.requests("GET", "/api/v1/projects").size() == 2);
}

// A saved edit leaves the project page open on the very record, now edited; a delete leaves
// nothing to show, so the project page closes with the editor and the list reloads without it.
TEST_F(AccessTest, FromTheProjectPageASavedEditStaysAndADeleteGoesBackToTheReloadedList) {
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array({projectRecord()})}}});
  server.on("GET", "/api/v1/jira/projects/p1/releases", Reply{200, Json{{"releases", Json::array()}}});
  server.on("POST", "/api/v1/projects/p1", Reply::empty(204));
  server.on("POST", "/api/v1/projects/p1/delete", Reply::empty(204));
  navigator = std::make_unique<Navigator>();
  auto* list = new ProjectsPage(api, std::make_shared<Json>(hostAdmin), editorServices());
  navigator->setRoot(list);
  navigator->resize(1280, 900);
  navigator->show();
  WAIT_FOR(shownChild(list, "projectCard"));
  QTest::mouseClick(shownChild(list, "projectCard"), Qt::LeftButton);
  WAIT_FOR(qobject_cast<ProjectPage*>(top()));
  // Kept to tell whether the page survives the save, and later that the delete has destroyed it.
  QPointer<ProjectPage> page = qobject_cast<ProjectPage*>(top());
  click("editProjectButton");
  WAIT_FOR(qobject_cast<ProjectEditor*>(top()));
  QPointer<ProjectEditor> editor = qobject_cast<ProjectEditor*>(top());
  setText("projectName", "Harbour Portal 2");
  setText("jiraSoftwareKey", "HP2");
  click("saveProject");
  WAIT_FOR(!editor);
  // Settled: nothing else closes or reloads after the editor has gone.
  QTest::qWait(50);
  ASSERT_TRUE(page);
  EXPECT_EQ(top(), page.data());
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(server.requests("POST", "/api/v1/projects/p1").size(), 1u);
  // This is the load from the start. Saving an edit must not fetch the list again.
  EXPECT_EQ(server.requests("GET", "/api/v1/projects").size(), 1u);
  EXPECT_EQ(text(*page->project(), "name"), "Harbour Portal 2");
  // Compares addresses: the list and the project page hold the same object, so the edit shows in
  // both without being copied.
  EXPECT_EQ(list->projects()->front().get(), page->project().get());
  EXPECT_EQ(label("pageTitle"), "Harbour Portal 2");
  EXPECT_EQ(label("projectKeyLine"), "Northwind · HP2");
  EXPECT_TRUE(server.requests("POST", "/api/v1/projects/p1/delete").empty());

  // From here on the server no longer knows the project, so the empty list at the end can only
  // come from a new load.
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
  click("editProjectButton");
  WAIT_FOR(qobject_cast<ProjectEditor*>(top()));
  click("deleteProject");
  answer(true);
  WAIT_FOR(server.requests("POST", "/api/v1/projects/p1/delete").size() == 1);
  // Both the editor and the project page have to go, since the page would otherwise show a project
  // that no longer exists.
  WAIT_FOR(!page && navigator->depth() == 0);
  EXPECT_EQ(top(), list);
  WAIT_FOR(shownChild(list, "projectsEmpty"));
  // The first load and the one after the delete, with none in between.
  EXPECT_EQ(server.requests("GET", "/api/v1/projects").size(), 2u);
}

}  // namespace
}  // namespace orvane::test
