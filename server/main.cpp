// orvane_server: the local workspace server.
//   orvane_server --state DIR [--port 8443] [--host 127.0.0.1] [--token-lifetime S] [--sso-lifetime S]
//   orvane_server revoke --state DIR --email EMAIL
//   orvane_server credentials --state DIR [--port 8443]
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "connection.h"
#include "db.h"
#include "files.h"
#include "notifications_seed.h"
#include "router.h"
#include "secrets.h"
#include "seed.h"
#include "settings.h"
#include "sso.h"
#include "tls.h"
#include "users.h"
#include "workspace.h"

namespace orvane::server {
namespace {

constexpr const char* kUsage =
    "usage: orvane_server --state DIR [--port 8443] [--host 127.0.0.1] [--token-lifetime SECONDS] "
    "[--sso-lifetime SECONDS]\n"
    "       orvane_server revoke --state DIR --email EMAIL\n"
    "       orvane_server credentials --state DIR [--port 8443]\n";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "--name value" or "--name=value"; only the names in `allowed`.
std::map<std::string, std::string> parseOptions(const std::vector<std::string>& args,
                                                const std::vector<std::string>& allowed) {
  std::map<std::string, std::string> options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    if (name.rfind("--", 0) != 0) throw UsageError("unexpected argument: " + name);
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      value = args[++i];
    }
    name = name.substr(2);
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) throw UsageError("unknown option: --" + name);
    if (value.empty()) throw UsageError("--" + name + " needs a value");
    options[name] = value;
  }
  return options;
}

int64_t positiveNumber(const std::string& name, const std::string& text, int64_t max) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > max)
    throw UsageError("--" + name + " must be a whole number from 1 to " + std::to_string(max));
  return value;
}

std::filesystem::path stateDir(const std::map<std::string, std::string>& options) {
  auto it = options.find("state");
  if (it == options.end()) throw UsageError("--state DIR is required");
  return it->second;
}

std::filesystem::path existingDatabase(const std::filesystem::path& dir) {
  auto file = dir / "workspace.sqlite";
  if (!std::filesystem::exists(file)) throw std::runtime_error("no workspace in " + dir.string());
  return file;
}

int revokeCommand(const std::vector<std::string>& args) {
  auto options = parseOptions(args, {"state", "email"});
  auto dir = stateDir(options);
  if (!options.count("email")) throw UsageError("--email EMAIL is required");
  const std::string& email = options["email"];
  Db db(existingDatabase(dir), workspaceSchema());
  {
    auto q = db.prepare("SELECT COUNT(*) FROM users WHERE email = ?1");
    q.bindAll(email);
    if (!q.step() || q.integer(0) == 0) {
      std::cerr << "orvane_server: no account with email " << email << "\n";
      return 1;
    }
  }
  int64_t sessions = revokeAccountSessions(db, email, nowSeconds());
  std::cout << "revoked " << sessions << " session(s) of " << email << std::endl;
  return 0;
}

// "2027-01-10T09:30:00Z".
std::string utcTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The seed passwords and the open invitation links; an account of a password organisation that
// has neither a password nor an open link gets a new one. The links are kept sealed under the state
// folder's key, so only who may read that folder gets them.
int credentialsCommand(const std::vector<std::string>& args) {
  auto options = parseOptions(args, {"state", "port"});
  auto dir = stateDir(options);
  Config config;
  config.stateDir = dir;
  if (options.count("port")) config.port = int(positiveNumber("port", options["port"], 65535));
  auto path = seedCredentialsPath(dir);
  Json credentials = Json::parse(readFile(path), nullptr, false);
  if (credentials.is_discarded() || !credentials.is_object())
    throw std::runtime_error(path.string() + " is not valid JSON");
  Json invitations = Json::array();
  if (std::filesystem::exists(SecretBox::keyPath(dir))) {
    Db db(existingDatabase(dir), workspaceSchema());
    SecretBox secrets = SecretBox::loadOrCreate(dir);
    int64_t now = nowSeconds();
    inviteAccountsWithoutPassword(db, secrets, config.origin(), now);
    for (const InvitationLink& open : openInvitationLinks(db, secrets, now))
      invitations.push_back(Json{{"organisation", open.organisation},
                                 {"email", open.email},
                                 {"link", open.link},
                                 {"expiresAt", utcTime(open.expiresAt)}});
  }
  credentials["invitations"] = std::move(invitations);
  std::cout << credentials.dump(2) << std::endl;
  return 0;
}

