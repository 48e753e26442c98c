#include "connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "log.h"

namespace orvane::server {
namespace {

// The status this thread's connection was refused with (431, 408, 503), or 0.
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
  LimitedStream(socket_t sock, SSL* ssl, const ConnectionLimits& limits, std::atomic<size_t>& bodiesHeld,
                int64_t readMillis, int64_t writeMillis)
      : sock_(sock),
        ssl_(ssl),
        limits_(limits),
        bodiesHeld_(bodiesHeld),
        readMillis_(readMillis),
        writeMillis_(writeMillis) {}
  ~LimitedStream() override { releaseBody(); }

  void beginRequest() {
    releaseBody();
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
  // 431, 408 or 503 when this stream refused the request, else 0.
  int refusal() const { return refusal_; }

  bool is_readable() const override { return SSL_pending(ssl_) > 0 || waitFor(sock_, POLLIN, readWait()); }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeMillis_); }

  ssize_t read(char* ptr, size_t size) override {
    if (refusal_) return -1;
    if (size == 0) return 0;
    for (;;) {
      if (!inHeaders_ && !bodyOnSchedule()) {
        refuse(408);
        return -1;
      }
      int n = SSL_read(ssl_, ptr, int(std::min<size_t>(size, 1 << 20)));
      if (n > 0) {
        if (inHeaders_) return countHeaderBytes(ptr, size_t(n));
        windowBytes_ += size_t(n);
        if (!holdBody(size_t(n))) {
          refuse(503);
          return -1;
        }
        return n;
      }
      int error = SSL_get_error(ssl_, n);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        int64_t wait = readWait();
        // The wait ends early at the end of a window of the body, which may have had its share.
        bool windowEnds = !inHeaders_ && windowEnd_ - nowMillis() <= wait;
        if (!waitFor(sock_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, wait)) {
          if (inHeaders_ ? nowMillis() >= headerDeadline_ : !bodyOnSchedule()) {
            refuse(408);
            return -1;
          }
          if (!windowEnds) return -1;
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
    const char* status = "408 Request Timeout";
    std::string body = "{\"error\":\"Request timed out.\"}", extra;
    if (refusal_ == 431) {
      status = "431 Request Header Fields Too Large";
      body = "{\"error\":\"Request headers too large.\"}";
    } else if (refusal_ == 503) {
      status = "503 Service Unavailable";
      body = "{\"error\":\"The server is busy. Try again later.\"}";
      extra = "Retry-After: 5\r\n";
    }
    std::string answer = std::string("HTTP/1.1 ") + status +
                         "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\nConnection: close\r\n" +
                         extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    writeRaw(answer.data(), answer.size());
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int64_t readWait() const {
    int64_t deadline =
        inHeaders_ ? std::min(headerDeadline_, requestDeadline_) : std::min(windowEnd_, requestDeadline_);
    return std::min(readMillis_, deadline - nowMillis());
  }

  // False once a window of the body has passed without its share of bytes; else moves on to
  // the next window when one has passed.
  bool bodyOnSchedule() {
    int64_t now = nowMillis();
    if (now < windowEnd_) return true;
    if (windowBytes_ < limits_.minBodyBytes) return false;
    windowBytes_ = 0;
    windowEnd_ = now + limits_.bodyWindowMillis;
    return true;
  }

  // httplib reads the header section a byte at a time, so nothing past its end passes here.
  ssize_t countHeaderBytes(const char* ptr, size_t n) {
    for (size_t i = 0; i < n && inHeaders_; ++i) {
      char c = ptr[i];
      tail_ = (tail_ << 8) | uint8_t(c);
      ++headerBytes_;
      if (c == '\n') ++headerLines_;
      if ((tail_ & 0xFFFFFFFF) == 0x0D0A0D0A) {
        inHeaders_ = false;
        windowBytes_ = 0;
        windowEnd_ = nowMillis() + limits_.bodyWindowMillis;
      }
    }
    // Lines: the request line and the blank line end with a line break too.
    if (headerBytes_ > limits_.maxHeaderBytes || headerLines_ > limits_.maxHeaderLines + 2) {
      refuse(431);
      return -1;
    }
    return ssize_t(n);
  }

  // Bodies are held in memory whole until their request is answered. Beyond the first
  // `freeBodyBytes` of each, they share one budget, so many large bodies at once cannot exhaust
  // memory; small requests never wait on it.
  bool holdBody(size_t n) {
    bodyBytes_ += n;
    if (bodyBytes_ <= limits_.freeBodyBytes) return true;
    size_t more = bodyBytes_ - limits_.freeBodyBytes - bodyHeld_;
    size_t held = bodiesHeld_.fetch_add(more) + more;
    if (held > limits_.bodyBudgetBytes) {
      bodiesHeld_.fetch_sub(more);
      return false;
    }
    bodyHeld_ += more;
    return true;
  }

  void releaseBody() {
    bodiesHeld_.fetch_sub(bodyHeld_);
    bodyHeld_ = 0;
    bodyBytes_ = 0;
  }

  void refuse(int status) {
    refusal_ = status;
    tlsRefusal = status;
  }

  socket_t sock_;
  SSL* ssl_;
  const ConnectionLimits& limits_;
  std::atomic<size_t>& bodiesHeld_;
  size_t bodyBytes_ = 0, bodyHeld_ = 0;
  int64_t readMillis_, writeMillis_;
  int64_t headerDeadline_ = 0, requestDeadline_ = 0, windowEnd_ = 0;
  size_t windowBytes_ = 0;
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

// A thread for every connection, made when none is idle; idle threads beyond `keep` end after a
// while. Admission bounds how many connections, and so threads, there are at once.
class ConnectionThreads {
 public:
  explicit ConnectionThreads(size_t keep) : keep_(keep) {}
  ~ConnectionThreads() { shutdown(); }

  void run(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    joinExited();
    jobs_.push_back(std::move(job));
    if (idle_ >= jobs_.size()) {
      wake_.notify_one();
      return;
    }
    std::thread thread([this] { work(); });
    auto id = thread.get_id();
    threads_.emplace(id, std::move(thread));
  }

  // Waits for every job, queued or running, and ends the threads.
  void shutdown() {
    std::map<std::thread::id, std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
      exited_.clear();
    }
    wake_.notify_all();
    for (auto& [id, thread] : threads) thread.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool woken = wake_.wait_for(lock, std::chrono::seconds(30), [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!jobs_.empty()) {
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
        continue;
      }
      if (stopping_) return;
      if (!woken && threads_.size() - exited_.size() > keep_) {
        exited_.push_back(std::this_thread::get_id());
        return;
      }
    }
  }

  // Threads that ended idle; they are past their last use of the lock, or about to be.
  void joinExited() {
    for (auto id : exited_) {
      auto it = threads_.find(id);
      if (it == threads_.end()) continue;
      it->second.join();
      threads_.erase(it);
    }
    exited_.clear();
  }

  size_t keep_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> exited_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

namespace {

// httplib's accept loop hands each socket to its task queue; this one runs the hand-over on the
// accepting thread, so admission happens there and the connection then gets its own thread.
class AcceptingQueue final : public httplib::TaskQueue {
 public:
  explicit AcceptingQueue(ConnectionThreads& threads) : threads_(threads) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { threads_.shutdown(); }

 private:
  ConnectionThreads& threads_;
};

std::string peerAddress(socket_t sock) {
  std::string ip;
  int port = 0;
  addressOf(sock, true, ip, port);
  return ip;
}

}  // namespace

LimitedServer::LimitedServer(const std::function<bool(SSL_CTX&)>& setupContext, ConnectionLimits limits)
    : httplib::SSLServer(setupContext), limits_(limits), threads_(std::make_unique<ConnectionThreads>(8)) {
  new_task_queue = [this] { return new AcceptingQueue(*threads_); };
}

LimitedServer::~LimitedServer() { threads_->shutdown(); }

namespace {

// A refusal is sent while the client may still be sending its body. Closing with unread bytes
// makes the kernel reset the connection, and a reset can discard the refusal before the client
// reads it: so stop sending, then take in (and drop) what still comes, for a bounded while.
void drainBeforeClose(socket_t sock) {
  constexpr int64_t kLingerMillis = 1000;
  constexpr size_t kLingerBytes = 1 << 20;
  ::shutdown(sock, SHUT_WR);
  char buffer[16 * 1024];
  size_t taken = 0;
  int64_t deadline = nowMillis() + kLingerMillis;
  while (taken < kLingerBytes && waitFor(sock, POLLIN, deadline - nowMillis())) {
    ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    taken += size_t(n);
  }
}

}  // namespace

bool LimitedServer::listen_after_bind() {
  // Listening again on a listening socket only changes its queue (capped by somaxconn).
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, 4096);
  return httplib::SSLServer::listen_after_bind();
}

bool LimitedServer::process_and_close_socket(socket_t sock) {
  std::string source = peerAddress(sock);
  if (!admit(source)) {
    // Closed unanswered: a handshake would spend what the limit is there to keep.
    ::close(sock);
    return false;
  }
  threads_->run([this, sock, source] {
    serve(sock);
    release(source);
  });
  return true;
}

bool LimitedServer::admit(const std::string& source) {
  std::lock_guard lock(mutex_);
  size_t& held = bySource_[source];
  if (held >= limits_.perSource || open_ >= limits_.maxConnections) {
    if (held == 0) bySource_.erase(source);
    return false;
  }
  ++held;
  ++open_;
  return true;
}

void LimitedServer::release(const std::string& source) {
  std::lock_guard lock(mutex_);
  auto it = bySource_.find(source);
  if (it != bySource_.end() && --it->second == 0) bySource_.erase(it);
  --open_;
}

bool LimitedServer::serve(socket_t sock) {
  int64_t readMillis = int64_t(read_timeout_sec_) * 1000 + read_timeout_usec_ / 1000;
  int64_t writeMillis = int64_t(write_timeout_sec_) * 1000 + write_timeout_usec_ / 1000;
  int64_t keepAliveMillis = int64_t(keep_alive_timeout_sec_) * 1000;
  bool ok = false, refused = false;
  // Answers go out as they are written: Nagle would hold a small answer on a kept-alive
  // connection until the client's delayed acknowledgement, some 40 ms.
  int yes = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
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
      LimitedStream stream(sock, ssl, limits_, bodiesHeld_, readMillis, writeMillis);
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
          refused = true;
          ok = false;
        }
        if (!ok || closed) break;
        --left;
      }
      if (ok || refused) SSL_shutdown(ssl);
    }
  }
  tlsRefusal = 0;
  if (ssl) SSL_free(ssl);
  if (refused) {
    drainBeforeClose(sock);
  } else {
    ::shutdown(sock, SHUT_RDWR);
  }
  ::close(sock);
  return ok;
}

}  // namespace orvane::server
