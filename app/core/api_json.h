#pragma once
// API payloads are used in place as ordered JSON: key order survives, integers stay integers.
#include <nlohmann/json.hpp>
#include <QString>
#include <memory>

namespace orvane {
using Json = nlohmann::ordered_json;
// Records shared between screens: a change through one holder is seen by all.
using SharedJson = std::shared_ptr<Json>;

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
