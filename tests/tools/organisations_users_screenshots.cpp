// Renders the users tab, its dialogs and the platform settings page in light and dark, 599 and 1280
// wide, to PNG files, from real widgets driven against the in-process server, each view in a
// plain host shaped like the editor's tab area: organisations_users_screenshots OUTDIR
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "api.h"
#include "build_settings.h"
#include "main.h"
#include "main_page_widgets.h"
#include "main_widgets.h"
#include "organisations_saved_dialog.h"
#include "organisations_user_dialog.h"
#include "organisations_users_view.h"
#include "orvane_settings_page.h"
#include "screenshot_fixture.h"
#include "test_server.h"
#include "widget_queries.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// The co_return makes this a coroutine, so an empty body still hands back a valid QCoro::Task that
// is finished as soon as it has run.
QCoro::Task<> noLoginAs() { co_return; }

// Builds one record in the shape of the users reply. Only displayName follows the name argument:
// firstName and lastName are fixed, so Bob's record also carries "Ada" and "L".
Json account(const char* id, const char* name, const char* email, const char* role, bool enabled, int sessions,
             const char* position) {
  return Json{{"id", id},           {"displayName", name}, {"email", email},
              {"firstName", "Ada"}, {"lastName", "L"},     {"position", position},
              {"role", role},       {"enabled", enabled},  {"sessions", sessions}};
}

// The three records differ on purpose in what a row has to show: an administrator with three
// sessions, a user with an empty position, and a disabled account with a long address and no
// sessions. users() takes element 0 as the account to edit, so keep a complete record first.
Json accounts() {
  return Json::array({account("u1", "Ada Lovelace", "ada.lovelace@northwind.example", "administrator", true, 3,
                              "Head of Digital Operations"),
                      account("u2", "Bob Byte", "bob@northwind.example", "user", true, 1, ""),
                      account("u3", "Carla Disabled-Account", "carla.long.address@northwind.example", "user", false, 0,
                              "Former contractor")});
}

// Members are destroyed in reverse order, so host, with the view inside it, goes before the api
// that view was built on. Keep api declared first. Both passes also end with host.reset(), which
// lets settings() replace api while no view is alive.
struct Shooter : ScreenshotFixture {
  std::unique_ptr<Api> api;
  std::unique_ptr<QWidget> host;

  // A window like the editor's tab area: the page background, the content at most 780 wide.
  QWidget* hostOf(QWidget* view, int width) {
    // Assigning the new host deletes the previous one together with the view inside it, so a
    // pointer to an earlier view is dead after this call.
    host = std::make_unique<QWidget>();
    host->setObjectName("workspaceRoot");
    host->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = makeLabel("Edit organisation", {"titleLarge"});
    title->setContentsMargins(24, 16, 24, 8);
    layout->addWidget(title);
    auto* area = new QWidget;
    // At 599 wide the side margins leave 551, below the 780 limit, so the content fills the row.
    // At 1280 they leave 1232, so the limit applies and the content is centred.
    auto* centred = new CentredLayout(780, area);
    centred->setContentsMargins(24, 0, 24, 0);
    centred->addWidget(view);
    // The stretch of 1 gives the area all the height the title does not need.
    layout->addWidget(area, 1);
    host->resize(width, 1000);
    host->show();
    return host.get();
  }

