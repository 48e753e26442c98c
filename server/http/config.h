#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane::server {

struct Config {
  std::filesystem::path stateDir;
  std::string host = "127.0.0.1";
  int port = 8443;
  int64_t tokenLifetime = 8 * 60 * 60;  // seconds
  int64_t ssoLifetime = 180;            // seconds a browser sign-in may take

  // The origin the client reaches us under; the certificate names localhost.
  std::string origin() const { return port == 443 ? "https://localhost" : "https://localhost:" + std::to_string(port); }
};

}  // namespace orvane::server
