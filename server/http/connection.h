#pragma once
// The HTTPS server with limits per connection that cpp-httplib does not enforce itself: the
// size and number of header lines (431 beyond them) and deadlines for the header section and
// the request, so a client that sends slowly or without end holds neither memory nor a thread
// for long. A read waits at most the read timeout, and every megabyte of an answer must be
// taken within the write timeout.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvane::server {

struct ConnectionLimits {
  size_t maxHeaderBytes = 32 * 1024;  // request line and header fields together
  size_t maxHeaderLines = 100;        // header fields, the request line not counted
  int64_t headerMillis = 10'000;      // from the request's first byte to the end of its headers
  int64_t requestMillis = 60'000;     // from the first byte to the end of the request body
};

class LimitedServer : public httplib::SSLServer {
 public:
  LimitedServer(const std::function<bool(SSL_CTX&)>& setupContext, ConnectionLimits limits = {});

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

// The server's logger: method, path and status of every request, one line each. Queries and
// headers stay out: they may carry secrets. A request refused by the limits is logged with the
// status it was answered (431, 408), not httplib's own 400.
void logRequest(const httplib::Request& req, const httplib::Response& res);

}  // namespace orvane::server
