// The recent activity and the projects list with many entries: from the load's start until the
// list is built and laid out, against the one request of the same answer without any widget
// (wall_x_floor, extra_cpu_ms_per_entry).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLayout>
#include <QTest>

#include "bench_timing.h"
#include "dashboard_recent_activity_page.h"
#include "projects_list_page.h"
#include "test_server.h"

namespace {

using orvane::Json;
using orvane::bench::Stopwatch;
using orvane::test::Reply;
using orvane::test::TestServer;

// Entry i belongs to project i % 40, so 2000 entries share 40 projects with 50 entries each: entry
// 41 gets project P1 and key P1-41. Every third entry, starting with entry 0, is Done.
Json activity(int count) {
  Json items = Json::array();
  Json names = Json::object();
  for (int i = 0; i < count; ++i) {
    const std::string key = "P" + std::to_string(i % 40);
    items.push_back({{"projectKey", key},
                     {"summary", "Fix the export of report " + std::to_string(i) + " when the period spans a year"},
                     {"status", i % 3 == 0 ? "Done" : "In Progress"},
                     {"key", key + "-" + std::to_string(i)},
                     {"updated", "2025-02-27T10:00:00Z"},
                     {"url", "https://jira.example/browse/" + key + "-" + std::to_string(i)}});
    // Rewritten with the same value when a key comes round again, so the object stops growing at
    // 40 names.
    names[key] = "Project " + key;
  }
  return Json{{"activity", items}, {"projectNames", names}};
}

Json projects(int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i)
    list.push_back({{"id", "p" + std::to_string(i)},
                    {"name", "Project " + std::to_string(i)},
                    {"clientCode", "northwind"},
                    {"clientName", "Northwind"}});
  // The one inner pair starts with a string, so the braces build an object with a projects key,
  // not an array.
  return Json{{"projects", list}};
}

// The server is declared before the api because the api's initialiser reads the server's address
// and options. Destruction runs in reverse, so the api goes first.
struct Fixture {
  explicit Fixture(int count) {
    server.on("GET", "/api/v1/jira/activity", Reply{200, activity(count)});
    server.on("GET", "/api/v1/projects", Reply{200, projects(count)});
  }
  TestServer server;
  orvane::Api api{server.baseUrl(), server.apiOptions()};
  orvane::SharedJson user = std::make_shared<Json>(
      Json{{"id", "u1"}, {"organisation", "orvane.lumetra"}, {"organisationType", "host"}, {"role", "admin"}});
};

// The path is taken by value because the coroutine outlives the call's temporaries once it
// suspends. The flag is set after an exception too, so the wait in floorOf ends at once instead of
// running to its limit.
QCoro::Task<> fetch(orvane::Api* api, QString path, bool* done) {
  try {
    co_await api->request(path);
  } catch (...) {
  }
  *done = true;
}

// The floor of each page: its one request, answered and parsed, without any widget.
void floorOf(benchmark::State& state, const char* name, const char* path) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  for (auto _ : state) {
    bool done = false;
    watch.start();
    fetch(&f.api, QString::fromLatin1(path), &done);
    // Waiting this way keeps the event loop running, which the reply needs in order to arrive.
    if (!QTest::qWaitFor([&] { return done; }, 120000)) state.SkipWithError("the request did not finish");
    watch.stop();
  }
  // Stored under name and count; pageOf hands the same pair to its report.
  orvane::bench::floors()[orvane::bench::floorKey(name, count)] = watch.mean();
  orvane::bench::report(state, watch.mean(), nullptr, count);
}

// Page is named by the caller and Make is deduced. The page is made inside the timed span, so its
// construction counts along with load and layout.
template <typename Page, typename Make>
void pageOf(benchmark::State& state, const char* floorName, Make make) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  for (auto _ : state) {
    watch.start();
    std::unique_ptr<Page> page = make(f);
    page->resize(1280, 900);
    page->show();
    if (!QTest::qWaitFor([&] { return page->loaded(); }, 120000)) state.SkipWithError("the list did not load");
    // Being loaded does not mean being laid out: this settles the page's own layout, and the next
    // two lines deliver the layout requests of nested widgets and whatever else is queued.
    page->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    watch.stop();
    // Tearing down thousands of row widgets stays out of both clocks, and the next round starts
    // without the old page.
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  orvane::bench::report(state, watch.mean(), floorName, count);
}

void BM_ActivityRequest(benchmark::State& state) { floorOf(state, "activity", "/api/v1/jira/activity"); }
void BM_ProjectsRequest(benchmark::State& state) { floorOf(state, "projects", "/api/v1/projects"); }

void BM_RecentActivityShown(benchmark::State& state) {
  pageOf<orvane::RecentActivityPage>(
      state, "activity", [](Fixture& f) { return std::make_unique<orvane::RecentActivityPage>(f.api, f.user); });
}

void BM_ProjectsListShown(benchmark::State& state) {
  pageOf<orvane::ProjectsPage>(state, "projects",
                               [](Fixture& f) { return std::make_unique<orvane::ProjectsPage>(f.api, f.user); });
}

// Benchmarks run in the order registered, so each request comes before its page and its floor is
// already stored.
BENCHMARK(BM_ActivityRequest)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecentActivityShown)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjectsRequest)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProjectsListShown)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
