// Renders the organisations tab and the organisation editor in light and dark, 599 and 1280 wide,
// to PNG files, from real widgets driven against the in-process server:
// organisations_screenshots OUTDIR
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "../fixtures/logo_fixtures.h"
#include "main_navigator.h"
#include "main_workspace.h"
#include "organisations_editor_page.h"
#include "organisations_page.h"
#include "screenshot_fixture.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Wraps the shapes in an SVG document and returns it as base64, the form logoData has. Each arg()
// fills the lowest marker left, in all its places: 120 and 60 give width 120, height 60 and a
// viewBox of "0 0 120 60". The body goes in last, so no later arg() can alter it.
std::string svg(const char* body, int width, int height) {
  return base64Of(
      QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%2" viewBox="0 0 %1 %2">%3</svg>)")
          .arg(width)
          .arg(height)
          .arg(body)
          .toUtf8());
}

// A client record that signs in by sso unless the caller overwrites it. With an empty logo both
// logo keys are left out, rather than sent empty.
Json client(const char* code, const char* name, const std::string& logo) {
  Json o = {{"name", name}, {"code", code}, {"kind", "client"}, {"authentication", "sso"}};
  if (!logo.empty()) {
    o["logoType"] = "image/svg+xml";
    o["logoData"] = logo;
  }
  return o;
}

