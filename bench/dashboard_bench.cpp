// Building the dashboard for many projects: from the load's start until the list is laid out and
// every next-release card has its answer, against the in-process HTTPS server. Each page
// benchmark reports its wall time against the bare requests of the same run (wall_x_floor) and
// the main-thread CPU it adds to them per card (extra_cpu_ms_per_entry); the settled page also
// how many cards ended in failure, and its peak memory beside the size of the list's answer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <vector>

#include "bench_frames.h"
#include "bench_timing.h"
#include "home_dashboard_next_release_card.h"
#include "home_dashboard_next_release_grid.h"
#include "home_dashboard_page.h"
#include "test_server.h"

namespace {

using orvane::Json;
using orvane::bench::Stopwatch;
using orvane::test::Reply;
using orvane::test::TestServer;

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

// The process's peak resident memory starts again from what it holds now.
void resetPeakMemory() {
  QFile refs("/proc/self/clear_refs");
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

// Peak resident memory since the last reset, in MiB (VmHWM).
double peakMemoryMb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  return 0;
}

double residentMemoryMb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  return 0;
}

// Every project's next release has its answer, whether its card is built or not.
struct Settled {
  orvane::DashboardPage& page;
  bool operator()() {
    if (!page.projects()) return false;
    auto* grid = page.findChild<orvane::NextReleaseGrid*>();
    if (!grid) return page.projects()->empty();
    for (const auto& state : grid->states())
      if (state->loading()) return false;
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

// A floor: the given requests, all at once, without any widget, recorded under `key`.
void measureFloor(benchmark::State& state, const char* key, const std::vector<QString>& paths) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  for (auto _ : state) {
    int done = 0;
    watch.start();
    for (const QString& path : paths) fetch(&f.api, path, &done);
    if (!QTest::qWaitFor([&] { return done == static_cast<int>(paths.size()); }, 120000))
      state.SkipWithError("requests did not finish");
    watch.stop();
  }
  orvane::bench::floors()[orvane::bench::floorKey(key, count)] = watch.mean();
  orvane::bench::report(state, watch.mean(), nullptr, count);
}

// The floor of the settled page: the same next-release requests.
void BM_NextReleaseRequests(benchmark::State& state) {
  std::vector<QString> paths;
  for (int i = 0; i < state.range(0); ++i)
    paths.push_back(QStringLiteral("/api/v1/jira/projects/p%1/next-release").arg(i));
  measureFloor(state, "next-release", paths);
}
BENCHMARK(BM_NextReleaseRequests)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NextReleaseRequests)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor of the shown page: the list's own request.
void BM_DashboardListRequest(benchmark::State& state) {
  measureFloor(state, "dashboard-list", {QStringLiteral("/api/v1/projects")});
}
BENCHMARK(BM_DashboardListRequest)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Main-thread time from the start of the turn of the event loop that takes the list's answer in
// to the end of the one that first paints a next-release card: the wait for the first frame.
class FirstFrame {
 public:
  explicit FirstFrame(const orvane::DashboardPage* const& page) : page_(page) {
    orvane::bench::eventHook() = [this](QObject* receiver, QEvent* event, bool after) { seen(receiver, event, after); };
  }
  ~FirstFrame() { orvane::bench::eventHook() = nullptr; }
  bool done() const { return done_; }
  orvane::bench::Span span() const { return span_; }
  // How many cards that frame had.
  int built() const { return built_; }

