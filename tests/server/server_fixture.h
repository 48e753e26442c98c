/*
 * Starts a complete TLS server for each test and takes it down again with its state folder. The
 * parts are built from that folder in order of need: identity, secrets and database first, then
 * the services, the server and the router with its routes. Requests run on the server's threads
 * while the test thread goes on, in the same process. A derived fixture changes `limits` and
 * `sendBuffer` before it calls this SetUp, since both are read while the server is built.
 */
#pragma once
// The local workspace server in-process on a free port, with an empty database, a clock the
// test moves and a password check that costs nothing: a stored hash "test$PASSWORD" matches
// PASSWORD.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "connection.h"
#include "db.h"
#include "router.h"
#include "secrets.h"
#include "tls.h"
#include "workspace.h"

namespace orvane::server::testing {

// An account without a stored hash matches no password.
inline bool fastPasswordCheck(std::string_view password, const std::optional<std::string>& stored) {
  return stored && *stored == "test$" + std::string(password);
}

class ServerFixture : public ::testing::Test {
 protected:
  ConnectionLimits limits;
  // The send buffer of the server's sockets; 0 leaves the system's own.
  int sendBuffer = 0;

  void SetUp() override { startServer(); }

  void startServer() {
    // mkdtemp writes the name it chose into this array, so it cannot be a string constant.
    char pattern[] = "/tmp/orvane-server-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    identity = std::make_unique<TlsIdentity>(loadOrCreateTlsIdentity(dir));
    secrets = std::make_unique<SecretBox>(SecretBox::loadOrCreate(dir));
    db = std::make_unique<Db>(dir / "workspace.sqlite", workspaceSchema());
    config.stateDir = dir;
    throttles = std::make_unique<Throttles>([this] { return now.load(); });
    services = std::make_unique<Services>(Services{*db, config, *secrets, *throttles, fastPasswordCheck});
    server = std::make_unique<LimitedServer>([this](SSL_CTX& ctx) { return configureServerContext(ctx, *identity); },
                                             limits);
    server->set_read_timeout(5);
    server->set_write_timeout(5);
    server->set_keep_alive_timeout(1);
    if (sendBuffer > 0)
      server->set_socket_options([size = sendBuffer](socket_t sock) {
        int yes = 1;
        // Setting this callback replaces httplib's default one, so address reuse has to be asked
        // for again here.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      });
    router = std::make_unique<Router>(*server, *services);
    registerRoutes(*router);
    port = server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // Set before the listener thread exists, so no request can run while it is written.
    config.port = port;
    listener = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Runs even when startServer failed half way, hence the checks for a missing server and thread.
  // The listener is joined before the objects it uses go, and the folder is removed last.
  void TearDown() override {
    if (server) server->stop();
    if (listener.joinable()) listener.join();
    router.reset();
    server.reset();
    std::filesystem::remove_all(dir);
  }

  // Every call makes a new client and so a new connection. Timeouts are in seconds.
  std::unique_ptr<httplib::SSLClient> client(int readTimeout = 10) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->enable_server_certificate_verification(false);
    c->set_read_timeout(readTimeout);
    c->set_connection_timeout(5);
    return c;
  }

  httplib::Result postJson(const std::string& path, const std::string& json) {
    return client()->Post(path.c_str(), json, "application/json");
  }

  // An organisation with password and browser sign-in, and an account whose password is given.
  void addAccount(const std::string& organisation, const std::string& email, const std::string& password) {
    // OR IGNORE lets several accounts share one organisation; its code serves as its name too.
    db->prepare(
          "INSERT OR IGNORE INTO organisations(code, name, kind, password_login, sso, created_at) "
          "VALUES(?1, ?1, 'client', 1, 1, 0)")
        .bindAll(organisation)
        .run();
    db->prepare(
          "INSERT INTO users(id, organisation, email, role, password_hash, created_at) "
          "VALUES(?1, ?2, ?3, 'user', ?4, 0)")
        .bindAll(organisation + "/" + email, organisation, email, "test$" + password)
        .run();
  }

  std::filesystem::path dir;
  Config config;
  // Atomic because a test may move it while request threads read it through the throttles.
  std::atomic<int64_t> now{1'000'000};
  std::unique_ptr<TlsIdentity> identity;
  std::unique_ptr<SecretBox> secrets;
  std::unique_ptr<Db> db;
  std::unique_ptr<Throttles> throttles;
  std::unique_ptr<Services> services;
  std::unique_ptr<LimitedServer> server;
  std::unique_ptr<Router> router;
  std::thread listener;
  int port = 0;
};

}  // namespace orvane::server::testing
