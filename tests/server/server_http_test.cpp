// What the local server takes from any client: header limits and deadlines per connection, log
// lines, control characters in texts, and logos.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <future>
#include <sstream>

#include "log.h"
#include "logos.h"
#include "seed_logos.h"
#include "server_fixture.h"
#include "validation.h"

namespace orvane::server::testing {
namespace {

// A TLS connection that sends whatever bytes a test wants.
class RawTls {
 public:
  // Does not throw or assert: the outcome is left in ok() and timedOut(), because some tests
  // expect the connection to fail.
  explicit RawTls(int port, const char* source = "127.0.0.1") {
    ctx_ = SSL_CTX_new(TLS_client_method());
    sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small receive buffer, so what a test reads is close to what the server sent.
    int buffer = 64 << 10;
    // Set before connecting, because the receive window is negotiated from the buffer size during
    // the handshake.
    setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // All of 127/8 is this machine: each address is a source of its own to the server.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // The port stays zero, so the system picks a free one and many connections can share one
    // source address.
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bounds each blocking read and write at ten seconds, including those of the handshake, so a
    // silent server fails a test and does not hang it.
    timeval timeout{10, 0};
    setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ok_ = ::bind(sock_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
          ::connect(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, sock_);
    // The session already exists at this point, so the destructor has the same things to release
    // whether or not the connection succeeded.
    if (!ok_) return;
    // Cleared so that an EAGAIN left over from an earlier call is not taken for a timeout of this
    // handshake.
    errno = 0;
    int rc = SSL_connect(ssl_);
    ok_ = rc == 1;
    // An expired socket timeout shows up as EAGAIN, which OpenSSL reports as wanting to read. A
    // connection closed by the server gives neither, and this difference is what refused() relies
    // on.
    timedOut_ = !ok_ && (errno == EAGAIN || errno == EWOULDBLOCK || SSL_get_error(ssl_, rc) == SSL_ERROR_WANT_READ);
  }
  // SSL_set_fd does not hand over the descriptor, so it is closed separately. No TLS shutdown is
  // sent: the server just sees the connection end.
  ~RawTls() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    ::close(sock_);
  }
  bool ok() const { return ok_; }
  // The handshake failed for want of an answer, not because the server closed.
  bool timedOut() const { return timedOut_; }
  int socket() const { return sock_; }

