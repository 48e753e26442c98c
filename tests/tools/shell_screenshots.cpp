// Renders the shell's screens in light and dark to PNG files, from real widgets driven against
// the in-process server: shell_screenshots OUTDIR
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "main.h"
#include "main_navigator.h"
#include "main_workspace.h"
#include "screenshot_fixture.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// Takes the offer by value, so the coroutine frame holds its own copy and the temporary built by
// the calling lambda may be gone before the task is awaited.
QCoro::Task<std::optional<Json>> offerOf(std::optional<Json> offer) { co_return offer; }

// The three passes run on one fixture, each opening and closing its own windows. Server replies,
// vault and update options outlive a window, so each pass sets what it needs before start() and
// puts back what would disturb the next.
struct Shooter : ScreenshotFixture {
  void signInScreens() {
    // The restore stays pending until release(), which keeps the "restoring" screen up long enough
    // to be saved.
    auto held = std::make_shared<HeldVault>();
    vault = held;
    start(1280, 720);
    save(&app(), "restoring");
    held->release();
    waitFor([&] { return !session().restoring(); });
    save(&app(), "signin-organisation");
    ws().organisationController()->setText("acme");
    session().notice("Organisation not found or sign-in is not configured. Check your organisation code.");
    save(&app(), "signin-organisation-message");
    // The reply decides which step follows the organisation code: passwordLogin here leads to the
    // password step, while the sso reply set further down for the same route leads to the browser
    // step.
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"passwordLogin", true}}});
    ws().organisationController()->setText("northwind");
    pressContinue();
    waitFor([&] { return session().passwordStep() && !session().busy(); });
    ws().emailController()->setText("ada@northwind.example");
    save(&app(), "signin-password");
    session().notice("Invalid credentials, password login disabled, or server unavailable.");
    save(&app(), "signin-password-message");
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"sso", true}}});
    server.on("POST", "/api/v1/auth/desktop/start",
              Reply{200, Json{{"id", "a1"}, {"url", (server.baseUrl() + "/sso/sign-in?attempt=a1").toStdString()}}});
    // Empty poll replies keep the attempt waiting, so both browser screens can be saved before
    // cancelSignIn() ends it.
    server.on("POST", "/api/v1/auth/desktop/poll", Reply::empty());
    // Typing the code leaves the password step, as it does for a user.
    ws().organisationController()->clear();
    QTest::keyClicks(ws().organisationController(), "bluepeak");
    pressContinue();
    // Also waits for the earlier password message to clear, or it would appear in the plain
    // waiting picture.
    waitFor([&] { return !session().signInLink().isEmpty() && session().noticeText().isEmpty(); });
    save(&app(), "browser-waiting");
    session().notice("Sign-in link copied.");
    save(&app(), "browser-waiting-message");
    session().cancelSignIn();
    close();
    vault = std::make_shared<MemoryVault>();
  }

  // The update offer, raised by the check on the sign-in card.
  void updateOffer() {
    // An empty signedWindows is enough here, as the offer is only shown and then rejected, never
    // installed.
    releaseOffer = [] { return offerOf(Json{{"version", "2.1.0"}, {"signedWindows", Json::object()}}); };
    UpdateOptions options;
    // With no idle time required, the offer need not wait for a pause in typing.
    options.offerIdle = std::chrono::milliseconds(0);
    updates = options;
    start(1280, 720);
    waitFor([&] { return !session().restoring(); });
    session().check();
    QDialog* dialog = nullptr;
    waitFor([&] { return (dialog = openDialog("updateOfferDialog")) != nullptr; });
    if (dialog) {
      // As the user meets it: the keyboard on "Later".
      waitFor([&] { return QApplication::focusWidget() == dialog->findChild<QPushButton*>("offerLater"); });
      save(dialog, "dialog-update-offer");
      dialog->reject();
    }
    close();
    // Without this, the windows opened by frames() could get the offer too.
    releaseOffer = nullptr;
    updates.reset();
  }

  void frames() {
    const Json client = user("u1", "northwind", "user", "client");
    Json admin = user("a1", "orvane.lumetra", "administrator", "host");
    admin["displayName"] = "Morgan Ellery";
    admin["organisationName"] = "Orvane Lumetra";
    Json target = user("u2", "northwind", "user", "client");
    target["displayName"] = "Ada Lindqvist";
    target["organisationName"] = "Northwind Traders";
    // Three widths for two users make six frames; the administrator's rounds add three banner
    // pictures and one dialog, ten saves in all.
    for (int width : {599, 1280, 1600}) {
      for (auto [name, who] : {std::pair{"three-tabs", client}, std::pair{"four-tabs", admin}}) {
        // Drops what the previous round's sign-in stored, so that this window starts at the
        // sign-in card and not as the earlier user.
        vault->entries.clear();
        server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
        server.on("POST", "/api/v1/auth/demo", Reply{200, grant(who)});
        start(width, 1000);
        waitFor([&] { return !session().restoring(); });
        ws().organisationController()->setText("demo");
        pressContinue();
        waitFor([&] { return session().currentUser() != nullptr; });
        save(&app(), QStringLiteral("frame-%1-%2").arg(name).arg(width));
        // Compared as a std::string because name is a plain character pointer, where == would
        // compare addresses.
        if (std::string(name) == "four-tabs") {
          server.on("POST", "/api/v1/organisations/northwind/users/u2/login-as", Reply{200, grant(target, "imp")});
          session().loginAs("northwind", "u2", text(target, "displayName"));
          QDialog* dialog = nullptr;
          waitFor([&] { return (dialog = openDialog()) != nullptr; });
          // Saved at one width only, but accepted at every width, since the banner appears only
          // once impersonation has begun.
          if (dialog && width == 1280) save(dialog, "dialog-login-as");
          if (dialog) dialog->findChild<QPushButton*>("confirmAccept")->click();
          waitFor([&] { return session().impersonating(); });
          save(&app(), QStringLiteral("frame-banner-%1").arg(width));
        }
        close();
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  return runScreenshots<Shooter>(argc, argv, "shell_screenshots", [](Shooter& s) {
    s.signInScreens();
    s.updateOffer();
    s.frames();
  });
}
