// Building the dashboard for many projects: from the load's start until the list is laid out and
// every next-release card has its answer, against the in-process HTTPS server. Each page
// benchmark reports its wall time against the bare requests of the same run (wall_x_floor) and
// the main-thread CPU it adds to them per card (extra_cpu_ms_per_entry).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTest>

#include "bench_timing.h"
#include "home_dashboard_page.h"
#include "test_server.h"

namespace {

using orvane::Json;
using orvane::test::Reply;
using orvane::test::TestServer;
using orvane::bench::Stopwatch;

std::string logo(const char* colour) {
  const QString svg =
      QStringLiteral(
          R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"><rect width="120" height="60" rx="8" fill="%1"/><circle cx="30" cy="30" r="14" fill="#ffffff"/></svg>)")
          .arg(colour);
  return svg.toUtf8().toBase64().toStdString();
}

Json projects(int count) {
  const std::string logos[] = {logo("#1d4e89"), logo("#e4572e"), logo("#0b6e4f")};
  const char* statuses[] = {"Healthy", "Healthy", "Degraded", "Healthy", "Outage"};
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    Json p = {{"id", "p" + std::to_string(i)},   {"name", "Project " + std::to_string(i)},
              {"clientCode", "northwind"},       {"clientName", "Northwind"},
              {"jiraSoftwareKey", "P"},          {"jiraServiceDeskKey", "PSD"},
              {"serviceStatus", statuses[i % 5]}};
    if (i % 4 != 3) {
      p["clientLogoType"] = "image/svg+xml";
      p["clientLogoData"] = logos[i % 3];
    }
    list.push_back(p);
  }
  return Json{{"projects", list}};
}

// Every next-release card has its answer. The cards are looked up once per load, so that the
// check itself stays cheap beside what it measures.
struct Settled {
  orvane::DashboardPage& page;
  QList<orvane::NextReleaseCard*> cards;
  int counter = -1;
  bool operator()() {
    if (!page.projects()) return false;
    if (counter != page.loadCounter()) {
      cards = page.findChildren<orvane::NextReleaseCard*>();
      counter = page.loadCounter();
    }
    for (auto* card : cards)
      if (card->loading()) return false;
    return true;
  }
};

struct Fixture {
  explicit Fixture(int count) {
    server.on("GET", "/api/v1/projects", Reply{200, projects(count)});
    server.on("GET", "/api/v1/jira/projects/*",
              Reply{200, Json{{"release",
                               {{"name", "2.4"},
                                {"releaseDate", "2025-03-07"},
                                {"totalIssues", 10},
                                {"done", 3},
                                {"inProgress", 2}}}}});
  }
  TestServer server;
  orvane::Api api{server.baseUrl(), server.apiOptions()};
  orvane::SharedJson user =
      std::make_shared<Json>(Json{{"id", "u1"}, {"organisation", "northwind"}, {"organisationType", "client"}});
};

QCoro::Task<> fetch(orvane::Api* api, QString path, int* done) {
  try {
    co_await api->request(path);
  } catch (...) {
  }
  ++*done;
}

// The floor: the same next-release requests, all at once, without any widget.
void BM_NextReleaseRequests(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  for (auto _ : state) {
    int done = 0;
    watch.start();
    for (int i = 0; i < count; ++i)
      fetch(&f.api, QStringLiteral("/api/v1/jira/projects/p%1/next-release").arg(i), &done);
    if (!QTest::qWaitFor([&] { return done == count; }, 120000)) state.SkipWithError("requests did not finish");
    watch.stop();
  }
  orvane::bench::floors()[orvane::bench::floorKey("next-release", count)] = watch.mean();
  orvane::bench::report(state, watch.mean(), nullptr, count);
}
BENCHMARK(BM_NextReleaseRequests)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Until the list is laid out with one card per project (their requests are on their way).
void BM_DashboardShown(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  for (auto _ : state) {
    watch.start();
    auto page = std::make_unique<orvane::DashboardPage>(f.api, f.user);
    page->resize(1280, 900);
    page->show();
    if (!QTest::qWaitFor([&] { return page->projects().has_value(); }, 120000)) state.SkipWithError("no list");
    page->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    watch.stop();
    state.PauseTiming();
    if (!QTest::qWaitFor(Settled{*page, {}}, 120000)) state.SkipWithError("the dashboard did not settle");
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  orvane::bench::report(state, watch.mean(), nullptr, count);
}
BENCHMARK(BM_DashboardShown)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Until every next-release card has its answer and the page is laid out again.
void BM_DashboardSettled(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  for (auto _ : state) {
    watch.start();
    auto page = std::make_unique<orvane::DashboardPage>(f.api, f.user);
    page->resize(1280, 900);
    page->show();
    if (!QTest::qWaitFor(Settled{*page, {}}, 120000)) state.SkipWithError("the dashboard did not settle");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    watch.stop();
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  orvane::bench::report(state, watch.mean(), "next-release", count);
}
BENCHMARK(BM_DashboardSettled)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
