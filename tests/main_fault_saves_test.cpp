// Every form that saves, against every hostile answer to its save: it ends with its own
// sentence, in time, its controls usable again and everything entered still in place.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>

#include "fixtures/logo_fixtures.h"
#include "main.h"
#include "main_fault_matrix.h"
#include "main_navigator.h"
#include "notifications_composer.h"
#include "organisations_editor_page.h"
#include "organisations_users_view.h"
#include "orvane_settings_page.h"
#include "projects_access_page.h"
#include "projects_editor_page.h"
#include "projects_service_status_editor.h"
#include "test_server.h"
#include "widget_queries.h"

namespace orvane::test {
namespace {

// Has the Jira keys and canEdit that the forms under test start from. Being in an unnamed
// namespace, it does not clash with the function of the same name in the load tests.
Json projectRecord() {
  return Json{{"id", "p1"},
              {"name", "Harbour Portal"},
              {"clientCode", "northwind"},
              {"clientName", "Northwind"},
              {"jiraSoftwareKey", "HP"},
              {"jiraServiceDeskKey", "HPSD"},
              {"canEdit", true},
              {"serviceStatus", "Operational"}};
}

// One row of the table, its functions used in this order: routes, make, ready, fillAndSave, then
// busy until the save is over, and last expect, error and kept. Each casts the widget to the type
// its own make returned, so a change of form touches them all.
struct SaveScreen {
  const char* name;
  // A run counts as ended only once this path has received a POST, so it must be exactly the one
  // the form saves to.
  std::string path;  // the POST that meets the fault
  QString sentence;
  // Sound answers for whatever the form asks besides the save under test, so that only the save
  // meets the fault.
  std::function<void(TestServer&)> routes;
  std::function<QWidget*(Api&)> make;
  // Some forms load before they can be filled; the test waits up to five seconds for this. Forms
  // without a load return true at once.
  std::function<bool(QWidget*)> ready;
  // Enters what the user types, then saves. Buttons are pressed without a click: of the forms
  // open side by side, a modal question of one would take the input of all.
  std::function<void(QWidget*)> fillAndSave;
  // Read again and again while waiting. It has to fall back to false after a failure, or the form
  // is reported as still saving.
  std::function<bool(QWidget*)> busy;
  std::function<QString(QWidget*)> error;
  // What was entered is still there.
  std::function<bool(QWidget*)> kept;
  // The sentence a fault ends in, none for a save that succeeded; unset, the sentence for every
  // fault but the answers that are objects or empty.
  std::function<std::optional<QString>(const Fault&)> expect = nullptr;
  // Forms that take long to build and fill: side by side, the time limit of the first would run
  // out while the others are still being filled.
  bool oneAtATime = false;
};

// A save answered with an object, even one without anything the form reads, or with nothing,
// has succeeded.
bool succeeds(const Fault& fault) { return fault.kind == FaultKind::shape || std::string(fault.name) == "empty 200"; }

// Answers the questions forms ask on their way: the composer's recipients, the organisation
// editor's sign-in instructions after a save. Pressed without a click: of the forms open side by
// side, only the newest question takes input.
void answerQuestions() {
  // Looks through every window of the application, so one call serves all the forms of a batch.
  // The test calls it at each poll, because a question only appears once an earlier answer has
  // arrived.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // A dialog already answered may still exist while hidden, and must not be pressed a second
    // time.
    if (!widget->isVisible()) continue;
    const QString name = widget->objectName();
    // The object name decides which button accepts. Any other window, the forms themselves
    // included, gives null and is passed over.
    const char* button = name == "recipientConfirmation"     ? "confirmationAccept"
                         : name == "organisationSavedDialog" ? "instructionsDone"
                         : name == "confirmDialog"           ? "confirmAccept"
                                                             : nullptr;
    if (!button) continue;
    // Calling click on the button reaches it directly, where a simulated mouse press would be
    // blocked by another modal window.
    if (auto* accept = widget->findChild<QPushButton*>(button)) accept->click();
  }
}

// Shared by both composer cases, as a failed preview and a failed send end in the same words.
const QString composerFailure = QStringLiteral("Could not confirm sending. Retry safely with the same request.");

// Builds two cases from one form. Sending takes two requests, a preview and then the send, and the
// path says which of them meets the fault; the sentences expected differ accordingly.
SaveScreen composer(const char* name, std::string path) {
  const bool sending = path == "/api/v1/notifications/send";
  SaveScreen screen{
      name, path, composerFailure,
      [](TestServer& server) {
        // Lists one recipient, so that the send case gets past the preview to the confirmation
        // that answerQuestions accepts. In the preview case the test registers the fault for this
        // same path afterwards.
        server.on("POST", "/api/v1/notifications/preview",
                  Reply{200, Json{{"targetName", "Harbour Portal"},
                                  {"recipients", Json::array({Json{{"id", "u2"}, {"displayName", "Bo"}}})}}});
      },
      [](Api& api) { return new NotificationComposer(api, "project", "p1", "Harbour Portal"); },
      [](QWidget*) { return true; },
      [](QWidget* w) {
        auto* c = static_cast<NotificationComposer*>(w);
        c->titleField()->setText("Maintenance");
        c->messageField()->setPlainText("Down at noon");
        c->bodyField()->setPlainText("For an hour");
        // Starts the preview only; the send follows once the recipients are confirmed.
        c->sendButton()->click();
      },
      [](QWidget* w) { return static_cast<NotificationComposer*>(w)->busy(); },
      [](QWidget* w) { return static_cast<NotificationComposer*>(w)->errorText(); },
      // After a failed send the fields stay locked, so that the retry sends the very same request.
      [](QWidget* w) {
        auto* c = static_cast<NotificationComposer*>(w);
        // Visibility counts too: the composer must stay open after a failure, with its button
        // ready for the retry.
        return c->titleField()->text() == "Maintenance" && c->messageField()->toPlainText() == "Down at noon" &&
               c->bodyField()->toPlainText() == "For an hour" && c->isVisible() && c->sendButton()->isEnabled();
      }};
  // Captures by value, as the function is called long after composer has returned.
  screen.expect = [sending](const Fault& fault) -> std::optional<QString> {
    if (!sending) return composerFailure;  // a preview must list the recipients
    // Comes before the status checks, though the order does not matter here: faults that are not
    // of kind status carry status 0 and so match neither 409 nor 429.
    if (succeeds(fault)) return std::nullopt;
    // A conflict and a rate limit have sentences of their own. All other failures, a 401 or a
    // reset connection alike, fall through to the common one.
    if (fault.status == 409) return QStringLiteral("Recipients changed. Click Send to review the updated full list.");
    if (fault.status == 429)
      return QStringLiteral(
          "Too many notifications sent in a short time. Wait a minute, then retry safely with the same request.");
    return composerFailure;
  };
  return screen;
}

void PrintTo(const SaveScreen& screen, std::ostream* out) { *out << screen.name; }

// Gives null when no child has that type and name. Most callers use the result unchecked, so the
// names here must match the object names the forms set.
template <typename T>
T* named(QWidget* root, const char* name) {
  return root->findChild<T*>(name);
}

// A client on single sign-on with its logo: everything a save needs is there.
Json ssoClient() {
  // Meets what the editor's refusal sentence asks for: HTTPS endpoints and a landscape logo, here
  // 40 by 20. The record only says that a client secret exists and does not contain it, so a
  // secret in the field can only come from the test's typing.
  return Json{{"name", "Northwind"},
              {"code", "northwind"},
              {"kind", "client"},
              {"logoType", "image/png"},
              {"logoData", solidPng(40, 20, QColor("#1d4e89"))},
              {"authentication", "sso"},
              {"issuer", "https://id.northwind.example"},
              {"hasClientSecret", true},
              {"sso", Json{{"authorizationUri", "https://id.northwind.example/authorize"},
                           {"tokenUri", "https://id.northwind.example/token"},
                           {"jwkSetUri", "https://id.northwind.example/jwks"},
                           {"clientId", "portal"},
                           {"authenticationMethod", "client_secret_post"}}}};
}

// Changes one ordinary field and the secret, then saves. Its refusals fall into four sentences,
// chosen by expect below.
SaveScreen organisationEditor() {
  SaveScreen screen{
      "organisation editor",
      "/api/v1/organisations/northwind",
      "Could not save. Check required fields, public HTTPS SSO endpoints and a valid landscape SVG/PNG (up to 2 MB).",
      [](TestServer& server) {
        server.on("GET", "/api/v1/organisations/northwind/users",
                  Reply{200, Json{{"users", Json::array()}, {"readOnly", false}}});
      },
      [](Api& api) { return new OrganisationEditor(api, std::make_shared<Json>(ssoClient())); },
      [](QWidget*) { return true; },
      [](QWidget* w) {
        // The secret is entered as well because a form that reloaded its record after a failure
        // would lose it: the record has no secret to restore.
        auto* editor = static_cast<OrganisationEditor*>(w);
        editor->editOf("name")->setText("Northwind Renamed");
        editor->editOf("clientSecret")->setText("new secret");
        named<QPushButton>(w, "saveOrganisation")->click();
      },
      [](QWidget* w) { return static_cast<OrganisationEditor*>(w)->saving(); },
      [](QWidget* w) { return static_cast<OrganisationEditor*>(w)->errorText(); },
      [](QWidget* w) {
        auto* editor = static_cast<OrganisationEditor*>(w);
        return editor->editOf("name")->text() == "Northwind Renamed" &&
               editor->editOf("clientSecret")->text() == "new secret" &&
               named<QPushButton>(w, "saveOrganisation")->isEnabled();
      }};
  // Keeps its own copy of the sentence, since the local screen is gone by the time this is called.
  // A 409 and a 403 have their own sentences, the other statuses (401, 404, 429, 500 and 302) give
  // the refusal, and malformed answers and broken exchanges give the connection sentence.
  screen.expect = [refused = screen.sentence](const Fault& fault) -> std::optional<QString> {
    if (succeeds(fault)) return std::nullopt;
    if (fault.status == 409) return QStringLiteral("That organisation code is already in use.");
    if (fault.status == 403) return QStringLiteral("Only Orvane host administrators can manage organisations.");
    if (fault.kind == FaultKind::status) return refused;
    return QStringLiteral("Could not save organisation. Check your connection and retry.");
  };
  // Makes the test use batches of one, so this form goes through the 16 faults in 16 rounds.
  screen.oneAtATime = true;
  return screen;
}

// Covers an action on a listed user. Nothing is typed here, so what must survive a failure is the
// list itself.
SaveScreen userChange() {
  SaveScreen screen{"organisation user change", "/api/v1/organisations/northwind/users/u2/role",
                    "Action failed. Check permissions and retry.",
                    [](TestServer& server) {
                      // One user, u2, whose role the save changes; kept looks for exactly this
                      // entry afterwards.
                      server.on("GET", "/api/v1/organisations/northwind/users",
                                Reply{200, Json{{"users", Json::array({Json{{"id", "u2"},
                                                                            {"displayName", "Bo"},
                                                                            {"email", "bo@northwind.example"},
                                                                            {"role", "user"}}})},
                                                {"readOnly", false}}});
                    },
                    [](Api& api) {
                      return new OrganisationUsers(
                          api, "northwind", [] {}, false);
                    },
                    [](QWidget* w) { return static_cast<OrganisationUsers*>(w)->users().has_value(); },
                    [](QWidget* w) {
                      // Calls the action directly instead of going through the controls of the
                      // row. The path must equal the one of this case, or the fault is never met.
                      static_cast<OrganisationUsers*>(w)->perform("/api/v1/organisations/northwind/users/u2/role",
                                                                  Json{{"role", "administrator"}});
                    },
                    [](QWidget* w) { return static_cast<OrganisationUsers*>(w)->busy(); },
                    [](QWidget* w) { return static_cast<OrganisationUsers*>(w)->errorText(); },
                    // The list stays as it was.
                    [](QWidget* w) {
                      // Checks presence before size, and size before the first entry, so a list
                      // that was dropped or emptied makes this false instead of being read.
                      const auto& users = static_cast<OrganisationUsers*>(w)->users();
                      return users && users->size() == 1 && text(*users->front(), "id") == "u2";
                    }};
  // Tells a refusal from a lost answer: any status but 409 says to check permissions, while
  // malformed answers and broken exchanges say to check the connection. A 403 has no sentence of
  // its own here, unlike in the organisation editor.
  screen.expect = [refused = screen.sentence](const Fault& fault) -> std::optional<QString> {
    if (succeeds(fault)) return std::nullopt;
    if (fault.status == 409)
      return QStringLiteral("Email already exists or authentication changed. Refresh and check organisation settings.");
    if (fault.kind == FaultKind::status) return refused;
    return QStringLiteral("Action failed. Check your connection and retry.");
  };
  return screen;
}

// A staff row by the user it stands for.
QCheckBox* staffRow(QWidget* page, const char* userId) {
  // All rows share one object name, so the userId property tells them apart. Null until the row
  // exists, which staffAccess uses as its sign that the list has loaded.
  for (auto* row : page->findChildren<QCheckBox*>("staffRow"))
    if (row->property("userId").toString() == userId) return row;
  return nullptr;
}

// Sets no expect, so the common rule applies: no error for the empty 200 and the records of the
// wrong type, and the one sentence for every other fault.
SaveScreen staffAccess() {
  return {
      "staff access", "/api/v1/projects/p1/access", "Could not save staff access.",
      [](TestServer& server) {
        // One user with access and one without, so that the test can change a row in each
        // direction.
        server.on("GET", "/api/v1/projects/p1/access",
                  Reply{200, Json{{"users", Json::array({Json{{"id", "u2"}, {"name", "Bo"}, {"granted", true}},
                                                         Json{{"id", "u3"}, {"name", "Cy"}, {"granted", false}}})}}});
      },
      [](Api& api) { return new ProjectAccess(api, "p1"); }, [](QWidget* w) { return staffRow(w, "u3") != nullptr; },
      [](QWidget* w) {
        // Turns both rows round: u3 from off to on, u2 from on to off. A page that went back to
        // the loaded state after a failure would show in either row.
        staffRow(w, "u3")->setChecked(true);
        staffRow(w, "u2")->setChecked(false);
        named<QPushButton>(w, "saveAccess")->click();
      },
      [](QWidget* w) { return static_cast<ProjectAccess*>(w)->saving(); },
      [](QWidget* w) { return static_cast<ProjectAccess*>(w)->errorText(); },
      // The choice as it was made, the rows usable again.
      [](QWidget* w) {
        return staffRow(w, "u3")->isChecked() && !staffRow(w, "u2")->isChecked() && staffRow(w, "u3")->isEnabled() &&
               named<QPushButton>(w, "saveAccess")->isEnabled();
      }};
}

// The longer cases have functions of their own above; those written out here leave expect and
// oneAtATime at their defaults.
std::vector<SaveScreen> screens() {
  return {
      {"platform settings", "/api/v1/orvane-settings", "Could not save Orvane Settings.",
       [](TestServer& server) {
         // Nothing is configured yet, so what the fields hold afterwards can only be what the test
         // entered.
         server.on("GET", "/api/v1/orvane-settings", Reply{200, Json{{"configured", Json::array()}}});
       },
       [](Api& api) { return new OrvaneSettings(api); },
       [](QWidget* w) { return !static_cast<OrvaneSettings*>(w)->busy(); },
       [](QWidget* w) {
         // Fills one single-line and one multi-line field, as the two are different widgets and
         // both must keep their text.
         named<QLineEdit>(w, "settingField_openaiApiKey")->setText("sk-123");
         named<QPlainTextEdit>(w, "settingField_pushPublicConfig")->setPlainText("{\"a\": 1}");
         named<QPushButton>(w, "saveSettingsButton")->click();
       },
       [](QWidget* w) { return static_cast<OrvaneSettings*>(w)->busy(); },
       [](QWidget* w) { return static_cast<OrvaneSettings*>(w)->errorText(); },
       [](QWidget* w) {
         auto* page = static_cast<OrvaneSettings*>(w);
         return page->entered("openaiApiKey") == "sk-123" && page->entered("pushPublicConfig") == "{\"a\": 1}" &&
                named<QLineEdit>(w, "settingField_openaiApiKey")->isEnabled();
       }},
      {"service status", "/api/v1/projects/p1/service-status",
       "Could not update service status. Check your connection and permissions.", [](TestServer&) {},
       [](Api& api) { return new ServiceStatusEditor(api, std::make_shared<Json>(projectRecord())); },
       [](QWidget*) { return true; },
       [](QWidget* w) {
         // Picks the last choice by position, so the test does not depend on the names of the
         // statuses; kept works out the same position again.
         auto* choice = named<QComboBox>(w, "statusChoice");
         choice->setCurrentIndex(choice->count() - 1);
         named<QPlainTextEdit>(w, "statusMessage")->setPlainText("Search is slow");
         named<QPushButton>(w, "statusSave")->click();
       },
       [](QWidget* w) { return static_cast<ServiceStatusEditor*>(w)->saving(); },
       [](QWidget* w) { return static_cast<ServiceStatusEditor*>(w)->errorText(); },
       [](QWidget* w) {
         auto* editor = static_cast<ServiceStatusEditor*>(w);
         auto* choice = named<QComboBox>(w, "statusChoice");
         return editor->message() == "Search is slow" && choice->currentIndex() == choice->count() - 1 &&
                editor->isVisible() && named<QPushButton>(w, "statusSave")->isEnabled();
       }},
      {"project editor", "/api/v1/projects/p1",
       "Could not save project. Check permissions, required fields and the SVG/PNG logo (up to 2 MB).",
       [](TestServer& server) {
         // Offers northwind, the clientCode of the project record, so that the client of the
         // edited project is among the options.
         server.on(
             "GET", "/api/v1/projects/options",
             Reply{200, Json{{"organisations", Json::array({Json{{"code", "northwind"}, {"name", "Northwind"}}})}}});
       },
       [](Api& api) {
         // Given a record, the editor changes project p1 and saves to its path; the load test
         // passes null in its place.
         return new ProjectEditor(api, std::make_shared<Json>(hostAdmin), std::make_shared<Json>(projectRecord()), {});
       },
       [](QWidget* w) { return !static_cast<ProjectEditor*>(w)->loadingOptions(); },
       [](QWidget* w) {
         named<QLineEdit>(w, "projectName")->setText("Harbour Portal 2");
         named<QLineEdit>(w, "jiraSoftwareKey")->setText("HP2");
         named<QPushButton>(w, "saveProject")->click();
       },
       [](QWidget* w) { return static_cast<ProjectEditor*>(w)->busy(); },
       [](QWidget* w) { return static_cast<ProjectEditor*>(w)->errorText(); },
       [](QWidget* w) {
         // Compares with the new values, which differ from the record's "Harbour Portal" and "HP",
         // so a form reset to its record fails.
         return named<QLineEdit>(w, "projectName")->text() == "Harbour Portal 2" &&
                named<QLineEdit>(w, "jiraSoftwareKey")->text() == "HP2" &&
                named<QLineEdit>(w, "projectName")->isEnabled();
       }},
      organisationEditor(),
      userChange(),
      staffAccess(),
      composer("composer preview", "/api/v1/notifications/preview"),
      composer("composer send", "/api/v1/notifications/send"),
  };
}

// One server, client and form per fault. The server comes first because the members after it read
// its address as they are initialised.
struct SaveRun {
  std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
  Fault fault = faults(server->baseUrl()).front();
  std::unique_ptr<Api> api = std::make_unique<Api>(server->baseUrl(), faultOptions(*server));
  std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>();
  // Turns null by itself when the form is deleted, as a dialog may be after a save, so the checks
  // can ask whether it still exists.
  QPointer<QWidget> widget;

