// Renders the dashboard, activity and project screens in light and dark, 599, 1280 and 1600 wide, to
// PNG files, from real widgets driven against the in-process server: page_screenshots OUTDIR
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "../fixtures/logo_fixtures.h"
#include "home_dashboard_page.h"
#include "home_dashboard_service_status.h"
#include "main.h"
#include "main_navigator.h"
#include "main_workspace.h"
#include "platform_services_iso8601.h"
#include "projects_project_page.h"
#include "projects_service_status_editor.h"
#include "screenshot_fixture.h"
#include "test_server.h"
#include "workspace_fixture.h"

using namespace orvane;
using namespace orvane::test;

namespace {

// QString::arg replaces every occurrence of the lowest marker, so one width fills both width="%1"
// and the viewBox: 120 and 60 give width="120" height="60" viewBox="0 0 120 60". The body goes in
// last, so a percent sign followed by a digit inside it is not taken for a marker.
std::string svg(const QString& body, int width, int height) {
  return base64Of(
      QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="%1" height="%2" viewBox="0 0 %1 %2">%3</svg>)")
          .arg(width)
          .arg(height)
          .arg(body)
          .toUtf8());
}

// Draws a logo five times as wide as it is high, to show how a very wide picture fits a card. The
// bars start at 400 and step by 320, so the fifth covers 1680 to 1920 and leaves 80 transparent
// pixels at the right edge.
std::string widePng() {
  QImage image(2000, 400, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it has to be cleared before anything is drawn on it.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor("#0b6e4f"));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 40, 320, 320), 60, 60);
  p.setBrush(QColor("#08a045"));
  for (int i = 0; i < 5; ++i) p.drawRect(QRectF(400 + i * 320, 140, 240, 120));
  // Painting has to end before the image is encoded on the next line.
  p.end();
  return base64Of(pngBytes(image));
}