  void users() {
    api = std::make_unique<Api>(server.baseUrl(), server.apiOptions());
    api->loginAs = [](QString, QString, QString) { return noLoginAs(); };
    for (int width : {599, 1280}) {
      const QString w = QString::number(width);
      struct Case {
        const char* name;
        Json flags;
        bool locked;
      };
      // "locked" sends the same flags as "editable"; the two differ only in the last constructor
      // argument of the view.
      for (const Case& c : {Case{"readonly", Json{{"readOnly", true}}, false},
                            Case{"editable", Json{{"readOnly", false}, {"canManageRoles", true}}, false},
                            Case{"locked", Json{{"readOnly", false}, {"canManageRoles", true}}, true}}) {
        Json answer = c.flags;
        answer["users"] = accounts();
        // The reply has to be in place before the view exists, because the view fetches its users
        // without a call to load() from here.
        server.on("GET", "/api/v1/organisations/northwind/users", Reply{200, answer});
        auto* view = new OrganisationUsers(*api, "northwind", nullptr, c.locked);
        hostOf(view, width);
        waitFor([&] { return view->users().has_value(); });
        save(host.get(), QStringLiteral("users-%1-%2").arg(c.name, w));
        // The name is a const char*, so it is wrapped in a QString to compare the text and not the
        // pointers.
        if (QString(c.name) == "editable") {
          // Replaces the reply for the same path and loads again in the same view, so the failure
          // is drawn in a view that had already loaded its accounts.
          server.on("GET", "/api/v1/organisations/northwind/users", Reply{500});
          view->load();
          waitFor([&] { return !view->errorText().isEmpty(); });
          save(host.get(), QStringLiteral("users-load-failed-%1").arg(w));

          server.on("GET", "/api/v1/organisations/northwind/users",
                    Reply{200, Json{{"users", Json::array()}, {"readOnly", false}}});
          view->load();
          waitFor([&] { return view->errorText().isEmpty(); });
          save(host.get(), QStringLiteral("users-empty-%1").arg(w));
        }
      }

      // The form with its messages, for a new account and, with the provider note, an existing one.
      auto* view = new OrganisationUsers(*api, "northwind", nullptr, false);
      hostOf(view, width);
      waitFor([&] { return view->users().has_value(); });
      for (bool existing : {false, true}) {
        // The dialog receives a pointer to this copy, so the copy has to outlive it. Both end
        // within the same pass, the dialog first through the explicit delete.
        const Json record = accounts()[0];
        auto* dialog = new OrganisationUserDialog(existing ? &record : nullptr, existing, host.get());
        dialog->open();
        waitFor([&] { return dialog->isVisible(); });
        if (!existing) {
          // A first name of spaces only and an address without a dot in its domain go in before
          // submit(), so the "errors" picture has messages for filled fields as well as empty
          // ones.
          dialog->field("firstName")->setText("   ");
          dialog->field("email")->setText("ada@example");
          dialog->submit();
        }
        save(dialog, QStringLiteral("user-dialog-%1-%2").arg(existing ? "edit" : "errors", w));
        dialog->reject();
        // The dialog is a child of host and would otherwise live until host goes, leaving the
        // first form behind while the second is drawn.
        delete dialog;
      }
      chooseClientRole(host.get(), true);
      QDialog* role = nullptr;
      // The assignment inside the condition keeps the dialog that ended the wait. If none appears,
      // role stays null and the picture is skipped.
      waitFor([&] { return (role = openDialog("clientRoleDialog")) != nullptr; });
      if (role) {
        save(role, QStringLiteral("role-dialog-%1").arg(w));
        role->reject();
      }
      // The added account's link, once copied.
      auto* invited =
          new InvitationLinkDialog(QString::fromLatin1(settings::apiOrigin) +
                                       "/sso/set-password?invitation=R4RDQu7cXk2v9Lw0pZt6hYb3NfQe1sJmA8oGiUyVxCd",
                                   "Astrid Holm", {}, host.get());
      invited->open();
      waitFor([&] { return invited->isVisible(); });
      if (auto* copy = invited->findChild<QPushButton*>("copyInvitationLink")) copy->click();
      save(invited, QStringLiteral("invitation-dialog-%1").arg(w));
      invited->reject();
      delete invited;
      // Runs the event loop briefly before host is destroyed, so that work queued by the rejected
      // dialogs can finish while the widget they were given still exists.
      QTest::qWait(20);
      host.reset();
    }
  }

  void settings() {
    api = std::make_unique<Api>(server.baseUrl(), server.apiOptions());
    for (int width : {599, 1280}) {
      const QString w = QString::number(width);
      struct Case {
        const char* name;
        Json configured;
      };
      // An empty array stands for a platform with nothing set. The second case lists the names of
      // settings that have a value; the values themselves are not part of the reply.
      for (const Case& c :
           {Case{"unconfigured", Json::array()},
            Case{"configured", Json::array({"roamClientId", "roamApiKey", "jiraApiKey", "googleClientId",
                                            "googleClientSecret", "pushPublicConfig"})}}) {
        server.on("GET", "/api/v1/orvane-settings", Reply{200, Json{{"configured", c.configured}}});
        auto* page = new OrvaneSettings(*api);
        hostOf(page, width);
        waitFor([&] { return !page->busy(); });
        // Clicked before the first picture, so all the "configured" pictures are taken after the
        // clear button was used on one stored key.
        if (QString(c.name) == "configured")
          if (auto* box = page->findChild<QAbstractButton*>("settingClear_jiraApiKey")) box->click();
        save(host.get(), QStringLiteral("settings-%1-%2").arg(c.name, w));
        auto* scroll = page->findChild<QScrollArea*>("settingsList");
        if (scroll) {
          // A scroll bar limits setValue to its range, so on a page with less than 900 left to
          // scroll this simply ends at the bottom.
          scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + 900);
          save(host.get(), QStringLiteral("settings-%1-middle-%2").arg(c.name, w));
          if (QString(c.name) == "configured") {
            // Filled in after the middle picture and before the bottom one, so only the last
            // picture shows the text.
            if (auto* config = page->findChild<QPlainTextEdit*>("settingField_pushPublicConfig")) {
              config->setFocus();
              config->insertPlainText("{\n  \"apiKey\": \"AIza\",\n  \"projectId\": \"lumetra\"\n}");
            }
          }
          // The maximum is read only now, after the text went in, and not kept from the earlier
          // scroll.
          scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
          save(host.get(), QStringLiteral("settings-%1-bottom-%2").arg(c.name, w));
        }
        if (QString(c.name) == "unconfigured") {
          server.on("POST", "/api/v1/orvane-settings", Reply{500});
          page->save();
          // Waits for the message and for the end of the request, so the picture does not catch
          // the page while it is still busy.
          waitFor([&] { return !page->errorText().isEmpty() && !page->busy(); });
          save(host.get(), QStringLiteral("settings-save-failed-%1").arg(w));
        }
        host.reset();
      }
    }
  }
};

}  // namespace

// Both passes run on the same Shooter and so share its server; each starts by making its own Api.
int main(int argc, char** argv) {
  return runScreenshots<Shooter>(argc, argv, "organisations_users_screenshots", [](Shooter& s) {
    s.users();
    s.settings();
  });
}
