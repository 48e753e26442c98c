// One QApplication for the whole run: the page benchmarks build real widgets.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench_timing.h"
#include "main.h"

namespace {
// Lets a benchmark see every event go in and out (bench_timing.h, eventHook).
class BenchApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    auto& hook = orvane::bench::eventHook();
    if (!hook) return QApplication::notify(receiver, event);
    hook(receiver, event, false);
    const bool done = QApplication::notify(receiver, event);
    if (auto& after = orvane::bench::eventHook()) after(receiver, event, true);
    return done;
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  BenchApplication app(argc, argv);
  orvane::registerFonts();
  orvane::applyTheme(orvane::orvaneTheme(orvane::Brightness::light));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
