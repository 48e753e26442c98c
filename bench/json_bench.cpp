// Reading JSON from outside: time per byte of the bounded reader for documents of one shape each
// (many small objects, many arrays, long strings, many numbers, one wide object) at 1 KiB, 64 KiB,
// 1 MiB and the answer cap, beside the parser's own plain parse of the same text, the two timed
// in turn within each benchmark. The last benchmark prints, for each shape, the largest over
// the smallest time per byte (flat is 1) and the worst ratio to the plain parse.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "api_json.h"

namespace {

using orvane::Json;

constexpr long kib = 1024;
const std::vector<long> sizes = {kib, 64 * kib, 1024 * kib, 16 * 1024 * kib};
const std::vector<std::string> shapes = {"objects", "arrays", "strings", "numbers", "members"};

std::string document(const std::string& shape, long size) {
  std::string text;
  text.reserve(static_cast<size_t>(size) + 64);
  if (shape == "objects") {
    text = "{\"a\":[{}";
    while (static_cast<long>(text.size()) < size - 3) text += ",{}";
    text += "]}";
  } else if (shape == "arrays") {
    text = "[[]";
    while (static_cast<long>(text.size()) < size - 2) text += ",[]";
    text += "]";
  } else if (shape == "strings") {
    text = "[\"text\"";
    while (static_cast<long>(text.size()) < size - 40) text += ",\"a string of thirty-two bytes...\"";
    text += "]";
  } else if (shape == "numbers") {
    text = "[1";
    while (static_cast<long>(text.size()) < size - 8) text += ",1234567";
    text += "]";
  } else {
    text = "{\"k0\":0";
    for (long i = 1; static_cast<long>(text.size()) < size - 16; ++i) text += ",\"k" + std::to_string(i) + "\":0";
    text += "}";
  }
  return text;
}

struct Figure {
  double boundedNsPerByte = 0;
  double plainNsPerByte = 0;
  bool read = false;
};
std::map<std::string, std::map<long, Figure>>& figures() {
  static std::map<std::string, std::map<long, Figure>> all;
  return all;
}

// The parser's plain parse: nothing limited. Its ordered objects look every key up among the
// earlier ones, so a wide object is measured against the unordered flavour instead.
bool plainParse(const std::string& shape, const std::string& text) {
  if (shape == "members") return !nlohmann::json::parse(text, nullptr, false).is_discarded();
  return !Json::parse(text, nullptr, false).is_discarded();
}

void BM_JsonRead(benchmark::State& state, std::string shape) {
  const long size = state.range(0);
  const std::string text = document(shape, size);
  QElapsedTimer clock;
  qint64 bounded = 0, plain = 0;
  bool read = false;
  for (auto _ : state) {
    clock.start();
    read = orvane::readJson(text).has_value();
    bounded += clock.nsecsElapsed();
    clock.start();
    benchmark::DoNotOptimize(plainParse(shape, text));
    plain += clock.nsecsElapsed();
  }
  const double bytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations());
  Figure& figure = figures()[shape][size];
  figure = {bounded / bytes, plain / bytes, read};
  state.counters["ns_per_byte"] = figure.boundedNsPerByte;
  state.counters["plain_ns_per_byte"] = figure.plainNsPerByte;
  state.counters["to_plain"] = figure.boundedNsPerByte / figure.plainNsPerByte;
  state.counters["read"] = read ? 1 : 0;
}

void BM_JsonSummary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(figures().size());
  std::printf("\n%-8s %12s %12s %12s %12s  %s  %s\n", "shape", "1 KiB", "64 KiB", "1 MiB", "16 MiB", "largest/smallest",
              "worst to plain (read documents)");
  for (const auto& [shape, bySize] : figures()) {
    double least = 1e300, most = 0, worst = 0;
    std::printf("%-8s", shape.c_str());
    for (const auto& [size, figure] : bySize) {
      std::printf(" %9.2f ns%s", figure.boundedNsPerByte, figure.read ? " " : "*");
      least = std::min(least, figure.boundedNsPerByte);
      most = std::max(most, figure.boundedNsPerByte);
      if (figure.read) worst = std::max(worst, figure.boundedNsPerByte / figure.plainNsPerByte);
    }
    std::printf("  %6.2fx           %6.2fx\n", most / least, worst);
  }
  std::printf("(ns per byte; * refused by the answers' counts, so read only up to the limit)\n");
}

[[maybe_unused]] const bool registered = [] {
  for (const std::string& shape : shapes) {
    auto* b = benchmark::RegisterBenchmark(("BM_JsonRead/" + shape).c_str(), BM_JsonRead, shape);
    for (long size : sizes) b->Arg(size);
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
  }
  benchmark::RegisterBenchmark("BM_JsonSummary", BM_JsonSummary)->Iterations(1);
  return true;
}();

}  // namespace