 private:
  void seen(QObject* receiver, QEvent* event, bool after) {
    // Qt's network thread delivers events too; only the main thread's turns count.
    if (done_ || QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    if (!after) {
      if (depth_++ == 0 && !answered_) {
        startCpu_ = orvane::bench::threadCpuMs();
        startWall_.start();
      }
      if (answered_ && event->type() == QEvent::Paint && qobject_cast<orvane::NextReleaseCard*>(receiver))
        painted_ = true;
      return;
    }
    if (--depth_ != 0) return;
    if (!answered_) {
      answered_ = page_ && page_->projects().has_value();
    } else if (painted_) {
      if (auto* grid = page_->findChild<orvane::NextReleaseGrid*>()) built_ = grid->builtCards();
      span_ = {static_cast<double>(startWall_.nsecsElapsed()) / 1e6, orvane::bench::threadCpuMs() - startCpu_};
      done_ = true;
    }
  }
  const orvane::DashboardPage* const& page_;
  int depth_ = 0;
  bool answered_ = false;
  bool painted_ = false;
  bool done_ = false;
  int built_ = 0;
  double startCpu_ = 0;
  QElapsedTimer startWall_;
  orvane::bench::Span span_;
};

// Until the first frame with a card is drawn; beyond the floor, what
// the list's answer costs (extra_cpu_ms, extra_wall_ms), and from the answer to the first frame
// with a card (first_frame_cpu_ms, first_frame_wall_ms).
void BM_DashboardShown(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  double frameCpu = 0, frameWall = 0;
  int firstCards = 0;
  for (auto _ : state) {
    const orvane::DashboardPage* shown = nullptr;
    FirstFrame frame(shown);
    watch.start();
    auto page = std::make_unique<orvane::DashboardPage>(f.api, f.user);
    shown = page.get();
    page->resize(1280, 900);
    page->show();
    if (!QTest::qWaitFor([&] { return frame.done(); }, 120000)) {
      state.SkipWithError("no card was painted");
      break;
    }
    watch.stop();
    state.PauseTiming();
    frameCpu += frame.span().cpuMs;
    frameWall += frame.span().wallMs;
    firstCards = frame.built();
    // The largest size runs once, and its page goes at once: the rest of its releases would take
    // minutes against the test server.
    if (count <= 2000 && !QTest::qWaitFor(Settled{*page}, 120000)) {
      state.SkipWithError("the dashboard did not settle");
      break;
    }
    shown = nullptr;
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  orvane::bench::report(state, watch.mean(), "dashboard-list", count);
  state.counters["first_frame_cpu_ms"] = frameCpu / static_cast<double>(state.iterations());
  state.counters["first_frame_wall_ms"] = frameWall / static_cast<double>(state.iterations());
  state.counters["first_frame_cards"] = firstCards;
}
BENCHMARK(BM_DashboardShown)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DashboardShown)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Until every next-release card has its answer and the page is laid out again: also how many of
// them failed (failures), the peak memory over what the process held before (peak_extra_mb) and
// the size of the list's answer (list_answer_mb).
void BM_DashboardSettled(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  Stopwatch watch;
  double failures = 0, peakExtra = 0;
  for (auto _ : state) {
    const double before = residentMemoryMb();
    resetPeakMemory();
    watch.start();
    auto page = std::make_unique<orvane::DashboardPage>(f.api, f.user);
    page->resize(1280, 900);
    page->show();
    if (!QTest::qWaitFor(Settled{*page}, 300000)) {
      state.SkipWithError("the dashboard did not settle");
      break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    watch.stop();
    state.PauseTiming();
    peakExtra += peakMemoryMb() - before;
    if (auto* grid = page->findChild<orvane::NextReleaseGrid*>())
      for (const auto& card : grid->states()) failures += !card->errorText().isEmpty();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  orvane::bench::report(state, watch.mean(), "next-release", count);
  const double runs = static_cast<double>(state.iterations());
  state.counters["failures"] = failures / runs;
  state.counters["peak_extra_mb"] = peakExtra / runs;
  state.counters["list_answer_mb"] = static_cast<double>(projects(count).dump().size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DashboardSettled)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DashboardSettled)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A dashboard of the fixture's projects, shown and settled, its layout done.
std::unique_ptr<orvane::DashboardPage> settledDashboard(Fixture& f, benchmark::State& state) {
  auto page = std::make_unique<orvane::DashboardPage>(f.api, f.user);
  page->resize(1280, 900);
  page->show();
  if (!QTest::qWaitFor(Settled{*page}, 120000)) state.SkipWithError("the dashboard did not settle");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  return page;
}

// The settled dashboard's scroll area; none (and the run skipped) without one.
QScrollArea* dashboardScroll(orvane::DashboardPage& page, benchmark::State& state) {
  auto* scroll = page.findChild<QScrollArea*>("dashboardScroll");
  if (!scroll) state.SkipWithError("no dashboard scroll area");
  return scroll;
}

// Scrolling the settled dashboard from its top to its end at 40 px a frame (a steady flick at
// 60 frames a second): each frame's main-thread time, cards built on the way included.
void BM_DashboardScroll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  std::vector<double> cpu, wall;
  bool ended = true;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<orvane::DashboardPage> page = settledDashboard(f, state);
    QScrollArea* scroll = dashboardScroll(*page, state);
    if (!scroll) break;
    state.ResumeTiming();
    const orvane::bench::Frames frames = orvane::bench::scrollFrames(scroll, 40, 20000);
    state.PauseTiming();
    cpu.insert(cpu.end(), frames.cpuMs.begin(), frames.cpuMs.end());
    wall.insert(wall.end(), frames.wallMs.begin(), frames.wallMs.end());
    ended = ended && frames.reachedEnd;
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (!ended) state.SkipWithError("the end was not reached");
  orvane::bench::reportFrames(state, cpu, wall);
}
BENCHMARK(BM_DashboardScroll)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of a jump from the top to the end (the scroll bar dragged down at once): every row
// above the view is built in it.
void BM_DashboardJump(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Fixture f(count);
  std::vector<double> cpu, wall;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<orvane::DashboardPage> page = settledDashboard(f, state);
    QScrollArea* scroll = dashboardScroll(*page, state);
    if (!scroll) break;
    QScrollBar* bar = scroll->verticalScrollBar();
    QCoreApplication::processEvents();
    scroll->viewport()->repaint();
    state.ResumeTiming();
    const double startCpu = orvane::bench::threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    scroll->viewport()->repaint();
    cpu.push_back(orvane::bench::threadCpuMs() - startCpu);
    wall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  orvane::bench::reportFrames(state, cpu, wall);
}
BENCHMARK(BM_DashboardJump)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
