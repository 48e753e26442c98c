#pragma once
// A real HTTPS server in the test process, answering on a background thread with routes each
// test scripts. Handlers run on the server's threads: they must not touch Qt objects.
//
//   TestServer server;
//   server.on("POST", "/api/v1/auth/login", [](const Request& r) {
//     return Reply{200, Json{{"token", "t"}}};
//   });
//   Api api(server.baseUrl(), server.apiOptions());
//   ... ASSERT_TRUE(server.waitForRequests(1)); server.requests()[0].json() ...
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api.h"
#include "api_json.h"

namespace orvane::test {

using Json = orvane::Json;

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

// A request as the server received it.
struct Request {
  std::string method;
  std::string path;                                // decoded, without the query
  std::string target;                              // as sent: path and query, still encoded
  std::string query;                               // the encoded part after '?', empty without one
  std::multimap<std::string, std::string> params;  // decoded query parameters
  Headers headers;                                 // names compare case-insensitively
  std::string body;

  bool hasHeader(const std::string& name) const;
  // Empty when absent.
  std::string header(const std::string& name) const;
  // The body as JSON; a discarded value (is_discarded()) when it is not JSON.
  Json json() const;
};

// What the server answers. The plain form sends status, headers and body at once; the
// special forms stall or cut the exchange to exercise the client's limits.
struct Reply {
  enum class Mode {
    Normal,
    NeverAnswer,  // reads the request, then sends nothing until the server stops
    StallBody,    // sends the headers announcing `stallLength` bytes, then nothing
    Trickle,      // sends the headers, then the body one byte per `trickleInterval`
    Reset,        // closes the connection without answering
    Stream,       // sends the chunks `next` makes, without declaring a length (chunked encoding)
  };

  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  Headers headers;
  // Waited before anything is sent (cut short when the server stops).
  std::chrono::milliseconds delay{0};
  Mode mode = Mode::Normal;
  std::chrono::milliseconds trickleInterval{1000};
  std::size_t stallLength = 64;
  // Stream: called on the server's thread with the offset of the next chunk; an empty chunk ends
  // the body. A chunk the client no longer takes ends it too.
  std::function<std::string(std::size_t offset)> next;

  Reply() = default;
  Reply(int status);  // NOLINT(google-explicit-constructor): `return 404;` in a handler
  // Body is `json.dump()`; pass Json::object() for "{}".
  Reply(int status, const Json& json);

  // Body sent as is.
  static Reply raw(int status, std::string body, std::string contentType = "application/json");
  // No body at all (204 by default).
  static Reply empty(int status = 204);
  static Reply redirect(std::string location, int status = 302);
  static Reply neverAnswer();
  static Reply stallBody(int status = 200, std::size_t announcedLength = 64);
  static Reply trickle(std::string body, std::chrono::milliseconds interval = std::chrono::seconds(1),
                       int status = 200);
  // The client may resend a request whose connection was closed before any answer, so a route
  // answering with this can see the request more than once.
  static Reply reset();
  static Reply stream(std::function<std::string(std::size_t offset)> next, int status = 200,
                      std::string contentType = "application/octet-stream");
};

using Handler = std::function<Reply(const Request&)>;

// Holds handlers until the test opens it, e.g. to look at a screen while its request is pending:
//   auto gate = server.gate();
//   server.on("GET", "/x", [gate](const Request&) { gate->wait(); return Reply{200, Json::object()}; });
class Gate {
 public:
  // Lets every waiting and future wait() through.
  void open();
  // Server side: blocks until opened; false when the server stopped first (the handler's answer
  // may then still reach the client).
  bool wait();

 private:
  friend class TestServer;
  struct State;
  explicit Gate(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class TestServer {
 public:
  // Listens on a free port of 127.0.0.1 at once.
  TestServer();
  // Listens on that port of 127.0.0.1: a server back where an earlier one stopped.
  explicit TestServer(int port);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Routes by method ("GET", "POST", ...) and decoded path. A path ending in '*' matches every
  // path with that prefix; an exact route wins over a prefix, the longer prefix over the
  // shorter. A later route for the same method and path replaces the earlier one. Requests
  // without a route get 404 with an empty body.
  void on(std::string method, std::string path, Handler handler);
  void on(std::string method, std::string path, Reply reply);

  // Every request received so far, in order of arrival (recorded before its handler runs).
  std::vector<Request> requests() const;
  std::vector<Request> requests(const std::string& method, const std::string& path) const;
  std::size_t requestCount() const;
  void clearRequests();
  // Runs the Qt event loop until at least `count` requests have arrived.
  [[nodiscard]] bool waitForRequests(std::size_t count,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  std::shared_ptr<Gate> gate();

  int port() const;
  // "https://localhost:PORT"
  QString baseUrl() const;
  // The CA that issued the server's certificate (the same for every server of the process).
  static QSslCertificate caCertificate();
  // A CA that issued nothing any test server presents.
  static QSslCertificate otherCaCertificate();
  // Options of an Api that trusts this server.
  orvane::ApiOptions apiOptions(std::chrono::milliseconds limit = std::chrono::seconds(25)) const;

  // Releases every stalled answer and gate, closes open connections and joins the server's
  // threads. Idempotent; the destructor calls it.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvane::test
