#pragma once
// API payloads are used in place as ordered JSON: key order survives, integers stay integers.
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "bounded_json.h"

namespace orvane {
using Json = nlohmann::ordered_json;
// Records shared between screens: a change through one holder is seen by all.
using SharedJson = std::shared_ptr<Json>;

// More nesting than any answer, record or offer of this system has. Deeper documents are refused
// while parsing, before they cost anything: copying a nested value recurses once per level.
constexpr int maxJsonDepth = 128;

// What an answer may hold: room for tens of thousands of projects with their members, bounded so
// that what a hostile server sends costs at most a small multiple of its size in memory.
constexpr JsonLimits answerJsonLimits{maxJsonDepth, 100'000, 2'000'000};

// The one reader of JSON from outside. None when the text is not UTF-8 JSON or exceeds limits
// (nesting, containers, values). Time and memory grow linearly with the text.
inline std::optional<Json> readJson(std::string_view text, const JsonLimits& limits = answerJsonLimits) {
  Json value;
  if (readBoundedJson(text, limits, value) != JsonReadOutcome::read) return std::nullopt;
  return value;
}

// As above with the answers' counts and another nesting limit.
inline std::optional<Json> readJson(std::string_view text, int maxDepth) {
  JsonLimits limits = answerJsonLimits;
  limits.maxDepth = maxDepth;
  return readJson(text, limits);
}

// A flag counts only when it is exactly the boolean true.
inline bool flag(const Json& record, const char* key) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

// A missing or non-string text reads as empty.
inline QString text(const Json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}
}  // namespace orvane
