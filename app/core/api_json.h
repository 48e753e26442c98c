#pragma once
// API payloads are used in place as ordered JSON: key order survives, integers stay integers.
#include <QString>
#include <QStringView>
#include <algorithm>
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

// Characters that reorder or hide what is around them: bidirectional controls (an override makes
// "\u202Egnp.exe" read "exe.png"), zero-width and invisible formatting characters, and the line
// and paragraph separators. The joiners U+200C and U+200D are not among them: scripts and emoji
// sequences need them.
constexpr bool deceptiveCharacter(char16_t c) {
  return c == 0x00AD || c == 0x061C || (c >= 0x200B && c <= 0x200F && c != 0x200C && c != 0x200D) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// The text with every deceptive character written as a visible escape, "\u202E". Text without
// them comes back as it is, without a copy.
inline QString visibleText(QString text) {
  const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return deceptiveCharacter(c.unicode()); });
  if (first == text.cend()) return text;
  QString out;
  out.reserve(text.size() + 16);
  out.append(QStringView(text.cbegin(), first));
  for (auto it = first; it != text.cend(); ++it) {
    const char16_t c = it->unicode();
    if (!deceptiveCharacter(c)) {
      out.append(*it);
      continue;
    }
    out += QLatin1String("\\u") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'));
  }
  return out;
}

// A missing or non-string text reads as empty. Every text of a record that is shown passes here,
// so what arrives from outside is shown with its deceptive characters made visible.
inline QString text(const Json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return {};
  return visibleText(QString::fromStdString(it->get_ref<const std::string&>()));
}
}  // namespace orvane
