#pragma once
// Routing shared by every area of the server. An area offers one register function
// (registerAuthRoutes, registerProjectRoutes, ...) that adds its routes to the Router;
// main.cpp calls each of them once. Handlers run one at a time, so a handler may read,
// decide and write in the database without racing another request.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "config.h"
#include "db.h"
#include "secrets.h"

namespace orvane::server {

using Json = nlohmann::ordered_json;

// Answered as {"error": message} with the status; message must be safe to show anyone.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

struct Services {
  Db& db;
  const Config& config;
  const SecretBox& secrets;
};

int64_t nowSeconds();

// One request being handled.
class Call {
 public:
  Call(const httplib::Request& request, httplib::Response& response, Services& services,
       const Json& body)
      : request(request), response(response), services(services), body_(body) {}

  const httplib::Request& request;
  httplib::Response& response;
  Services& services;

  Db& db() { return services.db; }
  const Config& config() const { return services.config; }
  const SecretBox& secrets() const { return services.secrets; }

  // Capture group `index` (from 1) of the route pattern, already URL-decoded.
  std::string param(size_t index) const;
  // The JSON object posted to a JSON route; an empty object elsewhere.
  const Json& body() const { return body_; }

  // Body members; a missing member or one of another type is a 400.
  std::string string(const char* key) const;
  std::optional<std::string> optionalString(const char* key) const;
  bool boolean(const char* key) const;

  void json(const Json& value, int status = 200);
  void noContent();
  void html(const std::string& page, int status = 200);

 private:
  const Json& body_;
};

class Router {
 public:
  using Handler = std::function<void(Call&)>;

  Router(httplib::Server& server, Services& services);

  // Patterns are whole-path regular expressions; capture groups become Call::param.
  // api() prefixes "/api/v1/".
  static std::string api(const std::string& pattern) { return "/api/v1/" + pattern; }

  void get(const std::string& pattern, Handler handler);
  // The body must be a JSON object, nested at most kMaxJsonDepth deep.
  static constexpr int kMaxJsonDepth = 16;
  void post(const std::string& pattern, Handler handler);
  // The body is left to the handler (browser form posts).
  void postForm(const std::string& pattern, Handler handler);

 private:
  enum class Body { None, Json, Raw };
  httplib::Server::Handler wrap(Handler handler, Body body);

  httplib::Server& server_;
  Services& services_;
  std::mutex serial_;
};

// HTML text escaping for everything echoed into a page.
std::string escapeHtml(std::string_view text);

}  // namespace orvane::server