  // Deletes the form first, as a dialog shown by itself is never handed to the navigator; if it is
  // already gone, deleting null does nothing. The event loop then turns once between closing the
  // client and stopping the server, for what is still pending.
  ~SaveRun() {
    delete widget.data();
    navigator.reset();
    api->close();
    QTest::qWait(0);
    server->stop();
  }
};

class FaultSavesTest : public ::testing::TestWithParam<SaveScreen> {
 protected:
  FaultSavesTest() { applyTheme(orvaneTheme(Brightness::light)); }
};

// Goes through the faults in batches of three steps: build all forms, fill and save them, then
// wait for all and check each. The fault answers only the save, so every form first gets as far as
// a user would.
TEST_P(FaultSavesTest, EveryFailedSaveKeepsWhatWasEntered) {
  const SaveScreen& screen = GetParam();
  // The request must have arrived first, since a form that has not begun to save is not busy
  // either. The composer, for one, is between two requests while its recipients await
  // confirmation, and must not count as ended then.
  auto ended = [&](const SaveRun& run) {
    // A dialog that saved has closed, and stays busy.
    return !run.server->requests("POST", screen.path).empty() &&
           (!run.widget || !run.widget->isVisible() || !screen.busy(run.widget));
  };
  const std::size_t count = faults(QString()).size();
  const std::size_t batch = screen.oneAtATime ? 1 : faultBatch;
  for (std::size_t first = 0; first < count; first += batch) {
    std::vector<std::unique_ptr<SaveRun>> runs;
    for (std::size_t i = first; i < std::min(count, first + batch); ++i) {
      auto run = std::make_unique<SaveRun>();
      // The list is built anew with this server's address, which the redirect needs; the index
      // picks the same fault as in the count above.
      run->fault = faults(run->server->baseUrl())[i];
      screen.routes(*run->server);
      run->server->on("GET", "/elsewhere", Reply{200, Json::object()});
      // Registered after the routes of the case, because the composer's preview case has a sound
      // answer for this same path among them.
      run->server->on("POST", screen.path, run->fault.reply);
      run->widget = screen.make(*run->api);
      // A dialog is a window of its own and is shown directly; a page needs the navigator as its
      // window. Both must be visible, as ended takes a hidden form for a closed one.
      if (qobject_cast<QDialog*>(run->widget.data())) {
        run->widget->show();
      } else {
        run->navigator->setRoot(run->widget);
        run->navigator->resize(1280, 900);
        run->navigator->show();
      }
      runs.push_back(std::move(run));
    }
    // Filling waits until the whole batch is built, so the loads of all the forms can run together
    // during the first wait.
    for (const auto& run : runs) {
      SCOPED_TRACE(run->fault.name);
      // Stops the test if a form never gets ready, as fillAndSave uses fields that may not exist
      // yet.
      ASSERT_TRUE(QTest::qWaitFor([&] { return screen.ready(run->widget); }, 5000)) << "not ready";
      screen.fillAndSave(run->widget);
    }
    // Each stall ends at the limit of one of the two waits; a hang would never end. The checks
    // below name whichever did not end.
    (void)QTest::qWaitFor(
        [&] {
          // Has to run inside the wait: without it the composer would stay at its confirmation, no
          // send would arrive, and the run would never end.
          answerQuestions();
          return std::all_of(runs.begin(), runs.end(), [&](const auto& run) { return ended(*run); });
        },
        faultPatience);
    for (const auto& run : runs) {
      const Fault& fault = run->fault;
      SCOPED_TRACE(fault.name);
      ASSERT_TRUE(ended(*run)) << "still saving";
      // The case's own expect decides if it is set; otherwise a fault that counts as success gives
      // none and the rest give the sentence of the case.
      const std::optional<QString> sentence = screen.expect     ? screen.expect(fault)
                                              : succeeds(fault) ? std::nullopt
                                                                : std::optional(screen.sentence);
      // After a success the form may be gone or hidden, so only a form that still exists is asked,
      // and it must show no error. What was entered is not checked, as it has been saved.
      if (!sentence) {
        if (run->widget) {
          EXPECT_EQ(screen.error(run->widget).toStdString(), "");
        }
        continue;
      }
      // A failed save must not close the form. Stopping here also keeps the checks below from
      // reading through a null pointer.
      ASSERT_TRUE(run->widget) << "the form closed";
      EXPECT_EQ(screen.error(run->widget).toStdString(), sentence->toStdString());
      EXPECT_TRUE(screen.kept(run->widget));
      // Nothing may have followed the redirect: the 302 has to end as a failed save, not as a GET
      // elsewhere that succeeds.
      EXPECT_TRUE(run->server->requests("GET", "/elsewhere").empty());
    }
  }
}

// The case names are cut to letters and digits, so "composer send" becomes composersend; a new
// case needs a name that is still unique after that.
INSTANTIATE_TEST_SUITE_P(Forms, FaultSavesTest, ::testing::ValuesIn(screens()), FaultCaseName());

}  // namespace
}  // namespace orvane::test
