/*
 * Wraps route handlers so that parsing, locking and error answers happen the same way for each
 * route. A request's body is parsed and its logo checked first; then the lock is taken, a Call is
 * built around the request and the handler runs. Handlers read fields through the Call, which
 * throws HttpError on bad input, and the wrapper turns that into a JSON error. Other standard
 * exceptions are logged and answered with a general 500. Periodic work takes the same lock through
 * the Router.
 */
#include "router.h"

#include <algorithm>
#include <chrono>

#include "log.h"
#include "security.h"
#include "validation.h"

namespace orvane::server {
namespace {

std::string dumpJson(const Json& value) {
  // Stored text is not guaranteed to be valid UTF-8; never let that fail a response.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A status without a text of its own gets a general one by class: 408 gives "Request failed.", 500
// the server error.
const char* defaultMessage(int status) {
  switch (status) {
    case 400:
      return "Bad request.";
    case 401:
      return "Not signed in.";
    case 403:
      return "Not allowed.";
    case 404:
      return "Not found.";
    case 405:
      return "Method not allowed.";
    case 413:
      return "Request body too large.";
    case 429:
      return "Too many requests. Try again later.";
    case 431:
      return "Request headers too large.";
    default:
      return status >= 500 ? "Internal server error." : "Request failed.";
  }
}

void sendError(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(dumpJson(Json{{"error", message}}), "application/json");
}

}  // namespace

int64_t nowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Group 0 is the whole match, so a pattern with one capture has two entries: param(1) works and
// param(2) throws. That is a mistake in the route, not in the request, and wrap answers it with
// 500.
std::string Call::param(size_t index) const {
  if (index >= request.matches.size()) throw std::logic_error("route has no such capture");
  return request.matches[index].str();
}

namespace {

// The message names the field but never repeats the text. Multi-line text skips only the second
// test, a secret skips both.
void checkText(const char* key, const std::string& text, Text rule) {
  if (rule != Text::Secret && hasControlCharacters(text, rule == Text::MultiLine))
    throw HttpError(400, std::string("Field \"") + key + "\" must not hold control characters.");
  if (rule == Text::SingleLine && hasDeceptiveCharacters(text))
    throw HttpError(400,
                    std::string("Field \"") + key + "\" must not hold invisible or direction-changing characters.");
}

}  // namespace

bool checkPassword(std::string_view password, const std::optional<std::string>& stored) {
  if (stored) return verifyPassword(password, *stored);
  burnPasswordCheck(password);
  return false;
}

std::string Call::string(const char* key, Text rule) const {
  auto it = body_.find(key);
  if (it == body_.end() || !it->is_string())
    throw HttpError(400, std::string("Field \"") + key + "\" must be a string.");
  std::string text = it->get<std::string>();
  checkText(key, text, rule);
  return text;
}

// A missing member and an explicit null both give nullopt, while an empty string counts as a
// value. Any other type is still a 400.
std::optional<std::string> Call::optionalString(const char* key, Text rule) const {
  auto it = body_.find(key);
  if (it == body_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw HttpError(400, std::string("Field \"") + key + "\" must be a string.");
  std::string text = it->get<std::string>();
  checkText(key, text, rule);
  return text;
}

bool Call::boolean(const char* key) const {
  auto it = body_.find(key);
  if (it == body_.end() || !it->is_boolean())
    throw HttpError(400, std::string("Field \"") + key + "\" must be true or false.");
  return it->get<bool>();
}

void Call::json(const Json& value, int status) {
  response.status = status;
  response.set_content(dumpJson(value), "application/json");
}

void Call::noContent() {
  response.status = 204;
  response.body.clear();
}

void Call::html(const std::string& page, int status) {
  response.status = status;
  response.set_content(page, "text/html; charset=utf-8");
}

// The earlier result holds only for the exact type and data it was made from; if the handler
// passes anything else, the content is checked again here.
std::optional<std::string> Call::logoProblem(const std::string& type, const std::string& base64, bool landscape) const {
  if (logo_ && logo_->type == type && logo_->base64 == base64) return server::logoProblem(*logo_, landscape);
  return server::logoProblem(type, base64, landscape);
}

void Call::tooManyRequests(int64_t retryAfter, const std::string& message) {
  // A wait of zero or less is sent as 1. The header survives the throw because sendError replaces
  // only the status and the content.
  response.set_header("Retry-After", std::to_string(std::max<int64_t>(1, retryAfter)));
  throw HttpError(429, message);
}

Router::Router(httplib::Server& server, Services& services) : server_(server), services_(services) {
  server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Only fill in answers that no handler wrote (unknown routes, protocol errors).
    if (res.body.empty() && res.status != 204) sendError(res, res.status, defaultMessage(res.status));
  });
  // wrap already answers standard exceptions, so this is for whatever else gets thrown.
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, 500, defaultMessage(500));
  });
}

