#pragma once
// Frames of a scroll at a steady speed: each frame moves the scroll bar by a fixed step, lets the
// posted work of the move run (the layouts, the cards built as they come into view) and paints
// the viewport at once, and its main-thread time is recorded.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_timing.h"

namespace orvane::bench {

struct Frames {
  std::vector<double> cpuMs;
  std::vector<double> wallMs;
  bool reachedEnd = false;
};

// From the scroll bar's top to its end (which may grow as the estimate of the unbuilt part is
// corrected on the way), at most maxFrames frames.
inline Frames scrollFrames(QAbstractScrollArea* area, int step, int maxFrames) {
  Frames frames;
  QScrollBar* bar = area->verticalScrollBar();
  bar->setValue(0);
  QCoreApplication::processEvents();
  area->viewport()->repaint();
  QElapsedTimer wall;
  for (int i = 0; i < maxFrames; ++i) {
    if (bar->value() >= bar->maximum()) {
      frames.reachedEnd = true;
      break;
    }
    const double cpu = threadCpuMs();
    wall.start();
    bar->setValue(bar->value() + step);
    QCoreApplication::processEvents();
    area->viewport()->repaint();
    frames.cpuMs.push_back(threadCpuMs() - cpu);
    frames.wallMs.push_back(static_cast<double>(wall.nsecsElapsed()) / 1e6);
  }
  return frames;
}

// The nearest-rank percentile p (0..100) of the values.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * static_cast<double>(values.size()))));
  return values[std::min(rank, values.size()) - 1];
}

// Every iteration's frames together: p50, p99 and max of main-thread CPU and wall time per frame.
inline void reportFrames(benchmark::State& state, const std::vector<double>& cpuMs, const std::vector<double>& wallMs) {
  state.counters["frames"] = static_cast<double>(cpuMs.size());
  state.counters["cpu_p50_ms"] = percentile(cpuMs, 50);
  state.counters["cpu_p99_ms"] = percentile(cpuMs, 99);
  state.counters["cpu_max_ms"] = percentile(cpuMs, 100);
  state.counters["wall_p50_ms"] = percentile(wallMs, 50);
  state.counters["wall_p99_ms"] = percentile(wallMs, 99);
  state.counters["wall_max_ms"] = percentile(wallMs, 100);
  state.counters["cpu_over_16ms"] =
      static_cast<double>(std::count_if(cpuMs.begin(), cpuMs.end(), [](double ms) { return ms > 16; }));
}

}  // namespace orvane::bench
