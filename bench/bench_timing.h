#pragma once
// Wall and main-thread CPU time of a stretch of a benchmark, and the floors (the same requests
// without widgets) that the page benchmarks of the same run are divided by.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <ctime>
#include <functional>
#include <map>
#include <string>

namespace orvane::bench {

inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Called before (after = false) and after every event the application delivers, while set.
inline std::function<void(QObject* receiver, QEvent* event, bool after)>& eventHook() {
  static std::function<void(QObject*, QEvent*, bool)> hook;
  return hook;
}

struct Span {
  double wallMs = 0;
  double cpuMs = 0;
};

// Sums the spans between start() and stop() over the iterations of one benchmark.
class Stopwatch {
 public:
  void start() {
    wall_.start();
    cpu_ = threadCpuMs();
  }
  void stop() {
    total_.wallMs += static_cast<double>(wall_.nsecsElapsed()) / 1e6;
    total_.cpuMs += threadCpuMs() - cpu_;
    ++runs_;
  }
  Span mean() const { return runs_ ? Span{total_.wallMs / runs_, total_.cpuMs / runs_} : Span{}; }

 private:
  QElapsedTimer wall_;
  double cpu_ = 0;
  Span total_;
  int runs_ = 0;
};

// Floors by name and size, filled by the floor benchmarks, which run before the pages' ones.
inline std::map<std::string, Span>& floors() {
  static std::map<std::string, Span> all;
  return all;
}
inline std::string floorKey(const char* name, long size) { return std::string(name) + "/" + std::to_string(size); }

// The figures of a page benchmark: its own times, and against the floor when that ran.
inline void report(benchmark::State& state, const Span& page, const char* floorName, long entries) {
  state.counters["wall_ms"] = page.wallMs;
  state.counters["cpu_ms"] = page.cpuMs;
  state.counters["cpu_ms_per_entry"] = page.cpuMs / static_cast<double>(entries);
  if (!floorName) return;
  auto floor = floors().find(floorKey(floorName, entries));
  if (floor == floors().end()) return;
  state.counters["wall_x_floor"] = floor->second.wallMs > 0 ? page.wallMs / floor->second.wallMs : 0;
  state.counters["extra_cpu_ms"] = page.cpuMs - floor->second.cpuMs;
  state.counters["extra_wall_ms"] = page.wallMs - floor->second.wallMs;
  state.counters["extra_cpu_ms_per_entry"] = (page.cpuMs - floor->second.cpuMs) / static_cast<double>(entries);
}

}  // namespace orvane::bench