  // False once the server stopped taking bytes.
  bool send(const std::string& bytes) {
    // Goes on after a partial write until all bytes are out. A write that stays blocked for the
    // ten-second timeout also ends in false.
    for (size_t done = 0; done < bytes.size();) {
      int n = SSL_write(ssl_, bytes.data() + done, int(bytes.size() - done));
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  // Up to `size` bytes; empty once the server closed.
  std::string receive(size_t size) {
    // One read yields at most one TLS record, 16 KB, even when `size` is larger, so a short result
    // does not mean the end.
    std::string out(size, '\0');
    int n = SSL_read(ssl_, out.data(), int(size));
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
  }

  // Everything until the server closes (or 10 s pass without a byte).
  std::string receiveAll() {
    std::string out;
    char buffer[4096];
    for (;;) {
      int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) return out;
      out.append(buffer, size_t(n));
    }
  }

 private:
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int sock_ = -1;
  bool ok_ = false;
  bool timedOut_ = false;
};

// An answer without a line break is returned whole, so a connection closed without an answer gives
// an empty text that matches no expected status.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Each of the given lines must end in its own CRLF, as the last header follows directly.
// "Connection: close" makes the server end the connection, which is what lets receiveAll() return.
std::string request(const std::string& headerLines) {
  return "GET /api/v1/auth/options?organisation=acme HTTP/1.1\r\nHost: localhost\r\n" + headerLines +
         "Connection: close\r\n\r\n";
}

// The names are numbered, so no header repeats. Thirty lines with values of 1000 bytes come to 30
// 440 bytes, names and line ends included.
std::string headerLines(int count, size_t valueSize) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "X-Filler-" + std::to_string(i) + ": " + std::string(valueSize, 'v') + "\r\n";
  return out;
}

using ServerHttpTest = ServerFixture;

// The cases separate the count of lines from their size: 150 short lines are only 2 890 bytes and
// can fail only for their number, while one line of 40 000 bytes can fail only for its size. The
// accepted cases hold 90 lines and about 30 KB.
TEST_F(ServerHttpTest, HeaderSectionsBeyondTheLimitsAre431) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* status;
  } cases[] = {
      {"ninety header lines", request(headerLines(90, 20)), "HTTP/1.1 200 OK"},
      {"thirty kilobytes of headers", request(headerLines(30, 1000)), "HTTP/1.1 200 OK"},
      {"a hundred and fifty header lines", request(headerLines(150, 4)),
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"one header line of forty kilobytes", request(headerLines(1, 40'000)),
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a request line of forty kilobytes", "GET /" + std::string(40'000, 'a') + " HTTP/1.1\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const auto& c : cases) {
    RawTls tls(port);
    ASSERT_TRUE(tls.ok()) << c.name;
    // The result is ignored on purpose: the server may answer and stop reading before it has taken
    // everything.
    tls.send(c.bytes);
    EXPECT_EQ(statusLine(tls.receiveAll()), c.status) << c.name;
  }
}

TEST_F(ServerHttpTest, EndlessHeadersAreCutOff) {
  RawTls tls(port);
  ASSERT_TRUE(tls.ok());
  tls.send("GET / HTTP/1.1\r\nHost: localhost\r\n");
  // 64 MB offered; the server answers and closes long before taking it all.
  std::string line = "X-Filler: " + std::string(1000, 'v') + "\r\n";
  // A thousand lines of 1 012 bytes, so about a megabyte for each send. The blank line that would
  // end the headers never comes.
  std::string chunk;
  for (int i = 0; i < 1000; ++i) chunk += line;
  int sent = 0;
  while (sent < 64 && tls.send(chunk)) ++sent;
  EXPECT_LT(sent, 64);
  // The answer must still reach a client that was busy sending when the server gave up on it.
  EXPECT_EQ(statusLine(tls.receiveAll()), "HTTP/1.1 431 Request Header Fields Too Large");
}

// The settings are made before the fixture's SetUp, which builds the server from them.
class ServerSlowClientTest : public ServerFixture {
 protected:
  void SetUp() override {
    limits.headerMillis = 300;
    // Small, so that a reader who takes little keeps the socket writable all the same.
    sendBuffer = 64 << 10;
    ServerFixture::SetUp();
  }
};

TEST_F(ServerSlowClientTest, HeadersThatDoNotArriveInTimeCloseTheConnection) {
  RawTls tls(port);
  ASSERT_TRUE(tls.ok());
  // A byte at a time, each well inside the read timeout: only the deadline ends it.
  std::string partial = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
  tls.send(partial);
  bool open = true;
  // Up to four seconds of single bytes, far beyond the 300 ms allowed for the headers. The loop
  // stops at the first byte the server no longer takes.
  for (int i = 0; i < 40 && open; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    open = tls.send("v");
  }
  EXPECT_EQ(statusLine(tls.receiveAll()), "HTTP/1.1 408 Request Timeout");
  // The server is free for others.
  auto res = client()->Get("/api/v1/auth/options?organisation=acme");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(ServerSlowClientTest, AReaderThatTakesATrickleIsCutOff) {
  // Shortened from the fixture's five seconds, and before the connection is opened, so that the
  // connection starts out with it.
  server->set_write_timeout(1);
  router->get("/test/big", [](Call& call) { call.response.set_content(std::string(20 << 20, 'x'), "text/plain"); });
  RawTls tls(port);
  ASSERT_TRUE(tls.ok());
  tls.send("GET /test/big HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  // A TLS record (16 KB) every 25 ms: the socket never stays full for a second, but a megabyte
  // takes longer than that.
  size_t received = 0;
  // Reading 16 KB every 25 ms is 640 KB a second at most, so a megabyte takes about 1.6 seconds,
  // longer than the one-second write timeout. The whole 20 MB would take over half a minute; the
  // bound of 2 MB below shows that the server stopped early.
  for (;;) {
    std::string piece = tls.receive(32 << 10);
    if (piece.empty()) break;
    received += piece.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // A megabyte and what the socket buffers held when the server gave up.
  EXPECT_LT(received, size_t(2) << 20);
}

// ----- connections per source

// Whether the server closes a new connection from `source` before its handshake; a server that
// merely has no thread free lets the handshake time out instead.
bool refused(int port, const char* source) {
  // A failed handshake counts as a refusal only if it did not run into the timeout. The connection
  // ends when this function returns, so an admitted one does not stay in the count of its source.
  RawTls tls(port, source);
  return !tls.ok() && !tls.timedOut();
}

// Connections from `source` that have sent half a request and wait.
std::vector<std::unique_ptr<RawTls>> holdConnections(int port, const char* source, int count) {
  // Held by pointer because each RawTls owns a socket and TLS state that its destructor releases;
  // a copy would release them twice.
  std::vector<std::unique_ptr<RawTls>> held;
  for (int i = 0; i < count; ++i) {
    held.push_back(std::make_unique<RawTls>(port, source));
    // The blank line is left out, so the server has to keep waiting for the rest of the headers.
    // Letting an element go closes its connection.
    EXPECT_TRUE(held.back()->ok() && held.back()->send("GET / HTTP/1.1\r\nHost: localhost\r\n")) << source << i;
  }
  return held;
}

TEST_F(ServerHttpTest, OneSourceHoldsAtMostSixteenConnections) {
  auto held = holdConnections(port, "127.0.0.2", 16);
  EXPECT_TRUE(refused(port, "127.0.0.2"));
  // The seventeenth is refused, not the source: one that ends makes room for another.
  held.pop_back();
  bool admitted = false;
  // The server notices the closed connection in its own time, so this tries for up to five
  // seconds, 100 times 50 ms. The temporary closes at once and holds no place between attempts.
  for (int i = 0; i < 100 && !admitted; ++i) {
    admitted = RawTls(port, "127.0.0.2").ok();
    if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(admitted);
}

TEST_F(ServerHttpTest, OtherSourcesAreAnsweredWhileSourcesHoldAllTheyMay) {
  // More connections held than any fixed pool of threads would have.
  std::vector<std::unique_ptr<RawTls>> held;
  for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
    for (auto& c : holdConnections(port, source, 16)) held.push_back(std::move(c));
  // The short read timeout turns a server with no thread left for this request into a failure
  // after five seconds.
  auto res = client(/*readTimeout=*/5)->Get("/api/v1/auth/options?organisation=acme");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // And the held ones were held all along: each still gets its answer.
  for (auto& c : held) {
    // Completes the half request from holdConnections(). Its path "/" has no route, so a 404 is
    // the proper answer and proves that the connection was still being served.
    c->send("Connection: close\r\n\r\n");
    EXPECT_EQ(statusLine(c->receiveAll()), "HTTP/1.1 404 Not Found");
  }
}

TEST_F(ServerHttpTest, AcceptedConnectionsSendWithoutDelay) {
  RawTls tls(port);
  ASSERT_TRUE(tls.ok());
  // The client's own address, whose port identifies the connection when seen from the server's
  // side.
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(tls.socket(), reinterpret_cast<sockaddr*>(&local), &length);
  // The server's end of this connection is a socket of this process.
  int serverEnd = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in mine{}, peer{};
    socklen_t a = sizeof mine, b = sizeof peer;
    // The server's end has the listening port as its own and the client's port as its peer. The
    // client's own descriptor is left out by number, and the listening socket drops out because it
    // has no peer. The peer ports are compared as they are, both in network order, while `port` is
    // in host order.
    if (fd != tls.socket() && ::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &a) == 0 &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) == 0 && mine.sin_family == AF_INET &&
        ntohs(mine.sin_port) == port && peer.sin_port == local.sin_port)
      serverEnd = fd;
  }
  // The handshake has finished, so the accepted socket must be open by now; not finding it is a
  // failure of the search.
  ASSERT_GE(serverEnd, 0);
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(::getsockopt(serverEnd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_NE(noDelay, 0);
}

class ServerSlowBodyTest : public ServerFixture {
 protected:
  void SetUp() override {
    // With these two settings a body has to bring at least 1000 bytes in each window of 300 ms.
    limits.bodyWindowMillis = 300;
    limits.minBodyBytes = 1000;
    ServerFixture::SetUp();
  }
};

TEST_F(ServerSlowBodyTest, ABodyThatFallsBehindIsDropped) {
  router->post("/test/body", [](Call& call) { call.noContent(); });
  struct Case {
    const char* name;
    // Steps are 100 ms apart, so a window covers about three. One byte a step brings some 3 bytes
    // where 1000 are needed, while 1000 a step brings about 3000.
    size_t bytesPerStep;
    int steps;
    const char* status;
  } cases[] = {
      {"stalls", 0, 40, "HTTP/1.1 408 Request Timeout"},
      {"trickles", 1, 40, "HTTP/1.1 408 Request Timeout"},
      {"keeps pace over several windows", 1000, 20, "HTTP/1.1 204 No Content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight bytes of JSON around 20 000 make 20 008. At 1000 bytes a step, after the first 10,
    // this takes all twenty steps, two seconds, and so spans more than six windows.
    std::string body = "{\"a\":\"" + std::string(20'000, 'x') + "\"}";
    RawTls tls(port);
    ASSERT_TRUE(tls.ok());
    // The full headers and the first ten bytes go out together, so the header deadline is met and
    // only the pace of the body is tested.
    tls.send("POST /test/body HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body.substr(0, 10));
    size_t sent = 10;
    bool open = true;
    // Ends early once the server stops taking bytes. With nothing to send in a step, send()
    // returns true and the stalled case just waits.
    for (int i = 0; i < c.steps && open && sent < body.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      size_t n = std::min(c.bytesPerStep, body.size() - sent);
      open = tls.send(body.substr(sent, n));
      sent += n;
    }
    if (open && sent < body.size() && c.bytesPerStep >= 1000) tls.send(body.substr(sent));
    EXPECT_EQ(statusLine(tls.receiveAll()), c.status);
  }
}

class ServerBodyBudgetTest : public ServerFixture {
 protected:
  void SetUp() override {
    // The first 10 000 bytes of any body are free of charge; what lies beyond them counts against
    // the 100 000 that all bodies share.
    limits.freeBodyBytes = 10'000;
    limits.bodyBudgetBytes = 100'000;
    ServerFixture::SetUp();
    router->post("/test/body", [](Call& call) { call.noContent(); });
  }
  std::string post(size_t size) {
    return "POST /test/body HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(size) + "\r\nConnection: close\r\n\r\n";
  }
  // The JSON around the filler takes 8 bytes, so the result has exactly `size` bytes. `size` must
  // be at least 8, or the unsigned subtraction wraps to a huge length.
  std::string body(size_t size) { return "{\"a\":\"" + std::string(size - 8, 'x') + "\"}"; }
};

TEST_F(ServerBodyBudgetTest, LargeBodiesShareOneBudget) {
  // A request whose body, 90 000 bytes beyond the free part, is held until the test lets go.
  std::promise<void> entered, letGo;
  auto going = letGo.get_future().share();
  // Registered on the server itself, so the handler sees the plain httplib request. It captures
  // the test's locals by reference, which is why the holder is joined before the test ends. It may
  // run only once, since a promise can be fulfilled only once.
  server->Post("/test/hold", [&](const httplib::Request&, httplib::Response& res) {
    entered.set_value();
    going.wait();
    res.status = 204;
  });
  std::string held = body(100'000);
  std::thread holder([&] { client()->Post("/test/hold", held, "application/json"); });
  // Once the handler has been entered the body has been read, so its share is certainly taken
  // before the next requests are sent.
  entered.get_future().wait();
  auto status = [&](size_t size) {
    auto res = postJson("/test/body", body(size));
    return res ? res->status : -1;
  };
  // A body of 60 000 needs 50 000 from the budget, and with the 90 000 already held that makes 140
  // 000, over the limit. One of 15 000 needs 5 000 and still fits at 95 000.
  EXPECT_EQ(status(60'000), 503);
  EXPECT_EQ(status(9'000), 204);  // within what every body may hold
  EXPECT_EQ(status(15'000), 204);
  // The handler must be let go before the join, as the holder's client waits for its answer.
  letGo.set_value();
  holder.join();
  // An answered body gives its share back.
  EXPECT_EQ(status(60'000), 204);
}

// ----- logs

TEST(ServerLogEscape, KeepsPrintableAsciiAndEscapesEverythingElse) {
  // `spaces` asks for spaces to be escaped as well. The backslash is escaped too, so text that
  // merely looks like an escape cannot be confused with a real one. The text with a NUL is given
  // its length of 8, as it would end at the NUL otherwise, and one literal is split so that "c1"
  // is not read as part of the hex escape before it.
  struct Case {
    std::string text;
    bool spaces;
    const char* escaped;
  } cases[] = {
      {"/api/v1/projects", false, "/api/v1/projects"},
      {"a\nGET /forged 200", false, "a\\x0aGET /forged 200"},
      {"a b", true, "a\\x20b"},
      {std::string("nul\0here", 8), false, "nul\\x00here"},
      {"\x1b[31mred\r", false, "\\x1b[31mred\\x0d"},
      {"back\\slash", false, "back\\x5cslash"},
      {"\xc2\x9b"
       "c1 \xc3\xa9",
       false, "\\xc2\\x9bc1 \\xc3\\xa9"},
      {"del\x7f", false, "del\\x7f"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.text, c.spaces), c.escaped) << c.escaped;
}

// Standard error, redirected to a file while the test runs.
class CapturedStderr {
 public:
  // The process id in the name keeps test processes that run at the same time from writing to one
  // file. The original descriptor is kept as a duplicate for restore().
  CapturedStderr() : path_(std::filesystem::temp_directory_path() / ("orvane-log-" + std::to_string(::getpid()))) {
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() {
    restore();
    std::filesystem::remove(path_);
  }
  // Ends the capture before reading: whatever is written to standard error afterwards goes to its
  // usual place.
  std::string text() {
    restore();
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void restore() {
    // Makes a second call harmless, as the destructor calls this again after text() has done so.
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path path_;
  int saved_ = -1;
};

TEST_F(ServerHttpTest, EveryRequestLogsOneWholeEscapedLine) {
  // Installed before the first request, so that none goes unlogged.
  server->set_logger(logRequest);
  CapturedStderr captured;
  {
    RawTls tls(port);
    ASSERT_TRUE(tls.ok());
    tls.send(request(headerLines(150, 4)));
    // Waits until the server closes, so this request is done before the next one starts and its
    // line comes first.
    tls.receiveAll();
  }
  // Decoded, this path holds a line break and a terminal escape.
  client()->Get("/api/v1/x%0aGET%20/forged%20200%1b%5b2J");
  // Forty requests from eight threads at once: if a line were written in pieces, some would come
  // out mixed and fail the comparison below.
  std::vector<std::thread> parallel;
  for (int i = 0; i < 8; ++i)
    parallel.emplace_back([this] {
      for (int j = 0; j < 5; ++j) client()->Get("/api/v1/auth/options?organisation=acme");
    });
  for (auto& t : parallel) t.join();
  std::string log = captured.text();

  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One refused request, one with the odd path and 8 times 5 parallel ones make 42. A raw line
  // break in the log would add to the count.
  ASSERT_EQ(lines.size(), 42u) << log;
  // The query string is not logged, and a request refused for its headers still gets its line.
  EXPECT_EQ(lines[0], "GET /api/v1/auth/options 431");
  // The space from %20 is escaped as well, since a space separates the parts of a log line. The
  // bracket is printable and stays.
  EXPECT_EQ(lines[1], "GET /api/v1/x\\x0aGET\\x20/forged\\x20200\\x1b[2J 404");
  for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(lines[i], "GET /api/v1/auth/options 200");
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

// ----- control characters in texts

TEST(ServerControlCharacters, AreFoundOutsideTheLineBreaksOfMultiLineFields) {
  // The same text is judged twice, as a field of one line and as one that may hold line breaks.
  // Tab, LF and CR are accepted only in the second; NUL, bell, escape and DEL in neither. The
  // bytes c2 85 are U+0085, a control character beyond ASCII, while c2 a0 is U+00A0, just past
  // that block, and is allowed.
  struct Case {
    std::string text;
    bool singleLine, multiLine;
  } cases[] = {
      {"Plain name é – ✓", false, false},
      {std::string("nul\0", 4), true, true},
      {"line\nbreak", true, false},
      {"windows\r\nbreak", true, false},
      {"tab\there", true, false},
      {"bell\a", true, true},
      {"escape\x1b[2J", true, true},
      {"del\x7f", true, true},
      {"c1 \xc2\x85 next line", true, true},
      {"\xc2\xa0 no-break space", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasControlCharacters(c.text), c.singleLine) << c.text;
    EXPECT_EQ(hasControlCharacters(c.text, /*lineBreaks=*/true), c.multiLine) << c.text;
  }
}

TEST(ServerDeceptiveCharacters, DirectionInvisibleAndSeparatorCharactersButNotJoiners) {
  // Joiners are allowed because ordinary text needs them, such as Persian words and composed
  // emoji. The last case holds the neighbours of the refused ranges: U+200A comes just before
  // U+200B, U+2027 before U+2028, U+202F after U+202E, U+2065 after U+2064 and U+206A after
  // U+2069.
  struct Case {
    const char* name;
    std::string text;
    bool deceptive;
  } cases[] = {
      {"plain", "Invoice.pdf – ✓ é", false},
      {"right-to-left override", "Invoice\u202Efdp.exe", true},
      {"left-to-right embedding", "\u202Aa", true},
      {"pop directional formatting", "a\u202C", true},
      {"first strong isolate", "\u2068a", true},
      {"pop directional isolate", "a\u2069", true},
      {"left-to-right mark", "a\u200Eb", true},
      {"right-to-left mark", "a\u200Fb", true},
      {"Arabic letter mark", "a\u061Cb", true},
      {"zero-width space", "pay\u200Bpal", true},
      {"word joiner", "a\u2060b", true},
      {"invisible plus", "a\u2064b", true},
      {"byte order mark", "\uFEFFname", true},
      {"line separator", "one\u2028two", true},
      {"paragraph separator", "one\u2029two", true},
      {"zero-width non-joiner", "\u0645\u200C\u0646", false},
      {"zero-width joiner in an emoji", "\U0001F469\u200D\U0001F4BB", false},
      {"next to the ranges", "\u2065\u206A\u2027\u202F\u200A", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hasDeceptiveCharacters(c.text), c.deceptive) << c.name;
}

TEST_F(ServerHttpTest, BodyTextsFollowTheirFieldsRule) {
  // The three fields stand for the three rules: one line by default, several lines for MultiLine,
  // and anything for Secret, where a tab, a control character or U+202E may be a real part of the
  // password.
  router->post("/test/texts", [](Call& call) {
    call.string("name");
    call.optionalString("message", Text::MultiLine);
    call.string("password", Text::Secret);
    call.noContent();
  });
  // Each refused body breaks the rule in one field only, so the expected message can be traced to
  // that field.
  struct Case {
    Json body;
    int status;
    const char* error;
  } cases[] = {
      {{{"name", "Ann"}, {"message", "two\nlines"}, {"password", "p\tw\x01"}}, 204, ""},
      {{{"name", std::string("A\0nn", 4)}, {"password", ""}}, 400, "control characters"},
      {{{"name", "Ann\n"}, {"password", ""}}, 400, "control characters"},
      {{{"name", "Ann\t"}, {"password", ""}}, 400, "control characters"},
      {{{"name", "Ann"}, {"message", "bell\u0007"}, {"password", ""}}, 400, "control characters"},
      {{{"name", "Ann"}, {"message", "a\ttabbed\r\nline"}, {"password", ""}}, 204, ""},
      {{{"name", "Ann\u202Egnp.exe"}, {"password", ""}}, 400, "invisible or direction-changing"},
      {{{"name", "Ann\u2028"}, {"password", ""}}, 400, "invisible or direction-changing"},
      {{{"name", "\U0001F469\u200D\U0001F4BB Ann"}, {"password", "\u202E"}}, 204, ""},
  };
  for (const auto& c : cases) {
    auto res = postJson("/test/texts", c.body.dump());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.body.dump();
    EXPECT_NE(res->body.find(c.error), std::string::npos) << res->body;
  }
  // And a real endpoint: a code with a NUL is refused, not looked up.
  auto res =
      postJson("/api/v1/auth/login",
               Json{{"organisation", std::string("acme\0", 5)}, {"email", "a@b.example"}, {"password", "x"}}.dump());
  // Without an answer `res` is null and reading its status would crash, so this has to stop the
  // test.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
}

// ----- public URLs

TEST(ServerPublicHttpsUrl, RefusesHostsOfThisMachineAndPrivateNetworksInEveryForm) {
  struct Case {
    const char* url;
    bool valid;
  } cases[] = {
      {"https://id.acme.example/authorize", true},
      {"https://ID.Acme.Example:8443/x?y#z", true},
      {"https://b\u00FCcher.example/", true},
      {"https://93.184.216.34/", true},
      {"https://[2606:2800:220:1::1]/", true},
      {"https://[::ffff:93.184.216.34]/", true},
      {"https://[64:ff9b::93.184.216.34]/", true},
      {"https://[2002:5db8:d822::1]/", true},
      {"http://id.acme.example/", false},
      {"https://me@id.acme.example/", false},
      {"https://id.acme.example:0/", false},
      {"https://id.acme.example:65536/", false},
      // this machine
      {"https://localhost/", false},
      {"https://LOCALHOST./", false},
      {"https://api.localhost/", false},
      {"https://ip6-localhost/", false},
      {"https://localhost.localdomain/", false},
      {"https://\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54/", false},  // full-width
      {"https://127.0.0.1/", false},
      {"https://127.1/", false},
      {"https://0x7f.0.0.1/", false},
      {"https://2130706433/", false},
      {"https://%31%32%37.0.0.1/", false},
      {"https://\uFF11\uFF12\uFF17.\uFF10.\uFF10.\uFF11/", false},  // full-width digits
      {"https://127\u30020\u30020\u30021/", false},                 // ideographic full stops
      {"https://0.0.0.0/", false},
      {"https://[::1]/", false},
      {"https://[::]/", false},
      {"https://[::ffff:127.0.0.1]/", false},
      {"https://[::ffff:0:127.0.0.1]/", false},
      {"https://[::127.0.0.1]/", false},
      {"https://[64:ff9b::127.0.0.1]/", false},
      {"https://[2002:7f00:1::1]/", false},
      // private, link-local, shared and unique-local networks
      {"https://10.1.2.3/", false},
      {"https://172.16.0.1/", false},
      {"https://172.31.255.255/", false},
      {"https://192.168.1.1/", false},
      {"https://169.254.169.254/latest/meta-data", false},
      {"https://100.64.0.1/", false},
      {"https://[fd00::1]/", false},
      {"https://[fe80::1]/", false},
      {"https://[fe80::1%25eth0]/", false},
      {"https://[::ffff:10.0.0.1]/", false},
      // multicast, broadcast, documentation and other reserved blocks
      {"https://224.0.0.1/", false},
      {"https://239.255.255.250/", false},
      {"https://255.255.255.255/", false},
      {"https://240.0.0.1/", false},
      {"https://192.0.2.1/", false},
      {"https://198.18.0.1/", false},
      {"https://[ff02::1]/", false},
      {"https://[2001:db8::1]/", false},
      {"https://[2001::1]/", false},
      {"https://[100::1]/", false},
      // names of local networks, and names of one label that a search list completes
      {"https://printer.local/", false},
      {"https://idp.corp.internal/", false},
      {"https://router.home.arpa/", false},
      {"https://db.localdomain/", false},
      {"https://intranet/", false},
      // near misses that are public
      {"https://172.32.0.1/", true},
      {"https://100.128.0.1/", true},
      {"https://local.example/", true},
      {"https://localhost.example/", true},
      {"https://internal.example/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(validPublicHttpsUrl(c.url), c.valid) << c.url;
}

// Bodies of every shape up to the body cap cost time linear in their size before sign-in: many
// small objects or one wide object once took minutes of parsing for a few megabytes.
TEST_F(ServerHttpTest, BodiesAreReadInLinearTimeWithinTheirCounts) {
  router->post("/test/body", [](Call& call) { call.noContent(); });
  // Adds items until the text has reached `bytes`, so it passes that size by less than one item
  // plus `close`.
  auto repeat = [](std::string open, const std::string& item, const std::string& close, size_t bytes) {
    std::string text = open;
    for (size_t i = 0; text.size() < bytes; ++i) text += (i ? "," : "") + item;
    return text + close;
  };
  std::string wide = "{";
  // Each key is different, so the object really has that many members and the parser cannot fold
  // them into one.
  for (int i = 0; wide.size() < 3'000'000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  wide += "}";
  // An item {"b":1} with its comma takes 8 bytes, so 9'000 * 8 gives about 9 000 objects, which
  // are accepted. For nesting the outer object counts as a level: with 15 arrays it makes 16, the
  // deepest allowed, and with 16 arrays it makes 17.
  struct Case {
    std::string name, body;
    int status;
    std::string message;
  } cases[] = {
      {"small objects at the cap", repeat("{\"a\":[", "{}", "]}", 3'000'000), 400, "too many values"},
      {"a wide object at the cap", wide, 400, "too many values"},
      {"numbers at the cap", repeat("{\"a\":[", "1", "]}", 3'000'000), 400, "too many values"},
      {"what a request holds", repeat("{\"a\":[", "{\"b\":1}", "]}", 9'000 * 8), 204, ""},
      {"nesting", "{\"a\":" + std::string(16, '[') + std::string(16, ']') + "}", 400, "nested too deeply"},
      {"nesting at the limit", "{\"a\":" + std::string(15, '[') + std::string(15, ']') + "}", 204, ""},
      {"not JSON", "{\"a\":[1,}", 400, "valid JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = postJson("/test/body", c.body);
    // No time is measured. A body that took too long to parse would exceed the client's read
    // timeout of ten seconds and leave no result here.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (!c.message.empty()) EXPECT_NE(res->body.find(c.message), std::string::npos) << res->body;
  }
}

// ----- logos

std::string pngDeclaring(uint32_t width, uint32_t height) {
  // PNG stores its numbers with the highest byte first, whatever the order of the machine.
  auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  // The data after the type is 13 bytes: two sizes of four bytes and five more, whose length is
  // given because they include NULs.
  std::string ihdr = "IHDR" + be(width) + be(height) + std::string("\x08\x06\x00\x00\x00", 5);
  // The checksum of a PNG chunk covers its type and data but not its length, so it is taken over
  // `ihdr` as it stands. No image data follows the header: a logo built here can be judged only by
  // the size it declares.
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), uInt(ihdr.size())));
  return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc);
}

TEST(ServerLogos, TheClientsSvgRulesAndPngSizeCapApply) {
  // Left open so that each case adds its content and the closing tag. The xlink namespace is
  // declared here so that the case with xlink:href is well-formed and is refused for its target.
  const std::string svgOpen =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"200\" height=\"100\">";
  // A real PNG of one pixel, as the embedded image has to be acceptable itself for its case to
  // pass.
  std::string dataPng = "data:image/png;base64," + base64Encode(encodePng(1, 1, {0, 0, 0, 255}));
  // The size cap applies to each side: 4096 by 4096 passes, while 4097 by 16 is refused although
  // it has far fewer pixels. References into the document and data URLs are accepted; paths and
  // file URLs are not.
  struct Case {
    const char* name;
    const char* type;
    std::string bytes;
    bool refused;
  } cases[] = {
      {"plain shapes", kSvgType, svgOpen + "<rect width=\"200\" height=\"100\"/></svg>", false},
      {"an embedded PNG", kSvgType, svgOpen + "<image href=\"" + dataPng + "\" width=\"10\" height=\"10\"/></svg>",
       false},
      {"a same-document reference", kSvgType, svgOpen + "<defs><rect id=\"r\"/></defs><use href=\"#r\"/></svg>", false},
      {"an image of a local file", kSvgType, svgOpen + "<image href=\"/dev/stdin\"/></svg>", true},
      {"an xlink image of a file URL", kSvgType, svgOpen + "<image xlink:href=\"file:///etc/passwd\"/></svg>", true},
      {"a doctype with an entity", kSvgType,
       "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + svgOpen + "<text>&x;</text></svg>", true},
      {"a processing instruction", kSvgType, "<?xml-stylesheet href=\"a.css\"?>" + svgOpen + "</svg>", true},
      {"a PNG at the cap", kPngType, pngDeclaring(4096, 4096), false},
      {"a PNG past the cap", kPngType, pngDeclaring(5600, 5600), true},
      {"a PNG one pixel too wide", kPngType, pngDeclaring(4097, 16), true},
  };
  // logoProblem() takes the logo as base64 text and returns a problem only for one it refuses, so
  // having a value means refused.
  for (const auto& c : cases)
    EXPECT_EQ(logoProblem(c.type, base64Encode(c.bytes), /*landscape=*/false).has_value(), c.refused) << c.name;
}

TEST(ServerLogos, TheSeedLogosPass) {
  struct Case {
    const char* type;
    std::string bytes;
  } cases[] = {
      {kSvgType, seed_logos::northwindSvg()}, {kSvgType, seed_logos::demoSvg()},
      {kPngType, seed_logos::bluepeakPng()},  {kPngType, seed_logos::warehousePng()},
      {kPngType, seed_logos::lumenWidePng()},
  };
  for (const auto& c : cases) {
    auto problem = logoProblem(c.type, base64Encode(c.bytes), /*landscape=*/false);
    // The message is evaluated only when the expectation fails, so `problem` is dereferenced only
    // when it holds one.
    EXPECT_FALSE(problem) << *problem;
  }
}

}  // namespace
}  // namespace orvane::server::testing
