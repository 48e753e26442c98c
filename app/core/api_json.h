#pragma once
// API payloads are used in place as ordered JSON: key order survives, integers stay integers.
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace orvane {
using Json = nlohmann::ordered_json;
// Records shared between screens: a change through one holder is seen by all.
using SharedJson = std::shared_ptr<Json>;

// More nesting than any answer, record or offer of this system has. Deeper documents are refused
// while parsing, before they cost anything: copying a nested value recurses once per level.
constexpr int maxJsonDepth = 128;

// The one reader of JSON from outside. None when the text is not UTF-8 JSON or nests arrays and
// objects more than maxDepth levels deep.
inline std::optional<Json> readJson(std::string_view text, int maxDepth = maxJsonDepth) {
  struct TooDeep {};
  // depth counts the containers around the one that starts, so the new one is level depth + 1.
  auto depthLimit = [maxDepth](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= maxDepth) throw TooDeep{};
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), depthLimit, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const TooDeep&) {
    return std::nullopt;
  }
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
