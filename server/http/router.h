#pragma once
// Routing shared by every area of the server. An area offers one register function
// (registerAuthRoutes, registerProjectRoutes, ...) that adds its routes to the Router;
// workspace.cpp calls each of them once. Handlers run one at a time, so a handler may read,
// decide and write in the database without racing another request; slow work that needs no
// database (a password hash) runs through Call::unlocked, after which it reads again.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "bounded_json.h"
#include "config.h"
#include "db.h"
#include "logos.h"
#include "resolve.h"
#include "secrets.h"
#include "throttle.h"

namespace orvane::server {

using Json = nlohmann::ordered_json;

// Answered as {"error": message} with the status; message must be safe to show anyone.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

// Whether password matches the stored hash; with no stored hash it spends the same time and
// answers false, so unknown accounts don't answer faster. Slow by design: call it through
// Call::unlocked.
using PasswordCheck = std::function<bool(std::string_view password, const std::optional<std::string>& stored)>;
bool checkPassword(std::string_view password, const std::optional<std::string>& stored);

struct Services {
  Db& db;
  const Config& config;
  const SecretBox& secrets;
  Throttles& throttles;
  PasswordCheck passwordCheck = checkPassword;
  HostResolver resolveHost = [](const std::string& name) { return server::resolveHost(name); };
};

// What a text member of a body may hold: never a control character, but for line breaks and
// tabs in a multi-line field; in a one-line field no invisible or direction-changing character
// either (hasDeceptiveCharacters); a secret is taken as sent.
enum class Text { SingleLine, MultiLine, Secret };

int64_t nowSeconds();

// One request being handled.
class Call {
 public:
  Call(const httplib::Request& request, httplib::Response& response, Services& services, const Json& body,
       std::unique_lock<std::mutex>* serial = nullptr, const LogoCheck* logo = nullptr)
      : request(request), response(response), services(services), body_(body), serial_(serial), logo_(logo) {}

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

  // Body members; a missing member, one of another type or text that breaks its Text rule is a
  // 400.
  std::string string(const char* key, Text rule = Text::SingleLine) const;
  std::optional<std::string> optionalString(const char* key, Text rule = Text::SingleLine) const;
  bool boolean(const char* key) const;

  void json(const Json& value, int status = 200);
  void noContent();
  void html(const std::string& page, int status = 200);

  // 429 with Retry-After.
  [[noreturn]] void tooManyRequests(int64_t retryAfter, const std::string& message);

  // Runs slow work (a password hash) without the lock that every handler holds, so other
  // requests go on meanwhile. Whatever was read before may have changed when it returns.
  template <class Work>
  auto unlocked(Work&& work) {
    struct Relock {
      std::unique_lock<std::mutex>* lock;
      ~Relock() {
        if (lock) lock->lock();
      }
    } relock{serial_ && serial_->owns_lock() ? serial_ : nullptr};
    if (relock.lock) relock.lock->unlock();
    return work();
  }

  // logoProblem, taking the content check from before the lock when the body's logoType and
  // logoData were checked there.
  std::optional<std::string> logoProblem(const std::string& type, const std::string& base64, bool landscape) const;

  // The client's address as the socket tells it (no forwarding header is trusted).
  const std::string& source() const { return request.remote_addr; }

 private:
  const Json& body_;
  std::unique_lock<std::mutex>* serial_;
  const LogoCheck* logo_;
};

class Router {
 public:
  using Handler = std::function<void(Call&)>;

  Router(httplib::Server& server, Services& services);

  // Patterns are whole-path regular expressions; capture groups become Call::param.
  // api() prefixes "/api/v1/".
  static std::string api(const std::string& pattern) { return "/api/v1/" + pattern; }

  void get(const std::string& pattern, Handler handler);
  // The body must be a JSON object, nested at most 16 levels deep; no request this server takes
  // holds more than a few hundred values.
  static constexpr orvane::JsonLimits kBodyLimits{16, 10'000, 100'000};
  void post(const std::string& pattern, Handler handler);
  // The body is left to the handler (browser form posts).
  void postForm(const std::string& pattern, Handler handler);

  // Runs work under the lock that handlers hold (housekeeping between requests).
  void exclusive(const std::function<void(Services&)>& work);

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
