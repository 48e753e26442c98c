// Opening the notification panel and scrolling it to its end, with an inbox of 50 records against
// one of 5 000 in the same run: only the rows on screen are built, so the two should cost about the
// same. The inbox is filled before the clock runs; each opening still waits for its first-page load.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "bench_frames.h"
#include "memory_notification_platform.h"
#include "notifications_bell.h"
#include "notifications_inbox.h"
#include "notifications_list.h"
#include "notifications_panel.h"
#include "test_server.h"

namespace {

using orvane::Json;
using orvane::test::Reply;
using orvane::test::Request;
using orvane::test::TestServer;

Json records(int count) {
  const char* severities[] = {"neutral", "warning", "alert"};
  Json list = Json::array();
  for (int i = 0; i < count; ++i)
    list.push_back(Json{{"id", "n" + std::to_string(i)},
                        {"title", "Nightly export " + std::to_string(i) + " finished"},
                        {"message", "All exports of the night are ready to download from the portal."},
                        {"severity", severities[i % 3]},
                        // Read already: scrolling past them sends nothing, so only the list is measured.
                        {"read", true},
                        {"hasBody", i % 4 == 0},
                        {"targetName", "Harbour Portal"},
                        {"createdAt", "2025-03-05T14:07:00Z"}});
  return list;
}

struct Inbox {
  explicit Inbox(int count) : all(records(count)) {
    server.on("GET", "/api/v1/notifications", [this](const Request& r) {
      const std::size_t offset = std::stoul(r.params.count("offset") ? r.params.find("offset")->second : "0");
      Json page = Json::array();
      for (std::size_t i = offset; i < all.size() && i < offset + 50; ++i) page.push_back(all[i]);
      return Reply{200, Json{{"notifications", page}, {"unread", 0}}};
    });
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    orvane::InboxOptions options;
    options.pollInterval = std::chrono::hours(1);
    options.platform = [] {
      return std::make_unique<orvane::MemoryNotificationPlatform>(std::make_shared<orvane::MemoryDesktop>());
    };
    inbox = new orvane::NotificationsInbox(api, "u1", options, &window);
    bell = new orvane::NotificationBell(*inbox);
    layout->addWidget(bell);
    window.show();
  }
  // Every record listed, by loading older pages until the last one.
  bool fill() {
    if (!QTest::qWaitFor([&] { return inbox->primed() && !inbox->loading(); }, 60000)) return false;
    while (inbox->hasMore()) {
      inbox->load(true);
      if (!QTest::qWaitFor([&] { return !inbox->loading(); }, 60000)) return false;
    }
    return inbox->items().size() == all.size();
  }

  const Json all;
  TestServer server;
  orvane::Api api{server.baseUrl(), server.apiOptions()};
  QWidget window;
  orvane::NotificationsInbox* inbox = nullptr;
  orvane::NotificationBell* bell = nullptr;
};

void BM_NotificationPanelOpenAndScroll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Inbox inbox(count);
  if (!inbox.fill()) {
    state.SkipWithError("the inbox did not fill");
    return;
  }
  const std::string last = "n" + std::to_string(count - 1);
  std::size_t built = 0;
  for (auto _ : state) {
    inbox.bell->open();
    orvane::NotificationPanel* panel = nullptr;
    if (!QTest::qWaitFor([&] { return (panel = inbox.bell->panel()) && panel->isVisible(); }, 60000)) {
      state.SkipWithError("the panel did not open");
      break;
    }
    orvane::NotificationList* list = panel->list();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QScrollBar* bar = list->verticalScrollBar();
    // A drag of the scroll bar from the top to the bottom in 20 steps, the same for both sizes; the
    // estimated height is corrected on the way, so the end is reached when the last row is shown.
    for (int step = 1; step <= 20; ++step) {
      bar->setValue(bar->maximum() * step / 20);
      QCoreApplication::processEvents();
    }
    for (int tries = 0; tries < 100 && !list->rowFor(QString::fromStdString(last)); ++tries) {
      bar->setValue(bar->maximum());
      QCoreApplication::processEvents();
    }
    if (!list->rowFor(QString::fromStdString(last))) state.SkipWithError("the end was not reached");
    built = std::max(built, list->builtRows().size());
    state.PauseTiming();
    panel->reject();
    QTest::qWaitFor([&] { return !inbox.inbox->panelOpen(); }, 60000);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rowsBuilt"] = static_cast<double>(built);
}
BENCHMARK(BM_NotificationPanelOpenAndScroll)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Scrolling the open panel over every record at 40 px a frame: each frame's main-thread time,
// rows built on the way included.
void BM_NotificationPanelScroll(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Inbox inbox(count);
  if (!inbox.fill()) {
    state.SkipWithError("the inbox did not fill");
    return;
  }
  std::vector<double> cpu, wall;
  bool ended = true;
  for (auto _ : state) {
    state.PauseTiming();
    inbox.bell->open();
    orvane::NotificationPanel* panel = nullptr;
    if (!QTest::qWaitFor([&] { return (panel = inbox.bell->panel()) && panel->isVisible(); }, 60000)) {
      state.SkipWithError("the panel did not open");
      break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    state.ResumeTiming();
    const orvane::bench::Frames frames = orvane::bench::scrollFrames(panel->list(), 40, 50000);
    state.PauseTiming();
    cpu.insert(cpu.end(), frames.cpuMs.begin(), frames.cpuMs.end());
    wall.insert(wall.end(), frames.wallMs.begin(), frames.wallMs.end());
    ended = ended && frames.reachedEnd;
    panel->reject();
    QTest::qWaitFor([&] { return !inbox.inbox->panelOpen(); }, 60000);
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (!ended) state.SkipWithError("the end was not reached");
  orvane::bench::reportFrames(state, cpu, wall);
}
BENCHMARK(BM_NotificationPanelScroll)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