void Router::get(const std::string& pattern, Handler handler) {
  server_.Get(pattern, wrap(std::move(handler), Body::None));
}

void Router::post(const std::string& pattern, Handler handler) {
  server_.Post(pattern, wrap(std::move(handler), Body::Json));
}

// Call::body() is an empty object on these routes; the handler reads the form from the request
// itself.
void Router::postForm(const std::string& pattern, Handler handler) {
  server_.Post(pattern, wrap(std::move(handler), Body::Raw));
}

void Router::exclusive(const std::function<void(Services&)>& work) {
  // The mutex is not recursive: calling this from a handler that still holds the lock would
  // deadlock.
  std::lock_guard lock(serial_);
  work(services_);
}

httplib::Server::Handler Router::wrap(Handler handler, Body kind) {
  // The closure keeps a pointer to this Router, which must therefore outlive the server's use of
  // its routes.
  return [this, handler = std::move(handler), kind](const httplib::Request& req, httplib::Response& res) {
    try {
      // Stays an empty object for routes without JSON, so the lookups below and in Call find no
      // members instead of failing.
      Json body = Json::object();
      if (kind == Body::Json) {
        // Nesting and counts are limited while parsing, in time linear in the body, before the
        // sign-in check: no body costs more than its size.
        switch (orvane::readBoundedJson(req.body, kBodyLimits, body)) {
          case orvane::JsonReadOutcome::read:
            break;
          case orvane::JsonReadOutcome::tooDeep:
            throw HttpError(400, "The request body is nested too deeply.");
          case orvane::JsonReadOutcome::tooLarge:
            throw HttpError(400, "The request body holds too many values.");
          case orvane::JsonReadOutcome::invalid:
            throw HttpError(400, "The request body must be a valid JSON object.");
        }
        // Well-formed JSON such as [1] gets this far, but Call looks members up by name.
        if (!body.is_object()) throw HttpError(400, "The request body must be a valid JSON object.");
      }
      // A logo's check parses up to 2 MB of SVG: done here, before every other request waits.
      std::optional<LogoCheck> logo;
      auto type = body.find("logoType"), data = body.find("logoData");
      // Both types are tested before get_ref, which throws on a mismatch. Otherwise no check is
      // made here, and the handler decides whether the field is wrong.
      if (type != body.end() && data != body.end() && type->is_string() && data->is_string() &&
          !data->get_ref<const std::string&>().empty())
        logo = checkLogoContent(type->get_ref<const std::string&>(), data->get_ref<const std::string&>());
      // Declared inside the try block, so the lock is already released when a catch clause writes
      // its answer. Call gets its address so that unlocked() can let go of it and take it back.
      std::unique_lock lock(serial_);
      Call call(req, res, services_, body, &lock, logo ? &*logo : nullptr);
      handler(call);
    } catch (const HttpError& e) {
      sendError(res, e.status, e.what());
    } catch (const std::exception& e) {
      // The details go to the log alone; the client sees the general text. Method and path come
      // from the client, hence the escaping.
      writeLogLine("error: " + escapeForLog(req.method) + ' ' + escapeForLog(req.path) + ": " + escapeForLog(e.what()));
      sendError(res, 500, defaultMessage(500));
    }
  };
}

// Each input character is replaced once, so an ampersand added by an escape is not escaped again:
// a<b becomes a&lt;b. Both quote characters are covered, which lets the result stand inside a
// quoted attribute.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace orvane::server
