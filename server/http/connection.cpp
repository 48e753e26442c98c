#include "connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "log.h"

namespace orvane::server {
namespace {

// The status this thread's connection was refused with (431, 408), or 0.
thread_local int tlsRefusal = 0;

int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for the socket; false on time-out or error.
bool waitFor(socket_t sock, short events, int64_t millis) {
  if (millis <= 0) return false;
  pollfd p{sock, events, 0};
  for (;;) {
    int n = ::poll(&p, 1, int(std::min<int64_t>(millis, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

void addressOf(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  if (rc != 0) return;
  char host[NI_MAXHOST], service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

class LimitedStream final : public httplib::Stream {
 public:
  LimitedStream(socket_t sock, SSL* ssl, const ConnectionLimits& limits, int64_t readMillis, int64_t writeMillis)
      : sock_(sock), ssl_(ssl), limits_(limits), readMillis_(readMillis), writeMillis_(writeMillis) {}

  void beginRequest() {
    int64_t now = nowMillis();
    headerDeadline_ = now + limits_.headerMillis;
    requestDeadline_ = now + limits_.requestMillis;
    inHeaders_ = true;
    headerBytes_ = 0;
    headerLines_ = 0;
    tail_ = 0;
    refusal_ = 0;
    tlsRefusal = 0;
  }
  // 431 or 408 when this stream refused the request, else 0.
  int refusal() const { return refusal_; }

  bool is_readable() const override { return SSL_pending(ssl_) > 0 || waitFor(sock_, POLLIN, readWait()); }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeMillis_); }

  ssize_t read(char* ptr, size_t size) override {
    if (refusal_) return -1;
    if (size == 0) return 0;
    for (;;) {
      int n = SSL_read(ssl_, ptr, int(std::min<size_t>(size, 1 << 20)));
      if (n > 0) return inHeaders_ ? countHeaderBytes(ptr, size_t(n)) : n;
      int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (!waitFor(sock_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, readWait())) {
          if (inHeaders_ && nowMillis() >= headerDeadline_) refuse(408);
          return -1;
        }
      } else {
        return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    // After a refusal httplib writes its own 400; the refusal goes out instead.
    if (refusal_) return ssize_t(size);
    return writeRaw(ptr, size);
  }

  // Every megabyte within the write timeout: a client that reads a trickle cannot keep the
  // thread by taking a byte now and then.
  ssize_t writeRaw(const char* ptr, size_t size) {
    constexpr size_t kSlice = 1 << 20;
    int64_t deadline = nowMillis() + writeMillis_;
    for (size_t done = 0, sliceEnd = kSlice; done < size;) {
      int n = SSL_write(ssl_, ptr + done, int(std::min(size - done, kSlice)));
      if (n > 0) {
        done += size_t(n);
        if (done >= sliceEnd) {
          sliceEnd = done + kSlice;
          deadline = nowMillis() + writeMillis_;
        }
        continue;
      }
      int error = SSL_get_error(ssl_, n);
      if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return -1;
      if (!waitFor(sock_, error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, deadline - nowMillis())) return -1;
    }
    return ssize_t(size);
  }

  void sendRefusal() {
    bool tooLarge = refusal_ == 431;
    std::string body = tooLarge ? "{\"error\":\"Request headers too large.\"}" : "{\"error\":\"Request timed out.\"}";
    std::string answer = std::string("HTTP/1.1 ") +
                         (tooLarge ? "431 Request Header Fields Too Large" : "408 Request Timeout") +
                         "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n"
                         "Content-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body;
    writeRaw(answer.data(), answer.size());
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int64_t readWait() const {
    int64_t deadline = inHeaders_ ? std::min(headerDeadline_, requestDeadline_) : requestDeadline_;
    return std::min(readMillis_, deadline - nowMillis());
  }

  // httplib reads the header section a byte at a time, so nothing past its end passes here.
  ssize_t countHeaderBytes(const char* ptr, size_t n) {
    for (size_t i = 0; i < n && inHeaders_; ++i) {
      char c = ptr[i];
      tail_ = (tail_ << 8) | uint8_t(c);
      ++headerBytes_;
      if (c == '\n') ++headerLines_;
      if ((tail_ & 0xFFFFFFFF) == 0x0D0A0D0A) inHeaders_ = false;
    }
    // Lines: the request line and the blank line end with a line break too.
    if (headerBytes_ > limits_.maxHeaderBytes || headerLines_ > limits_.maxHeaderLines + 2) {
      refuse(431);
      return -1;
    }
    return ssize_t(n);
  }

  void refuse(int status) {
    refusal_ = status;
    tlsRefusal = status;
  }

  socket_t sock_;
  SSL* ssl_;
  const ConnectionLimits& limits_;
  int64_t readMillis_, writeMillis_;
  int64_t headerDeadline_ = 0, requestDeadline_ = 0;
  bool inHeaders_ = true;
  size_t headerBytes_ = 0, headerLines_ = 0;
  uint64_t tail_ = 0;
  int refusal_ = 0;
};

}  // namespace

void logRequest(const httplib::Request& req, const httplib::Response& res) {
  int status = tlsRefusal ? tlsRefusal : res.status;
  // The path is decoded: escaped, it can neither start a line nor drive the terminal.
  writeLogLine(escapeForLog(req.method, true) + ' ' + escapeForLog(req.path, true) + ' ' + std::to_string(status));
}

LimitedServer::LimitedServer(const std::function<bool(SSL_CTX&)>& setupContext, ConnectionLimits limits)
    : httplib::SSLServer(setupContext), limits_(limits) {}

bool LimitedServer::process_and_close_socket(socket_t sock) {
  int64_t readMillis = int64_t(read_timeout_sec_) * 1000 + read_timeout_usec_ / 1000;
  int64_t writeMillis = int64_t(write_timeout_sec_) * 1000 + write_timeout_usec_ / 1000;
  int64_t keepAliveMillis = int64_t(keep_alive_timeout_sec_) * 1000;
  bool ok = false;
  SSL* ssl = ssl_context() ? SSL_new(ssl_context()) : nullptr;
  int flags = ::fcntl(sock, F_GETFL, 0);
  if (ssl && flags >= 0 && ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) == 0 && SSL_set_fd(ssl, int(sock)) == 1) {
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The handshake gets the read timeout as a whole.
    int64_t handshakeDeadline = nowMillis() + readMillis;
    bool accepted = false;
    for (;;) {
      int rc = SSL_accept(ssl);
      if (rc == 1) {
        accepted = true;
        break;
      }
      int error = SSL_get_error(ssl, rc);
      short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
      if (!events || !waitFor(sock, events, handshakeDeadline - nowMillis())) break;
    }
    if (accepted) {
      LimitedStream stream(sock, ssl, limits_, readMillis, writeMillis);
      size_t left = keep_alive_max_count_;
      while (left > 0 && svr_sock_ != INVALID_SOCKET) {
        // Between requests: wait for the next one in short steps, so stop() is not held up.
        bool next = SSL_pending(ssl) > 0;
        for (int64_t waited = 0; !next && waited < keepAliveMillis && svr_sock_ != INVALID_SOCKET; waited += 100)
          next = waitFor(sock, POLLIN, std::min<int64_t>(100, keepAliveMillis - waited));
        if (!next) break;
        stream.beginRequest();
        bool closed = false;
        ok = process_request(stream, left == 1, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
        if (stream.refusal()) {
          stream.sendRefusal();
          ok = false;
        }
        if (!ok || closed) break;
        --left;
      }
      if (ok) SSL_shutdown(ssl);
    }
  }
  tlsRefusal = 0;
  if (ssl) SSL_free(ssl);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace orvane::server