// Five clients that differ in what the page has to show: sso, google and password sign-in, three
// with a logo and two without, and one very long name. The sso client has to stay first, because
// pages() takes the logo of element 0 for its upload.
std::vector<Json> several() {
  Json northwind = client(
      "northwind", "Northwind Traders",
      svg(R"(<rect width="120" height="60" rx="10" fill="#1d4e89"/><circle cx="30" cy="30" r="16" fill="#f4d35e"/>)",
          120, 60));
  // The record says only that a secret exists and does not carry it.
  northwind["hasClientSecret"] = true;
  northwind["sso"] = Json{{"issuer", "https://id.northwind.example"},
                          {"authorizationUri", "https://id.northwind.example/oauth2/authorize"},
                          {"tokenUri", "https://id.northwind.example/oauth2/token"},
                          {"jwkSetUri", "https://id.northwind.example/oauth2/keys"},
                          {"clientId", "orvane-portal"},
                          {"authenticationMethod", "client_secret_basic"}};
  Json greenfield = client(
      "greenfield.coop", "Greenfield Co-op",
      svg(R"(<path d="M30 4 C44 22 52 30 52 42 A22 22 0 0 1 8 42 C8 30 16 22 30 4 Z" fill="#0b6e4f"/>)", 60, 60));
  greenfield["authentication"] = "google";
  greenfield["googleDomain"] = "greenfield.example";
  Json harbour = client(
      "harbour", "Harbour Freight",
      svg(R"(<rect width="120" height="60" rx="10" fill="#7a1f5c"/><rect x="20" y="20" width="80" height="20" fill="#fff"/>)",
          120, 60));
  harbour["authentication"] = "password";
  Json demo = client("demo", "Demo Organisation", "");
  Json bluePeak = client("blue-peak", "Blue Peak Logistics with a rather long registered company name", "");
  return {northwind, greenfield, harbour, demo, bluePeak};
}

struct Shooter : ScreenshotFixture {
  // Registers the answers for one list of organisations. They are fixed when registered, so a
  // different list needs another call before the window that is to show it signs in. The host
  // organisation has a route of its own and is not part of the list.
  void serve(const std::vector<Json>& organisations) {
    Json array = Json::array();
    for (const Json& o : organisations) array.push_back(o);
    server.on("GET", "/api/v1/organisations", Reply{200, Json{{"organisations", array}}});
    server.on("GET", "/api/v1/organisations/own",
              Reply{200, Json{{"name", "Orvane Lumetra"},
                              {"code", "orvane.lumetra"},
                              {"kind", "host"},
                              {"authentication", "password"}}});
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array()}}});
    // One enabled administrator with sessions, and one disabled user with none and without a
    // position, so the users tab shows both kinds of row.
    Json users = Json::array();
    users.push_back(Json{{"id", "u1"},
                         {"displayName", "Ada Lovelace"},
                         {"email", "ada@northwind.example"},
                         {"position", "Operations lead"},
                         {"role", "administrator"},
                         {"enabled", true},
                         {"sessions", 2}});
    users.push_back(Json{{"id", "u2"},
                         {"displayName", "Grace Hopper"},
                         {"email", "grace@northwind.example"},
                         {"role", "user"},
                         {"enabled", false},
                         {"sessions", 0}});
    server.on("GET", "/api/v1/organisations/*",
              Reply{200, Json{{"users", users},
                              {"readOnly", false},
                              {"canManageRoles", true},
                              {"canDeleteUsers", true},
                              {"canEditUsers", true}}});
    // Gives the names of the settings that are configured, not their values.
    server.on("GET", "/api/v1/orvane-settings", Reply{200, Json{{"configured", {"jiraApiKey", "openaiApiKey"}}}});
  }

  // Signs in as an administrator of the host organisation and ends on the loaded organisations
  // tab, where the cards can be clicked.
  void signIn(int width) {
    Json admin = user("a1", "orvane.lumetra", "administrator", "host");
    admin["displayName"] = "Morgan Ellery";
    admin["organisationName"] = "Orvane Lumetra";
    // The vault belongs to the fixture and outlives close(). Emptying it keeps an entry from an
    // earlier window out of the restore, so each window begins at the sign-in form.
    vault->entries.clear();
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(admin)});
    start(width, 1000);
    waitFor([&] { return !session().restoring(); });
    ws().organisationController()->setText("demo");
    pressContinue();
    waitFor([&] { return session().currentUser() != nullptr; });
    // The tab is chosen by position: index 3 has to be the organisations tab, or the wait below
    // runs to its limit.
    find<QTabBar>("tabBar")->setCurrentIndex(3);
    waitFor([&] {
      auto* page = app().findChild<OrganisationsPage*>();
      return page && page->loaded();
    });
  }

  // Clicks the card with this code and waits for an editor, giving null if none appears in time.
  // The wait accepts any editor in the window, so an earlier one has to be gone before this is
  // called.
  OrganisationEditor* open(const char* code) {
    for (QWidget* card : app().findChildren<QWidget*>("organisationCard"))
      if (card->property("organisationCode").toString() == code) QTest::mouseClick(card, Qt::LeftButton);
    OrganisationEditor* editor = nullptr;
    waitFor([&] { return (editor = app().findChild<OrganisationEditor*>()) != nullptr; });
    return editor;
  }

  // Saves each tab in turn, adding its index to the prefix, as in
  // editor-client-1280-tab0-light.png, and goes back to the first tab so that the next shots start
  // from there. With a null editor it does nothing.
  void tabs(OrganisationEditor* editor, const QString& prefix) {
    if (!editor) return;
    auto* bar = editor->findChild<QTabBar*>("editorTabs");
    for (int i = 0; i < bar->count(); ++i) {
      bar->setCurrentIndex(i);
      save(&app(), prefix + QStringLiteral("-tab%1").arg(i));
    }
    bar->setCurrentIndex(0);
  }

  // Goes through two widths and three lists, with a new window for each of the six pairs. Each
  // pair gives a shot of the list, and only "several" goes on to the editors and dialogs. Those
  // steps share one window and depend on each other: each editor has to be closed, and the list
  // loaded, before the next card is clicked.
  void pages() {
    for (int width : {599, 1280}) {
      const QString w = QString::number(width);
      struct List {
        const char* name;
        std::vector<Json> organisations;
      };
      for (const List& l :
           {List{"empty", {}}, List{"demo", {client("demo", "Demo Organisation", "")}}, List{"several", several()}}) {
        // Comes before signIn(), which already waits for the page to load this list.
        serve(l.organisations);
        signIn(width);
        save(&app(), QStringLiteral("organisations-%1-%2").arg(l.name, w));
        // Only this list has all the client cards opened below.
        if (std::string_view(l.name) == "several") {
          if (OrganisationEditor* client = open("northwind")) {
            tabs(client, "editor-client-" + w);
            // Shorter, the authentication tab scrolls while the others do not.
            app().resize(width, 720);
            tabs(client, "editor-client-short-" + w);
            // Back to the full height, or the later shots would be taken in the short window.
            app().resize(width, 1000);
          }
          // A google client's authentication tab.
          find<QPushButton>("closeEditor")->click();
          // Both waits are needed: open() would otherwise find the old editor, or look for cards
          // while the list is still loading.
          waitFor([&] { return !app().findChild<OrganisationEditor*>(); });
          waitFor([&] { return app().findChild<OrganisationsPage*>()->loaded(); });
          if (OrganisationEditor* editor = open("greenfield.coop")) {
            editor->selectTab(OrganisationEditor::authentication);
            save(&app(), "editor-google-" + w);
            find<QPushButton>("closeEditor")->click();
            waitFor([&] { return !app().findChild<OrganisationEditor*>(); });
            waitFor([&] { return app().findChild<OrganisationsPage*>()->loaded(); });
          }
          // A password client's: nothing more to fill in.
          if (OrganisationEditor* editor = open("harbour")) {
            editor->selectTab(OrganisationEditor::authentication);
            save(&app(), "editor-password-" + w);
            find<QPushButton>("closeEditor")->click();
            waitFor([&] { return !app().findChild<OrganisationEditor*>(); });
            waitFor([&] { return app().findChild<OrganisationsPage*>()->loaded(); });
          }
          if (OrganisationEditor* host = open("orvane.lumetra")) {
            tabs(host, "editor-host-" + w);
            // The notice of a saved setting, clear of "Close" at the window's bottom.
            server.on("POST", "/api/v1/orvane-settings", Reply::empty(204));
            host->selectTab(OrganisationEditor::settings);
            if (auto* button = find<QPushButton>("saveSettingsButton")) {
              // The button may not be enabled as soon as its tab is shown, and a click on a
              // disabled button does nothing.
              waitFor([&] { return button->isEnabled(); });
              button->click();
              // The notice is transient, so it is grabbed as soon as it is visible.
              waitFor([&] {
                auto* notice = app().findChild<QLabel*>("transientNotice");
                return notice && notice->isVisible();
              });
              save(&app(), "editor-host-settings-saved-" + w);
            }
            host->selectTab(OrganisationEditor::details);
          }
          // Closes the host editor, which the block above leaves open.
          find<QPushButton>("closeEditor")->click();
          waitFor([&] { return !app().findChild<OrganisationEditor*>(); });
          waitFor([&] { return app().findChild<OrganisationsPage*>()->loaded(); });
          // Adding: the messages of a first save, then the instructions dialog.
          find<QWidget>("addOrganisationButton")->setFocus();
          QTest::mouseClick(find<QWidget>("addOrganisationButton"), Qt::LeftButton);
          OrganisationEditor* editor = nullptr;
          waitFor([&] { return (editor = app().findChild<OrganisationEditor*>()) != nullptr; });
          // Values for the two shots named invalid: a code with a space and an issuer on plain
          // http. They sit on different tabs, so one save() is followed by a shot of each. The
          // steps below replace both before saving again.
          editor->editOf("code")->setText("North Wind");
          editor->selectTab(OrganisationEditor::authentication);
          editor->editOf("issuer")->setText("http://id.example");
          editor->save();
          save(&app(), "editor-add-invalid-" + w);
          editor->selectTab(OrganisationEditor::details);
          save(&app(), "editor-add-details-invalid-" + w);
          // The instructions in this answer are what the dialog after the second save shows.
          server.on("POST", "/api/v1/organisations",
                    Reply{200, Json{{"instructions",
                                     "Configure your identity provider:\n\nRedirect URI: "
                                     "https://workspace.orvane.example/api/v1/auth/sso/callback/acme\n"
                                     "Scopes: openid email profile\nSign-in organisation code: acme\n\n"
                                     "Users appear in the Users tab after their first sign-in."}}});
          editor->editOf("name")->setText("Acme Industries");
          editor->editOf("code")->setText("acme");
          // Each field gets an https address that ends in its own key, so the fields can be told
          // apart in the shot.
          for (const char* key : {"issuer", "authorizationUri", "tokenUri", "jwkSetUri"})
            editor->editOf(key)->setText("https://id.acme.example/" + QString(key));
          editor->editOf("clientId")->setText("portal");
          editor->editOf("clientSecret")->setText("secret");
          // pickLogo() takes its file from here, so no file dialog has to be driven. The path is
          // set and the file written before the call.
          pickedFile = dir.filePath("acme.svg");
          {
            // The inner block closes the file at its end, so its bytes are written out before
            // pickLogo() reads it.
            QFile file(*pickedFile);
            file.open(QIODevice::WriteOnly);
            // Turns the base64 logo of the first client back into plain SVG, as a file on disk
            // would hold it.
            file.write(QByteArray::fromBase64(QByteArray::fromStdString(several()[0]["logoData"].get<std::string>())));
          }
          editor->pickLogo();
          // The logo reaches the form some time after pickLogo(), so both the shot and the save
          // wait for it.
          waitFor([&] { return !editor->form().logoData.isEmpty(); });
          editor->selectTab(OrganisationEditor::details);
          save(&app(), "editor-add-details-" + w);
          editor->save();
          QDialog* dialog = nullptr;
          waitFor([&] { return (dialog = openDialog("organisationSavedDialog")) != nullptr; });
          if (dialog) {
            save(dialog, "dialog-instructions-" + w);
            dialog->accept();
            // The editor is grabbed again only once the save has ended, which is waited for after
            // the dialog is accepted.
            waitFor([&] { return !editor->saving(); });
            save(&app(), "editor-created-" + w);
          }
          find<QPushButton>("closeEditor")->click();
          waitFor([&] { return !app().findChild<OrganisationEditor*>(); });
          waitFor([&] { return app().findChild<OrganisationsPage*>()->loaded(); });
          // Not done through open(), which would wait its full five seconds for an editor: the
          // demo card brings up a dialog instead.
          for (QWidget* card : app().findChildren<QWidget*>("organisationCard"))
            if (card->property("organisationCode").toString() == "demo") QTest::mouseClick(card, Qt::LeftButton);
          // dialog still holds the pointer from the save above. The wait overwrites it on each
          // poll, so it ends as the demo dialog or null and the old one is not used again.
          waitFor([&] { return (dialog = openDialog("demoOrganisationDialog")) != nullptr; });
          if (dialog) {
            save(dialog, "dialog-demo-" + w);
            dialog->reject();
          }
        }
        // Ends this window before the next pair registers its list and signs in afresh.
        close();
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The exit status is 2 when the output directory is not given and otherwise 0, even if a wait
  // ran out and a shot was left out, so the files themselves have to be looked at.
  return runScreenshots<Shooter>(argc, argv, "organisations_screenshots", [](Shooter& s) { s.pages(); });
}
