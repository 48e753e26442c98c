// One QApplication for the whole run: the page benchmarks build real widgets.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "main.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  orvane::registerFonts();
  orvane::applyTheme(orvane::orvaneTheme(orvane::Brightness::light));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
