// Every screen that loads something, against every hostile answer: it ends with its own sentence
// (a 401 included: the session check, not the page, signs out), in time, and never crashes.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>

#include "dashboard_recent_activity_page.h"
#include "home_dashboard_next_release_card.h"
#include "home_dashboard_page.h"
#include "main.h"
#include "main_fault_matrix.h"
#include "main_navigator.h"
#include "main_page_frame.h"
#include "notifications_bell.h"
#include "organisations_page.h"
#include "organisations_users_view.h"
#include "orvane_settings_page.h"
#include "projects_access_page.h"
#include "projects_editor_page.h"
#include "projects_list_page.h"
#include "projects_project_page.h"
#include "test_server.h"

namespace orvane::test {
namespace {

// The id p1 is the one in the fault paths below, such as /api/v1/jira/projects/p1/releases, so a
// screen built from this record is meant to ask for the very path that carries the fault.
Json projectRecord() {
  return Json{{"id", "p1"},         {"name", "Harbour Portal"}, {"clientCode", "northwind"},
              {"clientName", "NW"}, {"jiraSoftwareKey", "HP"},  {"serviceStatus", "Operational"}};
}

// Copies the value, so each screen holds a record of its own and none can change another's.
SharedJson shared(const Json& value) { return std::make_shared<Json>(value); }

// One row of the table. The test registers routes and the fault, calls make, polls ended, then
// compares error with sentence. The functions take a plain QWidget and cast it back to the type
// their own make returned, so make, error and ended have to change together.
struct LoadScreen {
  const char* name;
  std::string path;  // the GET that meets the fault
  QString sentence;
  std::function<QWidget*(Api&)> make;
  // What the screen shows as its failure, and whether its load has ended.
  std::function<QString(QWidget*)> error;
  // Has to turn true for a success as well as a failure, since the test waits on it, and has to
  // bear being asked while the load is still running.
  std::function<bool(QWidget*)> ended;
  // The other routes, answering well.
  std::function<void(TestServer&)> routes = [](TestServer&) {};
  // Faults that the screen takes as a success (nothing to show).
  std::vector<const char*> successes = {};
};

// gtest finds this by the type of its argument, so it stays in the namespace of LoadScreen.
void PrintTo(const LoadScreen& screen, std::ostream* out) { *out << screen.name; }

// For screens that derive from LoadingPage; the casts below are unchecked, so make must return
// nothing else. Routes and successes keep their defaults: no other routes, and no fault taken as a
// success.
LoadScreen loadingPage(const char* name, std::string path, QString sentence, std::function<QWidget*(Api&)> make) {
  return {name,
          std::move(path),
          std::move(sentence),
          std::move(make),
          [](QWidget* w) { return static_cast<LoadingPage*>(w)->errorText(); },
          [](QWidget* w) {
            auto* page = static_cast<LoadingPage*>(w);
            return page->loaded() || !page->errorText().isEmpty();
          }};
}

// Null as long as the page has no such card, which the callers read as no error yet and not ended
// yet.
NextReleaseCard* firstCard(QWidget* page) { return page->findChild<NextReleaseCard*>("nextReleaseCard"); }

std::vector<LoadScreen> screens() {
  // The next release card needs a project to stand for, so its case answers the project list well
  // and puts the fault on the card's own request. The dashboard case puts the fault on the list
  // itself.
  auto projects = [](TestServer& server) {
    server.on("GET", "/api/v1/projects", Reply{200, Json{{"projects", Json::array({projectRecord()})}}});
  };
  std::vector<LoadScreen> all = {
      loadingPage("dashboard", "/api/v1/projects", "Could not load your projects.",
                  [](Api& api) { return new DashboardPage(api, shared(hostAdmin)); }),
      loadingPage("projects list", "/api/v1/projects",
                  "Could not load projects. Check your connection and permissions.",
                  [](Api& api) { return new ProjectsPage(api, shared(hostAdmin)); }),
      loadingPage("project page", "/api/v1/jira/projects/p1/releases", "Could not load releases from Jira.",
                  [](Api& api) { return new ProjectPage(api, shared(hostAdmin), shared(projectRecord())); }),
      loadingPage("recent activity", "/api/v1/jira/activity", "Could not load recent Jira activity.",
                  [](Api& api) { return new RecentActivityPage(api, shared(hostAdmin)); }),
      loadingPage("organisations", "/api/v1/organisations",
                  "Could not load organisations. Check your connection and permissions.",
                  [](Api& api) { return new OrganisationsPage(api, nullptr); }),
      {"next release",
       "/api/v1/jira/projects/p1/next-release",
       "Could not load the next release.",
       [](Api& api) { return new DashboardPage(api, shared(hostAdmin)); },
       [](QWidget* w) { return firstCard(w) ? firstCard(w)->errorText() : QString(); },
       [](QWidget* w) { return firstCard(w) && !firstCard(w)->loading(); },
       projects,
       {"empty 200"}},
      {"organisation users", "/api/v1/organisations/northwind/users",
       "Could not load users. Check connection and permissions.",
       [](Api& api) {
         return new OrganisationUsers(
             api, "northwind", [] {}, false);
       },
       [](QWidget* w) { return static_cast<OrganisationUsers*>(w)->errorText(); },
       [](QWidget* w) {
         // Either outcome ends the load: a list of users, even an empty one, or an error text.
         auto* users = static_cast<OrganisationUsers*>(w);
         return users->users() || !users->errorText().isEmpty();
       }},
      {"platform settings", "/api/v1/orvane-settings", "Could not load Orvane Settings.",
       [](Api& api) { return new OrvaneSettings(api); },
       [](QWidget* w) { return static_cast<OrvaneSettings*>(w)->errorText(); },
       [](QWidget* w) { return !static_cast<OrvaneSettings*>(w)->busy(); }},
      {"staff access", "/api/v1/projects/p1/access", "Could not load staff access.",
       [](Api& api) { return new ProjectAccess(api, "p1"); },
       [](QWidget* w) { return static_cast<ProjectAccess*>(w)->errorText(); },
       [](QWidget* w) { return !static_cast<ProjectAccess*>(w)->loading(); }},
      {"project editor's organisations", "/api/v1/projects/options", "Could not load client organisations.",
       [](Api& api) { return new ProjectEditor(api, shared(hostAdmin), nullptr, {}); },
       [](QWidget* w) { return static_cast<ProjectEditor*>(w)->errorText(); },
       [](QWidget* w) { return !static_cast<ProjectEditor*>(w)->loadingOptions(); }},
      {"notification inbox", "/api/v1/notifications", "Notifications unavailable. Retry to refresh.",
       [](Api& api) -> QWidget* {
         auto* inbox = new NotificationsInbox(api, "u1");
         auto* bell = new NotificationBell(*inbox);
         // The screen goes with its inbox.
         inbox->setParent(bell);
         return bell;
       },
       [](QWidget* w) { return static_cast<NotificationBell*>(w)->inbox()->error(); },
       [](QWidget* w) {
         auto* inbox = static_cast<NotificationBell*>(w)->inbox();
         return inbox->primed() || !inbox->error().isEmpty();
       }},
  };
  return all;
}

class FaultLoadsTest : public ::testing::TestWithParam<LoadScreen> {
 protected:
  // gtest builds a new fixture for each parameter, so the theme is set before any screen of that
  // case is made.
  FaultLoadsTest() { applyTheme(orvaneTheme(Brightness::light)); }
};

// One server, client and screen per fault, a batch at once: the stalls then take their time
// together.
struct FaultRun {
  // Members are initialised in this order, and the fault and the client both read the server's
  // address, so the server stays first.
  std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
  // Only a first value, the 401; the test puts the fault of this run in its place.
  Fault fault = faults(server->baseUrl()).front();
  std::unique_ptr<Api> api = std::make_unique<Api>(server->baseUrl(), faultOptions(*server));
  std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>();
  QWidget* widget = nullptr;

