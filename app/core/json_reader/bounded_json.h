#pragma once
// Reads JSON from outside in time and memory linear in its size: nesting, the number of
// containers and the number of values are limited while parsing, before any of them is built.
//
// The parser's callback interface erases discarded members by walking the parent at every end
// of a container, which costs the square of an array of small objects; and the ordered object
// looks each new key up among all earlier ones, which costs the square of a wide object. This
// builder takes the events itself and indexes the keys of each open object while it is open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

struct JsonLimits {
  // Levels of arrays and objects, the outermost counting as one.
  int maxDepth = 128;
  std::size_t maxContainers = 100'000;
  // Every value: containers, members and array elements.
  std::size_t maxValues = 2'000'000;
};

enum class JsonReadOutcome { read, invalid, tooDeep, tooLarge };

namespace bounded_json_detail {

using Json = nlohmann::ordered_json;

class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Builder(Json& root, const JsonLimits& limits) : root_(root), limits_(limits) {}

  JsonReadOutcome outcome() const { return outcome_; }

  bool null() { return place(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(Json(value)) != nullptr; }
  bool number_integer(number_integer_t value) { return place(Json(value)) != nullptr; }
  bool number_unsigned(number_unsigned_t value) { return place(Json(value)) != nullptr; }
  bool number_float(number_float_t value, const string_t&) { return place(Json(value)) != nullptr; }
  bool string(string_t& value) { return place(Json(std::move(value))) != nullptr; }
  bool binary(binary_t&) { return fail(JsonReadOutcome::invalid); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    key_ = std::move(name);
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return fail(JsonReadOutcome::invalid);
  }

 private:
  struct Open {
    Json* value;
    // Positions of a wide object's members by name (member position + 1; 0 is free), open
    // addressing over the members themselves, so that no name is copied: a repeated name replaces
    // the earlier value in its place, as the parser's own objects do.
    std::vector<std::uint32_t> places;
    std::size_t used = 0;
  };

  bool fail(JsonReadOutcome why) {
    if (outcome_ == JsonReadOutcome::read) outcome_ = why;
    return false;
  }

  Json* place(Json&& value) {
    if (++values_ > limits_.maxValues) {
      fail(JsonReadOutcome::tooLarge);
      return nullptr;
    }
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& top = stack_.back();
    if (top.value->is_array()) {
      auto& elements = *top.value->get_ptr<Json::array_t*>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    auto& members = static_cast<Json::object_t::Container&>(*top.value->get_ptr<Json::object_t*>());
    if (Json* earlier = member(top, members)) {
      *earlier = std::move(value);
      return earlier;
    }
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }

  // The value already under the pending key, if any. Small objects are searched in place; wider
  // ones get an index, so that a wide object costs no more per member than a small one.
  Json* member(Open& object, Json::object_t::Container& members) {
    constexpr std::size_t searched = 16;
    if (members.size() < searched) {
      for (auto& [name, value] : members)
        if (name == key_) return &value;
      return nullptr;
    }
    Open& index = object;
    if ((index.used + 1) * 2 > index.places.size()) {
      index.places.assign(std::max<std::size_t>(64, index.places.size() * 2), 0);
      index.used = 0;
      for (std::size_t i = 0; i < members.size(); ++i) slot(index, members, members[i].first) = std::uint32_t(i + 1);
      index.used = members.size();
    }
    std::uint32_t& at = slot(index, members, key_);
    if (at) return &members[at - 1].second;
    at = std::uint32_t(members.size() + 1);
    ++index.used;
    return nullptr;
  }

  // The slot holding name, or the free one where it would go.
  static std::uint32_t& slot(Open& index, const Json::object_t::Container& members, const std::string& name) {
    const std::size_t mask = index.places.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(name)&mask;; at = (at + 1) & mask) {
      std::uint32_t& here = index.places[at];
      if (!here || members[here - 1].first == name) return here;
    }
  }

  bool open(Json&& container) {
    if (static_cast<int>(stack_.size()) >= limits_.maxDepth) return fail(JsonReadOutcome::tooDeep);
    if (++containers_ > limits_.maxContainers) return fail(JsonReadOutcome::tooLarge);
    Json* placed = place(std::move(container));
    if (!placed) return false;
    stack_.push_back(Open{placed, {}, 0});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  Json& root_;
  const JsonLimits limits_;
  std::vector<Open> stack_;
  std::string key_;
  std::size_t containers_ = 0;
  std::size_t values_ = 0;
  JsonReadOutcome outcome_ = JsonReadOutcome::read;
};

}  // namespace bounded_json_detail

// Reads text as one JSON document within limits; value is set only when the outcome is read.
inline JsonReadOutcome readBoundedJson(std::string_view text, const JsonLimits& limits, nlohmann::ordered_json& value) {
  nlohmann::ordered_json built;
  bounded_json_detail::Builder builder(built, limits);
  const bool parsed = nlohmann::ordered_json::sax_parse(text.begin(), text.end(), &builder);
  if (builder.outcome() != JsonReadOutcome::read) return builder.outcome();
  if (!parsed) return JsonReadOutcome::invalid;
  value = std::move(built);
  return JsonReadOutcome::read;
}

}  // namespace orvane
