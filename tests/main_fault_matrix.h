#pragma once
// The hostile answers every screen's requests are put through: failing statuses, malformed or
// huge bodies and exchanges that stall or break. Each screen must end with its own sentence
// (or, for the session, its outcome), within the short time limit, without losing input.
#include <QString>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "api.h"
#include "test_server.h"

namespace orvane::test {

enum class FaultKind {
  status,     // an HTTP status outside success
  malformed,  // a success the screen cannot use
  shape,      // records of the wrong type: refused, or shown as far as they go, never a crash
  transport,  // the exchange never completes: time limit, size limit or reset
};

struct Fault {
  const char* name;
  FaultKind kind;
  int status;  // the status the client sees, for kind status
  Reply reply;
};

// Each wait ends after this, so stalls end in a second or two.
inline constexpr std::chrono::milliseconds faultLimit{1500};
// How many faults meet one screen side by side. Every screen builds on the one event loop, so
// with too many at once the loop is busy longer than a time limit and sound answers time out.
inline constexpr std::size_t faultBatch = 8;
// Long after every limit has passed; a screen still waiting then would wait forever.
inline constexpr int faultPatience = 8 * static_cast<int>(faultLimit.count());
// Far below the real cap, so the oversized answer is quick to send.
inline constexpr qint64 faultBodyLimit = 256 * 1024;

// The user every screen is shown to: a host administrator, who may see and do everything.
inline const Json hostAdmin = {{"id", "u1"},
                               {"displayName", "Ada"},
                               {"role", "administrator"},
                               {"organisation", "orvane.lumetra"},
                               {"organisationType", "host"}};

// A parameterised case's name as gtest allows it: the letters and digits of its `name`.
struct FaultCaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name;
    for (char c : std::string(info.param.name))
      if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
  }
};

inline ApiOptions faultOptions(const TestServer& server) {
  ApiOptions options = server.apiOptions(faultLimit);
  options.bodyLimit = faultBodyLimit;
  return options;
}

// An answer in the shape every screen reads (its lists under their keys), each list holding
// `records`, and `extra` members after them.
inline std::string answerWith(const std::string& records, const std::string& extra = "") {
  std::string body = "{";
  for (const char* key : {"projects", "releases", "activity", "organisations", "users", "notifications", "user",
                          "values", "configured", "grants", "recipients", "release"})
    body += std::string(body.size() > 1 ? "," : "") + "\"" + key + "\":" + records;
  return body + ",\"unread\":1" + extra + "}";
}

// A record nested far deeper than the client reads: copying it would recurse once per level.
inline std::string deepRecords() {
  constexpr int levels = 50000;
  return "[{\"id\":\"p1\",\"name\":\"Deep\",\"x\":" + std::string(levels, '[') + std::string(levels, ']') + "}]";
}

// Sent in chunks without a length, so only counting what arrives can stop it.
inline Reply chunked(std::string body) {
  return Reply::stream(
      [body = std::move(body)](std::size_t offset) { return offset < body.size() ? body.substr(offset, 16384) : ""; },
      200, "application/json");
}

// baseUrl: the server the redirect points back to.
inline std::vector<Fault> faults(const QString& baseUrl) {
  return {
      {"401", FaultKind::status, 401, Reply{401, Json{{"error", "unauthorised"}}}},
      {"403", FaultKind::status, 403, Reply{403, Json{{"error", "forbidden"}}}},
      {"404", FaultKind::status, 404, Reply{404, Json{{"error", "missing"}}}},
      {"409", FaultKind::status, 409, Reply{409, Json{{"error", "conflict"}}}},
      {"429", FaultKind::status, 429,
       [] {
         Reply reply{429, Json{{"error", "slow down"}}};
         reply.headers.emplace("Retry-After", "60");
         return reply;
       }()},
      {"500", FaultKind::status, 500, Reply::raw(500, "<html>oops</html>", "text/html")},
      {"302", FaultKind::status, 302, Reply::redirect(baseUrl.toStdString() + "/elsewhere")},
      {"empty 200", FaultKind::malformed, 0, Reply::empty(200)},
      {"array for the answer", FaultKind::malformed, 0, Reply::raw(200, "[{\"id\":\"p1\"}]")},
      {"arrays for the records", FaultKind::shape, 0, Reply::raw(200, answerWith("[[1],[]]"))},
      {"invalid JSON", FaultKind::malformed, 0, Reply::raw(200, "{\"projects\":[{\"id\":")},
      {"deep JSON", FaultKind::malformed, 0, Reply::raw(200, answerWith(deepRecords()))},
      // Well formed but for its size: taken whole, it would load.
      {"oversized body", FaultKind::transport, 0,
       chunked(answerWith("[]", ",\"pad\":\"" + std::string(faultBodyLimit, 'x') + "\""))},
      {"headers then stall", FaultKind::transport, 0, Reply::stallBody(200, 4096)},
      {"trickle", FaultKind::transport, 0, Reply::trickle(std::string(200, ' '), std::chrono::milliseconds(100))},
      {"connection reset", FaultKind::transport, 0, Reply::reset()},
  };
}

}  // namespace orvane::test
