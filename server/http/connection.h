#pragma once
// The HTTPS server with limits per connection that cpp-httplib does not enforce itself: the
// size and number of header lines (431 beyond them) and deadlines for the header section and
// the request, so a client that sends slowly or without end holds neither memory nor a thread
// for long. A read waits at most the read timeout, a body must keep a minimum pace, and every
// megabyte of an answer must be taken within the write timeout. Large bodies share a budget of
// memory (503 beyond it).
//
// Connections are counted per peer address as they are accepted: one source holds at most
// `perSource` of them, and those beyond are closed there, before a thread or a handshake is
// spent on them. Every admitted connection gets a thread of its own (threads are made as
// needed, up to `maxConnections`), so slow clients from many sources cannot leave the others
// waiting for a free one.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orvane::server {

struct ConnectionLimits {
  size_t maxHeaderBytes = 32 * 1024;  // request line and header fields together
  size_t maxHeaderLines = 100;        // header fields, the request line not counted
  int64_t headerMillis = 10'000;      // from the request's first byte to the end of its headers
  int64_t requestMillis = 60'000;     // from the first byte to the end of the request body
  // Once the headers are in, each window of this length must bring `minBodyBytes` of the body
  // (or its end): a body that stalls or trickles is answered 408 and the connection closed.
  int64_t bodyWindowMillis = 10'000;
  size_t minBodyBytes = 16 * 1024;
  size_t perSource = 16;         // connections held at once from one peer address
  size_t maxConnections = 1024;  // connections held at once in all, each with its thread
  // Request bodies held at once beyond the first `freeBodyBytes` of each; a body that would
  // take more is answered 503 with Retry-After.
  size_t bodyBudgetBytes = 96 << 20;
  size_t freeBodyBytes = 64 << 10;
};

class ConnectionThreads;

class LimitedServer : public httplib::SSLServer {
 public:
  LimitedServer(const std::function<bool(SSL_CTX&)>& setupContext, ConnectionLimits limits = {});
  ~LimitedServer() override;

  // httplib's own, with a listen queue long enough for a burst of connections: a full queue
  // drops them, and their clients try again only a second later. Hides httplib's function of
  // the same name, which is not virtual; call it on a LimitedServer.
  bool listen_after_bind();

 private:
  // Runs on the accepting thread: admits the connection and hands it to a thread of its own.
  bool process_and_close_socket(socket_t sock) override;
  bool serve(socket_t sock);
  bool admit(const std::string& source);
  void release(const std::string& source);

  ConnectionLimits limits_;
  std::unique_ptr<ConnectionThreads> threads_;
  std::mutex mutex_;
  std::map<std::string, size_t> bySource_;
  size_t open_ = 0;
  std::atomic<size_t> bodiesHeld_{0};
};

// The server's logger: method, path and status of every request, one line each. Queries and
// headers stay out: they may carry secrets. A request refused by the limits is logged with the
// status it was answered (431, 408, 503), not httplib's own 400.
void logRequest(const httplib::Request& req, const httplib::Response& res);

}  // namespace orvane::server