int serveCommand(const std::vector<std::string>& args) {
  auto options = parseOptions(args, {"state", "port", "host", "token-lifetime", "sso-lifetime"});
  Config config;
  config.stateDir = stateDir(options);
  if (options.count("port")) config.port = int(positiveNumber("port", options["port"], 65535));
  if (options.count("host")) config.host = options["host"];
  if (options.count("token-lifetime"))
    config.tokenLifetime = positiveNumber("token-lifetime", options["token-lifetime"], 10LL * 365 * 86400);
  if (options.count("sso-lifetime"))
    config.ssoLifetime = positiveNumber("sso-lifetime", options["sso-lifetime"], 86400);

  // Request bodies of up to 3 MiB come and go on every connection's thread: allocated on their
  // own, they go back to the system when freed instead of staying in one arena per thread
  // (120 parallel bodies otherwise left over 1 GB resident).
  mallopt(M_MMAP_THRESHOLD, 128 << 10);

  // Keys, password hashes and tokens' digests live here: nobody else may read it.
  ::umask(077);
  std::filesystem::create_directories(config.stateDir);

  // Signals are taken by one thread with sigwait; the server's threads must inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  TlsIdentity identity = loadOrCreateTlsIdentity(config.stateDir);
  SecretBox secrets = SecretBox::loadOrCreate(config.stateDir);
  Db db(config.stateDir / "workspace.sqlite", workspaceSchema());
  seedIfEmpty(db, config, secrets);
  warnAboutUnreadableSecrets(db, secrets, std::cerr);
  seedNotifications(db);

  LimitedServer server([&identity](SSL_CTX& ctx) { return configureServerContext(ctx, identity); });
  if (!server.is_valid()) throw std::runtime_error("the TLS certificate could not be loaded");
  // Every connection gets a thread of its own (LimitedServer), up to its limit per source and in
  // all, so a few dozen guessers or slow senders cannot leave everyone else waiting for one.
  // Room for a project or organisation logo of 2 MB, which base64 makes a third larger.
  server.set_payload_max_length(3 << 20);
  server.set_read_timeout(10);
  server.set_write_timeout(10);
  server.set_keep_alive_timeout(3);
  // Not httplib's default SO_REUSEPORT: a second server on the same port must fail, not share it.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  // Method, path and status only: queries and headers may carry secrets.
  server.set_logger(logRequest);

  Throttles throttles;
  Services services{db, config, secrets, throttles};
  Router router(server, services);
  registerRoutes(router);

  if (!server.bind_to_port(config.host, config.port)) {
    std::cerr << "orvane_server: cannot listen on " << config.host << ":" << config.port << "\n";
    return 1;
  }
  printSignInSummary(db, config, std::cout);
  std::cout << "listening on " << config.origin() << std::endl;

  std::atomic<bool> finished{false};
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // stop() does nothing until the accept loop runs; wait for it.
    while (!finished && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished) server.stop();
  });
  // Expired browser sign-ins go when they expire, even when nobody signs in for a while.
  std::thread sweeper([&] {
    while (!finished) {
      for (int i = 0; i < 50 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!finished) router.exclusive([](Services& s) { deleteExpiredSignIns(s.db, nowSeconds()); });
    }
  });
  bool ok = server.listen_after_bind();
  finished = true;
  sweeper.join();
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace orvane::server

int main(int argc, char** argv) {
  using namespace orvane::server;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "revoke") return revokeCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "credentials") return credentialsCommand({args.begin() + 1, args.end()});
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    return serveCommand(args);
  } catch (const UsageError& e) {
    std::cerr << "orvane_server: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "orvane_server: " << e.what() << "\n";
    return 1;
  }
}
