/*
 * Runs a TLS server on the loopback address inside the test process and lets a test script its
 * answers, including stalls and dropped connections. Threads of httplib hand each request to
 * Impl::serve, which records it, picks a handler and passes the Reply to apply. Replies and gates
 * wait on one shared Sync, so stop() can release them by setting a single flag. Handlers run on
 * server threads, so state they share with the test needs a lock of its own.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <QByteArray>
#include <QTest>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace orvane::test {

namespace {

using std::chrono::milliseconds;

// Wakes every server-side wait at once when the server stops.
struct Sync {
  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex and never set back, so a wait that begins after stop() returns at once.
  bool stopping = false;

  // False when the server began to stop before `duration` passed.
  bool sleepFor(milliseconds duration) {
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value, true when stopping, hence the negation. A duration
    // of 0 merely checks the flag.
    return !changed.wait_for(lock, duration, [this] { return stopping; });
  }
  void waitUntilStopping() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return stopping; });
  }
};

// --- Certificates: a CA and a localhost certificate it issued, made once per process. ---

[[noreturn]] void opensslFailed(const char* what) {
  throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!extension) opensslFailed(value);
  // X509_add_ext stores a copy, at the end because of the -1, so the local extension is still ours
  // to free.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A null issuer makes a self-signed CA and leaves issuerKey unused; otherwise the certificate is
// signed with issuerKey. The caller owns the result.
X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
  X509* cert = X509_new();
  if (!cert) opensslFailed("X509_new");
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) opensslFailed("RAND_bytes");
  // Keeps the encoded serial at 16 bytes: a first byte of 0x80 or more would need a zero byte in
  // front to stay positive. 0xff becomes 0x7f.
  serial[0] &= 0x7f;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
  BN_free(number);
  // Valid from an hour ago, so a clock slightly behind still accepts it, until 7 * 24 * 3600 =
  // 604800 seconds ahead, which is seven days.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orvane Tests"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  const bool isCa = issuer == nullptr;
  // The subject has to be complete by now, as a self-signed certificate copies it as its issuer
  // name.
  X509_set_issuer_name(cert, isCa ? name : X509_get_subject_name(issuer));
  X509* authority = isCa ? cert : issuer;
  addExtension(cert, authority, NID_subject_key_identifier, "hash");
  if (isCa) {
    addExtension(cert, authority, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, authority, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Taken from the issuer's subject key identifier, so the CA must already carry that extension;
    // with "always", a missing one is an error.
    addExtension(cert, authority, NID_authority_key_identifier, "keyid:always");
    addExtension(cert, authority, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, authority, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, authority, NID_ext_key_usage, "serverAuth");
    // Clients check the host against these names rather than the CN. baseUrl() uses localhost,
    // while the socket is bound to 127.0.0.1.
    addExtension(cert, authority, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  }
  // Signing comes last because the signature covers everything set above. The result is the
  // signature's size, 0 on failure.
  if (X509_sign(cert, isCa ? key : issuerKey, EVP_sha256()) == 0) opensslFailed("X509_sign");
  return cert;
}

// Owns the OpenSSL keys and certificates until the process ends; the Qt certificates are
// independent copies.
struct Pki {
  EVP_PKEY* caKey = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  QSslCertificate caCertificate;
  QSslCertificate otherCaCertificate;

  static QSslCertificate toQt(X509* certificate) {
    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, certificate);
    char* data = nullptr;
    // data points into the BIO's own buffer, so the QByteArray has to copy it before BIO_free.
    const long size = BIO_get_mem_data(pem, &data);
    QSslCertificate converted(QByteArray(data, static_cast<int>(size)), QSsl::Pem);
    BIO_free(pem);
    return converted;
  }

  Pki() {
    caKey = EVP_EC_gen("P-256");
    key = EVP_EC_gen("P-256");
    if (!caKey || !key) opensslFailed("EVP_EC_gen");
    ca = makeCertificate(caKey, "Orvane Test CA", nullptr, nullptr);
    cert = makeCertificate(key, "localhost", ca, caKey);
    caCertificate = toQt(ca);
    // This second CA did not issue the server's certificate, so a client that trusts it alone
    // fails verification. Only its Qt copy is kept.
    EVP_PKEY* otherKey = EVP_EC_gen("P-256");
    if (!otherKey) opensslFailed("EVP_EC_gen");
    X509* other = makeCertificate(otherKey, "Orvane Other CA", nullptr, nullptr);
    otherCaCertificate = toQt(other);
    X509_free(other);
    EVP_PKEY_free(otherKey);
  }
  ~Pki() {
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
  }
};

const Pki& pki() {
  // Built on first use, while other threads that arrive wait for it. If the constructor throws,
  // the next call tries again.
  static const Pki instance;
  return instance;
}

// --- Connections: httplib offers no way to close them, so they are found by their ports. ---

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  // Other families, Unix sockets among them, give -1, which equals no real port.
  return -1;
}

// Shuts down the server side of the connections on `localPort` (only the one from
// `remotePort` when given). The descriptors stay open for httplib to close.
void shutdownConnections(int localPort, int remotePort = -1) {
  // With the error code, a directory that cannot be opened gives an empty loop instead of an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // getsockname fails on files and pipes, which skips them. The client's end of a connection may
    // be in this process too, but there the server's port is the peer's, so comparing the local
    // port picks the server's end.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || portOf(local) != localPort) continue;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;  // the listening socket
    if (remotePort >= 0 && portOf(peer) != remotePort) continue;
    ::shutdown(fd, SHUT_RDWR);
  }
}

// httplib can list the connection's addresses among the headers under these names; left in, they
// would look like headers the client sent.
bool isPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

Request convert(const httplib::Request& from) {
  Request to;
  to.method = from.method;
  to.path = from.path;
  to.target = from.target;
  const auto question = from.target.find('?');
  // The target keeps the query that the path lacks: "/a?x=1&y=2" gives the query "x=1&y=2".
  // Without a question mark the query stays empty.
  if (question != std::string::npos) to.query = from.target.substr(question + 1);
  for (const auto& [name, value] : from.params) to.params.emplace(name, value);
  for (const auto& [name, value] : from.headers) {
    if (!isPseudoHeader(name)) to.headers.emplace(name, value);
  }
  to.body = from.body;
  return to;
}

struct Route {
  std::string method;
  std::string path;
  // True when the route was registered with a trailing '*', which path no longer holds.
  bool prefix = false;
  Handler handler;
};

}  // namespace

// --- Request, Reply ---

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  // Taking unsigned char matters: a byte above 0x7f could reach std::tolower as a negative number,
  // which is undefined. "Host" and "HOST" each compare as not less than the other, so a map treats
  // them as one key.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

bool Request::hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }

std::string Request::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// A malformed body gives a discarded value instead of throwing, so callers can test
// is_discarded().
Json Request::json() const { return Json::parse(body, nullptr, false); }

Reply::Reply(int status) : status(status) {}

Reply::Reply(int status, const Json& json) : status(status), body(json.dump()) {}

Reply Reply::raw(int status, std::string body, std::string contentType) {
  Reply reply(status);
  reply.body = std::move(body);
  reply.contentType = std::move(contentType);
  return reply;
}

Reply Reply::empty(int status) { return Reply(status); }

Reply Reply::redirect(std::string location, int status) {
  Reply reply(status);
  reply.headers.emplace("Location", std::move(location));
  return reply;
}

Reply Reply::neverAnswer() {
  Reply reply;
  reply.mode = Mode::NeverAnswer;
  return reply;
}

Reply Reply::stallBody(int status, std::size_t announcedLength) {
  Reply reply(status);
  reply.mode = Mode::StallBody;
  reply.stallLength = announcedLength;
  return reply;
}

Reply Reply::trickle(std::string body, milliseconds interval, int status) {
  Reply reply = raw(status, std::move(body));
  reply.mode = Mode::Trickle;
  reply.trickleInterval = interval;
  return reply;
}

Reply Reply::stream(std::function<std::string(std::size_t)> next, int status, std::string contentType) {
  Reply reply(status);
  reply.mode = Mode::Stream;
  reply.next = std::move(next);
  reply.contentType = std::move(contentType);
  return reply;
}

Reply Reply::reset() {
  Reply reply;
  reply.mode = Mode::Reset;
  return reply;
}

// --- Gate ---

struct Gate::State {
  // The server's own Sync, so stop() also wakes a handler waiting at the gate. Sharing ownership
  // lets a gate outlive its server.
  std::shared_ptr<Sync> sync;
  bool opened = false;
};

Gate::Gate(std::shared_ptr<State> state) : state_(std::move(state)) {}

void Gate::open() {
  {
    // Setting the flag under the mutex keeps a waiter from testing it, missing the notification
    // and then sleeping on.
    std::lock_guard lock(state_->sync->mutex);
    state_->opened = true;
  }
  state_->sync->changed.notify_all();
}

bool Gate::wait() {
  std::unique_lock lock(state_->sync->mutex);
  state_->sync->changed.wait(lock, [this] { return state_->opened || state_->sync->stopping; });
  // False means the server stopped first. An opened gate stays open, so later waits return at
  // once.
  return state_->opened;
}

// --- TestServer ---

struct TestServer::Impl {
  std::shared_ptr<Sync> sync = std::make_shared<Sync>();
  httplib::SSLServer server{pki().cert, pki().key};
  std::thread thread;
  // Set when listening ends, even if it failed at once, so the constructor's wait for a running
  // server cannot hang.
  std::atomic<bool> listenEnded{false};
  int port = -1;
  bool stopped = false;

  mutable std::mutex mutex;  // routes and requests
  std::vector<Route> routes;
  std::vector<Request> received;

  Handler find(const std::string& method, const std::string& path) const {
    const Route* best = nullptr;
    for (const auto& route : routes) {
      if (route.method != method) continue;
      if (!route.prefix && route.path == path) return route.handler;
      if (route.prefix && path.starts_with(route.path) && (!best || route.path.size() > best->path.size()))
        best = &route;
    }
    return best ? best->handler : Handler();
  }

  void serve(const httplib::Request& from, httplib::Response& res) {
    Request request = convert(from);
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // Recorded before the handler runs, so a test can wait for a request whose answer is still
      // held back.
      received.push_back(request);
      handler = find(request.method, request.path);
    }
    // Runs outside the lock: a handler may block at a gate or call on() and requests() without
    // holding up other requests.
    apply(handler ? handler(request) : Reply::empty(404), from, res);
  }

  void apply(const Reply& reply, const httplib::Request& from, httplib::Response& res) {
    // A stalled answer released by stop() is never sent: the connection just ends.
    auto abandon = [&] {
      shutdownConnections(from.local_port, from.remote_port);
      res.status = 503;
    };
    // sleepFor gives false when stop() came before the delay had passed.
    if (reply.delay.count() > 0 && !sync->sleepFor(reply.delay)) return abandon();
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // The content providers below run after apply() has returned, so they capture this pointer and
    // parts of the reply by value, never the reply itself.
    auto sync = this->sync;
    switch (reply.mode) {
      case Reply::Mode::Normal:
        if (!reply.body.empty()) res.set_content(reply.body, reply.contentType);
        break;
      case Reply::Mode::NeverAnswer:
        sync->waitUntilStopping();
        abandon();
        break;
      case Reply::Mode::StallBody:
        // The headers go out with the announced length, then the provider blocks without writing a
        // byte. Returning false makes httplib give up on the connection.
        res.set_content_provider(reply.stallLength, reply.contentType, [sync](size_t, size_t, httplib::DataSink&) {
          sync->waitUntilStopping();
          return false;
        });
        break;
      case Reply::Mode::Trickle:
        res.set_content_provider(reply.body.size(), reply.contentType,
                                 [sync, body = reply.body, interval = reply.trickleInterval](size_t offset, size_t,
                                                                                             httplib::DataSink& sink) {
                                   if (!sync->sleepFor(interval)) return false;
                                   // Writes one byte a call; httplib calls again with the offset
                                   // advanced until the full size is sent. Ten bytes at 50 ms take
                                   // about 500 ms.
                                   return sink.write(body.data() + offset, 1);
                                 });
        break;
      case Reply::Mode::Reset:
        // The request has been read and recorded by now, so the client sees its connection end
        // where a status line was due.
        abandon();
        break;
      case Reply::Mode::Stream:
        res.set_chunked_content_provider(reply.contentType,
                                         [sync, next = reply.next](size_t offset, httplib::DataSink& sink) {
                                           // Checks for stopping without a pause. An endless
                                           // stream would otherwise keep its thread busy and
                                           // stop() would wait for it in join().
                                           if (!sync->sleepFor(milliseconds(0))) return false;
                                           // offset counts the body bytes sent so far, so next can
                                           // derive each chunk from its position; an empty chunk
                                           // ends the stream normally.
                                           const std::string chunk = next(offset);
                                           if (chunk.empty()) {
                                             sink.done();
                                             return true;
                                           }
                                           return sink.write(chunk.data(), chunk.size());
                                         });
        break;
    }
  }
};

TestServer::TestServer() : TestServer(0) {}

TestServer::TestServer(int port) : impl_(std::make_unique<Impl>()) {
  // Writing to a connection the client already closed must fail, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto& server = impl_->server;
  if (!server.is_valid()) throw std::runtime_error("test server: TLS set-up failed");
  // Stalled answers each hold a thread; leave room for the rest.
  server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  server.set_keep_alive_max_count(100);
  // Answers leave at once: without it a kept-alive connection waits ~40 ms on every answer.
  server.set_tcp_nodelay(true);
  // One catch-all serves each of these methods, which leaves the routing to find() and lets a test
  // add routes while the server runs.
  auto serve = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
  server.Get(".*", serve);
  server.Post(".*", serve);
  server.Put(".*", serve);
  server.Patch(".*", serve);
  server.Delete(".*", serve);
  server.Options(".*", serve);
  // Port 0 lets the system choose a free port; a given port that is taken becomes -1 and throws
  // below.
  if (port > 0)
    impl_->port = server.bind_to_port("127.0.0.1", port) ? port : -1;
  else
    impl_->port = server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("test server: no free port");
  // The thread holds a bare pointer to Impl, which stays valid because stop() joins the thread
  // before Impl is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] {
    impl->server.listen_after_bind();
    impl->listenEnded = true;
  });
  // stop() only takes effect once the server runs.
  while (!server.is_running() && !impl_->listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() { stop(); }

void TestServer::stop() {
  // The destructor calls this again after a fixture has stopped the server, so a second call must
  // do nothing.
  if (impl_->stopped) return;
  impl_->stopped = true;
  {
    // Waits are released before the server is told to stop: a handler still blocked would keep its
    // pool thread, and the join below would not return.
    std::lock_guard lock(impl_->sync->mutex);
    impl_->sync->stopping = true;
  }
  impl_->sync->changed.notify_all();
  impl_->server.stop();
  // Idle keep-alive connections would otherwise hold their threads for seconds.
  shutdownConnections(impl_->port);
  if (impl_->thread.joinable()) impl_->thread.join();
}

void TestServer::on(std::string method, std::string path, Handler handler) {
  Route route{std::move(method), std::move(path), false, std::move(handler)};
  if (route.path.ends_with('*')) {
    route.path.pop_back();
    route.prefix = true;
  }
  std::lock_guard lock(impl_->mutex);
  for (auto& existing : impl_->routes) {
    // Registering a route again replaces its handler, so a test can change an answer midway. An
    // exact path and a prefix with the same text remain separate routes.
    if (existing.method == route.method && existing.path == route.path && existing.prefix == route.prefix) {
      existing.handler = std::move(route.handler);
      return;
    }
  }
  impl_->routes.push_back(std::move(route));
}

void TestServer::on(std::string method, std::string path, Reply reply) {
  // Each request gets its own copy of the reply, so state that a stream's next captured by value
  // starts afresh each time.
  on(std::move(method), std::move(path), [reply = std::move(reply)](const Request&) { return reply; });
}

std::vector<Request> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // Returned as a copy, since server threads may append while the caller iterates.
  return impl_->received;
}

std::vector<Request> TestServer::requests(const std::string& method, const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Request> matching;
  for (const auto& request : impl_->received) {
    // The path excludes the query, so "/a" also finds a request for "/a?x=1".
    if (request.method == method && request.path == path) matching.push_back(request);
  }
  return matching;
}

std::size_t TestServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received.size();
}

void TestServer::clearRequests() {
  std::lock_guard lock(impl_->mutex);
  // Routes stay in place, but waitForRequests() counts from zero again.
  impl_->received.clear();
}

bool TestServer::waitForRequests(std::size_t count, milliseconds timeout) const {
  // Runs the event loop while waiting, so a client on this thread can send its requests. The count
  // covers everything received since the last clearRequests(), not just what arrives during the
  // wait.
  return QTest::qWaitFor([&] { return requestCount() >= count; }, static_cast<int>(timeout.count()));
}

std::shared_ptr<Gate> TestServer::gate() {
  // Gates of one server share its condition variable: opening one wakes the waiters of the others
  // too, which find their own flag unset and sleep on.
  return std::shared_ptr<Gate>(new Gate(std::make_shared<Gate::State>(Gate::State{impl_->sync})));
}

int TestServer::port() const { return impl_->port; }

QString TestServer::baseUrl() const { return QStringLiteral("https://localhost:%1").arg(impl_->port); }

QSslCertificate TestServer::caCertificate() { return pki().caCertificate; }

QSslCertificate TestServer::otherCaCertificate() { return pki().otherCaCertificate; }

orvane::ApiOptions TestServer::apiOptions(milliseconds limit) const {
  orvane::ApiOptions options;
  options.limit = limit;
  // No system store knows the test CA, so without this entry the client would refuse the server's
  // certificate.
  options.extraCaCertificates = {caCertificate()};
  return options;
}

}  // namespace orvane::test