// The keys are the names that project() accepts for its logo. "broken" is valid base64 with a PNG
// type whose bytes are no image, so the failure comes at decoding and not earlier.
Json logos() {
  return Json{
      {"harbour",
       {{"logoType", "image/svg+xml"},
        {"logoData",
         svg(R"(<rect width="120" height="60" rx="10" fill="#1d4e89"/><circle cx="30" cy="30" r="16" fill="#f4d35e"/><rect x="56" y="22" width="52" height="16" rx="4" fill="#ffffff"/>)",
             120, 60)}}},
      {"forest", {{"logoType", "image/png"}, {"logoData", widePng()}}},
      {"ember",
       {{"logoType", "image/svg+xml"},
        {"logoData",
         svg(R"(<path d="M30 4 C44 22 52 30 52 42 A22 22 0 0 1 8 42 C8 30 16 22 30 4 Z" fill="#e4572e"/>)", 60, 60)}}},
      {"broken", {{"logoType", "image/png"}, {"logoData", base64Of("not an image")}}},
  };
}

// A null status, message or logo leaves its keys out of the record instead of writing a JSON null.
// The Jira key is made from the id, so "hp1" gives "HP1". A logo that is not null has to be a key
// of logos().
Json project(const char* id, const char* name, const char* client, const char* status, const char* message,
             const char* logo, bool rights) {
  Json p = {{"id", id},
            {"name", name},
            {"clientCode", "northwind"},
            {"clientName", client},
            {"jiraSoftwareKey", QString(id).toUpper().left(3).toStdString()},
            {"jiraServiceDeskKey", "SD"}};
  if (status) p["serviceStatus"] = status;
  if (message) p["serviceStatusMessage"] = message;
  if (logo) {
    const Json l = logos()[logo];
    p["clientLogoType"] = l["logoType"];
    p["clientLogoData"] = l["logoData"];
  }
  // Both permissions come from the one flag, so there is no project here with only one of them.
  p["canEdit"] = rights;
  p["canSetServiceStatus"] = rights;
  return p;
}

// The order matters twice: pages() takes the first one, two or seven entries, and serve() pairs
// each entry by position with its next release. A project moved or inserted here needs the same
// change there.
std::vector<Json> sevenProjects() {
  return {
      project("hp1", "Harbour Portal", "Northwind Traders", "Healthy", nullptr, "harbour", true),
      project("dck", "Dock Scheduling", "Northwind Traders", "Degraded",
              "Search is slower than usual while we reindex.", "harbour", true),
      project("frs", "Forest Analytics", "Greenfield Co-op", nullptr, nullptr, "forest", false),
      project("emb", "Ember Checkout", "Ember Retail", "Outage", "Payments are failing; a fix is being deployed.",
              "ember", true),
      project("brk", "Legacy Intranet", "Blue Peak", "Healthy", nullptr, "broken", false),
      project("nol", "Field Service App", "Blue Peak", "Healthy", nullptr, nullptr, false),
      project("mnt", "Partner API", "Greenfield Co-op", "Maintenance", "Planned upgrade until 14:00 UTC.", "forest",
              false),
  };
}

// An empty date is sent as an empty string and not left out. The issues neither done nor in
// progress are the rest of the total: 42 with 19 and 8 leaves 15.
Json releaseOf(const char* name, const char* date, int total, int done, int inProgress, bool released,
               const char* description) {
  return Json{{"name", name},
              {"description", description},
              {"releaseDate", date},
              {"released", released},
              {"totalIssues", total},
              {"done", done},
              {"inProgress", inProgress}};
}

struct Shooter : ScreenshotFixture {
  // Registers all replies the signed-in screens need for this list of projects. It has to run
  // before signIn(), since the dashboard starts loading once the user is in.
  void serve(const std::vector<Json>& list) {
    Json array = Json::array();
    for (const Json& p : list) array.push_back(p);
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", array}}});
    // Entry i belongs to list[i], so list may hold at most seven projects. The dates cover a plain
    // day, a full timestamp, an empty string and the text "Q3"; the release with no issues covers
    // a total of zero.
    const std::vector<Json> next = {
        Json{{"release", releaseOf("Harbour 3.2", "2025-04-18", 42, 19, 8, false, "")}},
        Json{{"release", releaseOf("Dock 1.9", "2025-03-28T10:00:00Z", 10, 3, 2, false, "")}},
        Json{{"release", nullptr}},
        Json{{"release", releaseOf("Checkout hotfix", "", 6, 5, 1, false, "")}},
        Json(),  // fails
        Json{{"release", releaseOf("Field 0.9 beta", "Q3", 0, 0, 0, false, "")}},
        Json{{"release", releaseOf("API v2", "2025-05-02", 16, 1, 0, false, "")}},
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string path = "/api/v1/jira/projects/" + list[i]["id"].get<std::string>();
      // Only the bare Json() is null. An object whose "release" is null is a successful answer
      // that says there is no next release, so it takes the other branch.
      if (next[i].is_null()) {
        server.on("GET", path + "/next-release", Reply{500});
      } else {
        server.on("GET", path + "/next-release", Reply{200, next[i]});
      }
      // The answer is worked out for each request, since the same path serves both lists: with
      // exactly this query it has four releases, otherwise only the two unreleased ones. The
      // lambda captures nothing, so it can outlive this call.
      server.on("GET", path + "/releases", [](const Request& r) {
        Json releases = Json::array();
        if (r.query == "includeReleased=true") {
          releases.push_back(releaseOf("Harbour 3.0", "2025-01-10", 30, 30, 0, true, "Booking calendar and invoices."));
          releases.push_back(releaseOf("Harbour 3.1", "2025-02-14", 18, 18, 0, true, ""));
        }
        releases.push_back(releaseOf("Harbour 3.2", "2025-04-18", 42, 19, 8, false,
                                     "Berth planning board, faster search and a new export for customs declarations."));
        releases.push_back(releaseOf("Harbour 3.3", "", 7, 0, 2, false, ""));
        return Reply{200, Json{{"releases", releases}}};
      });
    }
    Json activity = Json::array();
    // The statuses, keys, summaries and ages are read side by side by index, so each array needs
    // an entry for all seven rounds of the loop below.
    const char* statuses[] = {"Done", "In Progress", "To Do", "Done", "In Review", "Blocked", "Done"};
    const char* keys[] = {"HAR", "DCK", "FRS", "EMB", "BRK", "N", "HAR"};
    const char* summaries[] = {"Berth planning board shows tugs twice",
                               "Export for customs declarations",
                               "Dashboard tiles load slowly on large farms",
                               "Card payments time out after 3-D Secure",
                               "Intranet login page misaligned",
                               "Offline sync for technicians",
                               "Invoice PDF lacks the VAT number"};
    using namespace std::chrono;
    // The hour values convert to minutes without loss, so 5 * 24h is stored as 7200. The ages run
    // from just now to forty days, to bring out different wordings of elapsed time.
    const minutes ages[] = {0min, 19min, 4h, 26h, 5 * 24h, 20 * 24h, 40 * 24h};
    // Read once, so that all the ages are counted back from the same moment.
    const auto now = time_point_cast<microseconds>(system_clock::now());
    // The number in the issue key grows by seven each round, from HAR-100 and DCK-107 to HAR-142,
    // so the two HAR entries still have different keys.
    for (int i = 0; i < 7; ++i)
      activity.push_back(Json{{"projectKey", keys[i]},
                              {"projectName", std::string(keys[i]) + " project"},
                              {"summary", summaries[i]},
                              {"key", std::string(keys[i]) + "-" + std::to_string(100 + i * 7)},
                              {"status", statuses[i]},
                              {"updated", formatIso8601Utc(now - ages[i])},
                              {"url", "https://jira.example/browse/X"}});
    // The lookup tables have gaps on purpose: FRS, BRK and N are missing from projectNames, and N
    // is missing from projectLogos too, so the cards also show how they cope without an entry.
    server.on("GET", "/api/v1/jira/activity",
              Reply{200, Json{{"activity", activity},
                              {"projectNames",
                               {{"HAR", "Harbour Portal"}, {"DCK", "Dock Scheduling"}, {"EMB", "Ember Checkout"}}},
                              {"projectLogos",
                               {{"HAR", logos()["harbour"]},
                                {"DCK", logos()["harbour"]},
                                {"FRS", logos()["forest"]},
                                {"EMB", logos()["ember"]},
                                {"BRK", logos()["broken"]}}}}});
  }

  // Signs in through the demo path as the given user. The order counts: stored entries are cleared
  // and the replies registered before start(), and the organisation is typed only once the session
  // has stopped restoring.
  void signIn(int width, const Json& who) {
    // Entries left from the round before could otherwise restore a session, and the sign-in form
    // would not be there to fill in.
    vault->entries.clear();
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(who)});
    start(width, 1000);
    waitFor([&] { return !session().restoring(); });
    ws().organisationController()->setText("demo");
    pressContinue();
    waitFor([&] { return session().currentUser() != nullptr; });
  }
  void showTab(int index) { find<QTabBar>("tabBar")->setCurrentIndex(index); }
  // A page counts as loaded when no visible widget has a name ending in "Loading". Hidden ones are
  // ignored, so a page behind another tab does not hold up the wait. A new loading indicator has
  // to follow this naming to be waited for.
  bool settled() {
    for (QWidget* w : app().findChildren<QWidget*>())
      if (w->isVisible() && (w->objectName().endsWith("Loading"))) return false;
    return true;
  }

  void pages() {
    Json admin = user("a1", "orvane.lumetra", "administrator", "host");
    admin["displayName"] = "Morgan Ellery";
    admin["organisationName"] = "Orvane Lumetra";
    const auto seven = sevenProjects();
    for (int width : {599, 1280, 1600}) {
      const QString w = QString::number(width);
      // Each count gets a fresh sign-in and its own dashboard picture. The other screens are drawn
      // only with the full list, to avoid repeating them.
      for (int count : {1, 2, 7}) {
        serve(std::vector<Json>(seven.begin(), seven.begin() + count));
        signIn(width, admin);
        waitFor([&] { return settled(); });
        save(&app(), QStringLiteral("dashboard-%1-%2").arg(count).arg(w));
        if (count == 7) {
          if (auto* summary = find<ServiceStatusSummary>("service-status-summary")) summary->setExpanded(true);
          save(&app(), QStringLiteral("dashboard-7-expanded-%1").arg(w));
          showTab(1);
          // settled() alone is also true before the page has built anything, so the wait asks for
          // the list as well. The same holds for the projects and releases lists below.
          waitFor([&] { return settled() && find("activityList"); });
          save(&app(), QStringLiteral("activity-%1").arg(w));
          showTab(2);
          waitFor([&] { return settled() && find("projectsList"); });
          save(&app(), QStringLiteral("projects-%1").arg(w));
          auto cards = app().findChildren<QWidget*>("projectCard");
          // The card is handled as a plain QWidget, which has no click(), so a real mouse click is
          // sent; without a position it lands in the centre.
          if (!cards.isEmpty()) QTest::mouseClick(cards.front(), Qt::LeftButton);
          waitFor([&] { return app().findChild<ProjectPage*>() && settled(); });
          save(&app(), QStringLiteral("project-unreleased-%1").arg(w));
          if (auto* chip = find<QPushButton>("showReleasedChip")) chip->click();
          waitFor([&] { return settled() && find("releasesList"); });
          save(&app(), QStringLiteral("project-released-%1").arg(w));
          if (auto* status = find<QToolButton>("updateStatusButton")) status->click();
          QDialog* dialog = nullptr;
          // The editor may exist before it is shown, so both are awaited. The pointer is kept for
          // the pictures that follow.
          waitFor([&] { return (dialog = app().findChild<ServiceStatusEditor*>()) && dialog->isVisible(); });
          if (dialog) {
            save(dialog, QStringLiteral("dialog-service-status-%1").arg(w));
            // A failed save: the sentence shows under the form without scrolling.
            server.on("POST", "/api/v1/projects/*", Reply{403});
            if (auto* saveButton = dialog->findChild<QPushButton*>("statusSave")) saveButton->click();
            // The cast holds because dialog is only ever set from a ServiceStatusEditor pointer in
            // the wait above.
            waitFor([&] { return !static_cast<ServiceStatusEditor*>(dialog)->errorText().isEmpty(); });
            save(dialog, QStringLiteral("dialog-service-status-error-%1").arg(w));
            dialog->reject();
          }
        }
        // Ends the round, so the next signIn() starts the application again at its own width and
        // with its own list.
        close();
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Fixed ages on the activity cards.
  qputenv("TZ", "UTC");
  // Called only after the time zone is set, so that no application code converts a time before
  // then.
  return runScreenshots<Shooter>(argc, argv, "page_screenshots", [](Shooter& s) { s.pages(); });
}
