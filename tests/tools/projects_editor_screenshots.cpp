// Renders the project editor (create, edit by host staff, edit by a client), the client chooser
// and the staff access page (loaded and failed) in light and dark, 599 and 1280 wide, to PNG
// files: projects_editor_screenshots OUTDIR
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "../fixtures/logo_fixtures.h"
#include "main_navigator.h"
#include "main_workspace.h"
#include "projects_access_page.h"
#include "projects_client_dialog.h"
#include "projects_editor_page.h"
#include "projects_project_page.h"
#include "screenshot_fixture.h"
#include "test_server.h"
#include "workspace_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

std::string harbourSvg() {
  return base64Of(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60" viewBox="0 0 120 60"><rect width="120" height="60" rx="10" fill="#1d4e89"/><circle cx="30" cy="30" r="16" fill="#f4d35e"/><rect x="56" y="22" width="52" height="16" rx="4" fill="#ffffff"/></svg>)");
}

// The client's logo is always present, and the project's own comes on top of it when asked for. So
// the editor can be drawn with only the client's logo to go by, or with both.
Json project(bool withOwnLogo) {
  Json p = {{"id", "hp1"},
            {"name", "Harbour Portal"},
            {"clientCode", "northwind"},
            {"clientName", "Northwind Traders"},
            {"jiraSoftwareKey", "HARBOUR"},
            {"jiraServiceDeskKey", "HARBOUR_SD"},
            {"clientLogoType", "image/svg+xml"},
            {"clientLogoData", harbourSvg()},
            {"canEdit", true},
            {"canSetServiceStatus", true}};
  if (withOwnLogo) {
    p["logoType"] = "image/png";
    p["logoData"] = solidPng(96, 48, QColor("#e4572e"));
  }
  return p;
}

// Two entries begin with "Acme", one with a long name and a dotted code, so the search in shots()
// leaves more than one row. "northwind" has to stay, because project() names it as its client.
Json organisationList() {
  Json list = Json::array();
  const char* names[][2] = {{"Acme Ltd", "acme"},
                            {"Acme Corporation International Holdings", "acme.corp"},
                            {"Blue Peak", "bluepeak"},
                            {"Ember Retail", "ember"},
                            {"Greenfield Co-op", "greenfield"},
                            {"Northwind Traders", "northwind"},
                            {"Tailspin Toys", "tailspin"}};
  for (const auto& [name, code] : names) list.push_back(Json{{"name", name}, {"code", code}});
  return list;
}

Json staffList() {
  Json list = Json::array();
  // The rows are arrays of const char*, so the granted flag is written as text and turned into a
  // bool below. There it is wrapped in a std::string, since comparing the bare pointers would not
  // compare the text.
  const char* people[][3] = {{"u1", "Morgan Ellery", "true"},
                             {"u2", "Priya Raman", "false"},
                             {"u3", "Jonas Albrecht-Lindqvist", "true"},
                             {"u4", "Sam Okafor", "false"},
                             {"u5", "Lea Moreau", "true"}};
  for (const auto& [id, name, granted] : people)
    list.push_back(Json{{"id", id},
                        {"name", name},
                        {"email", std::string(id) + ".staff@orvane-lumetra.example"},
                        {"granted", std::string(granted) == "true"}});
  return list;
}

struct Shooter : ScreenshotFixture {
  // Sets the whole group of replies back to their working state. shots() calls it before each
  // sign-in, which also undoes the failing access reply of the round before.
  void serve(bool ownLogo) {
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array({project(ownLogo)})}}});
    // One reply serves all Jira requests of a project: it carries both "release" and "releases",
    // so each kind of request finds the key it reads, with nothing in it.
    server.on("GET", "/api/v1/jira/projects/*", Reply{200, Json{{"release", nullptr}, {"releases", Json::array()}}});
    server.on("GET", "/api/v1/projects/options", Reply{200, Json{{"organisations", organisationList()}}});
    server.on("GET", "/api/v1/projects/hp1/access", Reply{200, Json{{"users", staffList()}}});
  }
  // The stored entries go first, so that no earlier session is restored: shots() signs in as an
  // administrator and then as a client, and each needs the form. Typing waits until the session
  // has stopped restoring.
  void signIn(int width, const Json& who) {
    vault->entries.clear();
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(who)});
    start(width, 1000);
    waitFor([&] { return !session().restoring(); });
    ws().organisationController()->setText("demo");
    pressContinue();
    waitFor([&] { return session().currentUser() != nullptr; });
  }
  Navigator* navigator() { return find<Navigator>("navigator"); }
  // Gives null when there is no navigator. A qobject_cast of null is null too, so the waits built
  // on this just keep polling.
  QWidget* top() { return navigator() ? navigator()->currentWidget() : nullptr; }
  // Several pages can hold a widget of the same name while they are stacked, so the first visible
  // one is taken and not simply the first. The type defaults to a button but can be any widget
  // class, as with QWidget for the project cards.
  template <typename T = QAbstractButton>
  T* button(const char* name) {
    for (T* b : app().findChildren<T*>(name))
      if (b->isVisible()) return b;
    return nullptr;
  }
  // Does nothing when no visible button has this name, so a caller has to wait for the right page
  // first or the step is silently skipped.
  void press(const char* name) {
    if (auto* b = button(name)) b->click();
  }
  // Goes by the object name: a visible widget whose name ends in "Loading" means the page is not
  // ready.
  bool settled() {
    for (QWidget* w : app().findChildren<QWidget*>())
      if (w->isVisible() && w->objectName().endsWith("Loading")) return false;
    return true;
  }
  void openProjectsTab() {
    find<QTabBar>("tabBar")->setCurrentIndex(2);
    waitFor([&] { return settled() && button<QWidget>("projectCard"); });
  }
  // Expects the projects tab to be open. It goes through the project page, and each step waits for
  // the next page, because press() would pass over a button that is not there yet.
  void openEditor() {
    if (auto* card = button<QWidget>("projectCard")) QTest::mouseClick(card, Qt::LeftButton);
    waitFor([&] { return button<QToolButton>("editProjectButton") != nullptr; });
    press("editProjectButton");
    // The cast fails while the project page is still on top, so the wait covers the change of page
    // as well as the loading of the options.
    waitFor([&] {
      auto* editor = qobject_cast<ProjectEditor*>(top());
      return editor && !editor->loadingOptions();
    });
  }

  void shots() {
    Json admin = user("u1", "orvane.lumetra", "administrator", "host");
    admin["displayName"] = "Morgan Ellery";
    Json client = user("c1", "northwind", "administrator", "client");
    client["displayName"] = "Dana Whitlock";
    for (int width : {599, 1280}) {
      const QString w = QString::number(width);

      // Create mode, empty and then with every check failing.
      serve(false);
      signIn(width, admin);
      openProjectsTab();
      press("addProjectButton");
      waitFor([&] {
        auto* editor = qobject_cast<ProjectEditor*>(top());
        return editor && !editor->loadingOptions();
      });
      save(&app(), "editor-create-" + w);
      // The key is typed in lower case while the other fields stay empty, so saving shows a
      // message for a wrong value next to those for missing ones.
      if (auto* name = button<QLineEdit>("jiraSoftwareKey")) name->setText("harbour");
      press("saveProject");
      save(&app(), "editor-create-errors-" + w);

      // The chooser, in full and narrowed.
      if (auto* field = button<QComboBox>("clientField")) field->showPopup();
      ClientOrganisationDialog* chooser = nullptr;
      waitFor([&] { return (chooser = app().findChild<ClientOrganisationDialog*>()) && chooser->isVisible(); });
      if (chooser) {
        save(chooser, "client-chooser-" + w);
        // Typed in capitals although the names have "Acme" and the codes "acme", so the narrowed
        // list also shows that case does not matter.
        QTest::keyClicks(chooser->searchField(), "ACME");
        save(chooser, "client-chooser-search-" + w);
        chooser->reject();
      }
      close();

      // Edit mode by host staff, with a logo of the project's own and a failed save.
      serve(true);
      signIn(width, admin);
      openProjectsTab();
      openEditor();
      save(&app(), "editor-edit-host-" + w);
      // Registered only after the editor was drawn in its normal state; it answers the one save
      // that follows.
      server.on("POST", "/api/v1/projects/hp1", Reply{403});
      press("saveProject");
      waitFor([&] {
        auto* editor = qobject_cast<ProjectEditor*>(top());
        return editor && !editor->errorText().isEmpty();
      });
      save(&app(), "editor-edit-host-failed-" + w);

      // The delete question, and the question before a change is thrown away.
      const auto question = [&](const char* name) {
        QDialog* dialog = nullptr;
        waitFor([&] {
          // Cleared on each poll, so that the result is a dialog seen in this round and not one
          // from an earlier round.
          dialog = nullptr;
          for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->objectName() == "confirmDialog" && shown->isVisible()) dialog = qobject_cast<QDialog*>(shown);
          return dialog != nullptr;
        });
        // With no dialog after the wait there is nothing to draw or reject, and the run goes on
        // with the next step.
        if (!dialog) return;
        save(dialog, name + w);
        dialog->reject();
        // The navigator may still be busy with the question just after the dialog closes, so the
        // next step waits until it has its answer.
        waitFor([&] { return !navigator() || !navigator()->asking(); });
      };
      press("deleteProject");
      question("confirm-delete-project-");
      // A changed name gives the form something to lose, which is what makes the back button ask.
      if (auto* name = button<QLineEdit>("projectName")) name->setText("Harbour Portal 2");
      press("backButton");
      question("confirm-discard-");
      // Puts back the name that project() delivered, so the form does not hold this change when
      // the access page is opened.
      if (auto* name = button<QLineEdit>("projectName")) name->setText("Harbour Portal");

      // Staff access, loaded; then a load that fails.
      press("manageAccess");
      waitFor([&] {
        auto* access = qobject_cast<ProjectAccess*>(top());
        return access && access->staff().has_value();
      });
      save(&app(), "access-loaded-" + w);
      press("backButton");
      // The editor has to be on top again before the button is pressed, or press() would find
      // nothing.
      waitFor([&] { return qobject_cast<ProjectEditor*>(top()) != nullptr; });
      // Changed between the two visits, so that the same button leads first to the loaded page and
      // then to the failed one.
      server.on("GET", "/api/v1/projects/hp1/access", Reply{500});
      press("manageAccess");
      waitFor([&] {
        auto* access = qobject_cast<ProjectAccess*>(top());
        return access && !access->errorText().isEmpty();
      });
      save(&app(), "access-failed-" + w);
      close();

      // Edit mode by a client administrator: the client is read-only, no staff access.
      serve(false);
      // The record still says canEdit, so the client gets the editor too; the differences in the
      // picture come from the signed-in user, whose organisation matches the project's client
      // code.
      signIn(width, client);
      openProjectsTab();
      openEditor();
      save(&app(), "editor-edit-client-" + w);
      close();
    }
  }
};

}  // namespace

// One call to shots() covers both widths.
int main(int argc, char** argv) {
  return runScreenshots<Shooter>(argc, argv, "projects_editor_screenshots", [](Shooter& s) { s.shots(); });
}
