#include "router.h"

#include <chrono>
#include <iostream>

namespace orvane::server {
namespace {

// Indent -1 keeps the output on one line. The library's default handler would throw on an invalid
// byte, where replace writes U+FFFD.
std::string dumpJson(const Json& value) {
  // Stored text is not guaranteed to be valid UTF-8; never let that fail a response.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* defaultMessage(int status) {
  switch (status) {
    case 400: return "Bad request.";
    case 401: return "Not signed in.";
    case 403: return "Not allowed.";
    case 404: return "Not found.";
    case 405: return "Method not allowed.";
    case 413: return "Request body too large.";
    default: return status >= 500 ? "Internal server error." : "Request failed.";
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

std::string Call::param(size_t index) const {
  // Entry 0 is the whole path, so a pattern with one group has size 2 and param(2) throws. Not
  // being an HttpError, that is logged and answered as 500.
  if (index >= request.matches.size()) throw std::logic_error("route has no such capture");
  return request.matches[index].str();
}

std::string Call::string(const char* key) const {
  auto it = body_.find(key);
  if (it == body_.end() || !it->is_string())
    throw HttpError(400, std::string("Field \"") + key + "\" must be a string.");
  return it->get<std::string>();
}

std::optional<std::string> Call::optionalString(const char* key) const {
  auto it = body_.find(key);
  if (it == body_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw HttpError(400, std::string("Field \"") + key + "\" must be a string.");
  return it->get<std::string>();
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

Router::Router(httplib::Server& server, Services& services) : server_(server), services_(services) {
  server_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Only fill in answers that no handler wrote (unknown routes, protocol errors).
    if (res.body.empty() && res.status != 204) sendError(res, res.status, defaultMessage(res.status));
  });
  // The wrapper already answers every std::exception, so from a handler only a thrown value of
  // another type gets this far.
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

void Router::postForm(const std::string& pattern, Handler handler) {
  server_.Post(pattern, wrap(std::move(handler), Body::Raw));
}

httplib::Server::Handler Router::wrap(Handler handler, Body kind) {
  return [this, handler = std::move(handler), kind](const httplib::Request& req, httplib::Response& res) {
    try {
      Json body = Json::object();
      if (kind == Body::Json) {
        // Deeper nesting is refused while parsing, before it costs anything.
        auto depthLimit = [](int depth, Json::parse_event_t, Json&) {
          if (depth > kMaxJsonDepth) throw HttpError(400, "The request body is nested too deeply.");
          return true;
        };
        body = Json::parse(req.body, depthLimit, /*allow_exceptions=*/false);
        if (!body.is_object()) throw HttpError(400, "The request body must be a valid JSON object.");
      }
      std::lock_guard lock(serial_);
      Call call(req, res, services_, body);
      handler(call);
    } catch (const HttpError& e) {
      sendError(res, e.status, e.what());
    } catch (const std::exception& e) {
      std::cerr << "error: " << req.method << ' ' << req.path << ": " << e.what() << std::endl;
      sendError(res, 500, defaultMessage(500));
    }
  };
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so an ampersand written here is not escaped again: "<" gives "&lt;",
  // not "&amp;lt;".
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace orvane::server