  // Takes things down from the screen inwards: the window first, then the client, then one turn of
  // the event loop for what is still pending while client and server objects exist, and last the
  // server.
  ~FaultRun() {
    navigator.reset();
    api->close();
    QTest::qWait(0);
    server->stop();
  }
};

TEST_P(FaultLoadsTest, EveryFaultEndsInTheScreensSentence) {
  const LoadScreen& screen = GetParam();
  // The address only fills in the redirect's target, so an empty one is enough for counting.
  const std::size_t count = faults(QString()).size();
  // The 16 faults run as 0 to 7 and 8 to 15. Each batch's runs are destroyed at the end of its
  // round, before the next batch is built.
  for (std::size_t first = 0; first < count; first += faultBatch) {
    std::vector<std::unique_ptr<FaultRun>> runs;
    for (std::size_t i = first; i < std::min(count, first + faultBatch); ++i) {
      auto run = std::make_unique<FaultRun>();
      // Builds the list again with this run's address, so that the redirect leads back to the
      // server whose requests are checked below.
      run->fault = faults(run->server->baseUrl())[i];
      screen.routes(*run->server);
      // Answers well on purpose: a client that followed the redirect would meet no second failure,
      // and only the request count would show it.
      run->server->on("GET", "/elsewhere", Reply{200, Json::object()});
      run->server->on("GET", screen.path, run->fault.reply);
      // Made only after all routes are registered, as a screen may send its request as soon as it
      // exists.
      run->widget = screen.make(*run->api);
      run->navigator->setRoot(run->widget);
      run->navigator->resize(1280, 900);
      run->navigator->show();
      runs.push_back(std::move(run));
    }
    // The checks below name whichever did not end.
    (void)QTest::qWaitFor(
        [&] {
          return std::all_of(runs.begin(), runs.end(), [&](const auto& run) { return screen.ended(run->widget); });
        },
        faultPatience);
    for (const auto& run : runs) {
      const Fault& fault = run->fault;
      SCOPED_TRACE(fault.name);
      // Leaves the test at the first screen still loading, since its error text would mean nothing
      // yet.
      ASSERT_TRUE(screen.ended(run->widget)) << "still loading";
      // Compares as strings; two const char pointers would compare by address.
      const bool success = std::any_of(screen.successes.begin(), screen.successes.end(),
                                       [&](const char* name) { return std::string(name) == fault.name; });
      const QString error = screen.error(run->widget);
      if (success) {
        EXPECT_EQ(error.toStdString(), "");
      } else if (fault.kind == FaultKind::shape) {
        // Records such as [1] may be skipped, leaving nothing to show, or refused with the
        // sentence. Any other text fails.
        EXPECT_TRUE(error.isEmpty() || error == screen.sentence) << error.toStdString();
      } else {
        EXPECT_EQ(error.toStdString(), screen.sentence.toStdString());
      }
      EXPECT_TRUE(run->server->requests("GET", "/elsewhere").empty());
    }
  }
}

// FaultCaseName drops all but letters and digits, so "project page" becomes projectpage. Names
// must still differ after that, as gtest wants them unique.
INSTANTIATE_TEST_SUITE_P(Screens, FaultLoadsTest, ::testing::ValuesIn(screens()), FaultCaseName());

}  // namespace
}  // namespace orvane::test
