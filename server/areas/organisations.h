#pragma once
// Organisations, managed by host administrators: the client organisations, their sign-in
// settings and logos, and the host's own record. Their accounts are the users area's.
#include <optional>
#include <string>

#include "auth.h"
#include "router.h"

namespace orvane::server {

struct Organisation {
  std::string code, name, kind;
  bool demo = false, passwordLogin = false, sso = false, google = false, googleConfigured = false;
  std::string logoType, logoData, googleDomain;
  std::string issuer, authorizationUri, tokenUri, jwkSetUri, userInfoUri, clientId, authenticationMethod;
  bool hasClientSecret = false;

  bool host() const { return kind == "host"; }
  // "password" is this server's own method (accounts with passwords kept here); the client's
  // editor offers only "sso" and "google" and sends back whatever the record said.
  std::string authentication() const {
    if (demo) return "demo";
    if (sso) return "sso";
    if (google) return "google";
    if (passwordLogin) return "password";
    return "none";
  }
};

std::optional<Organisation> findOrganisation(Db& db, const std::string& code);
// 404 for an unknown code.
Organisation existingOrganisation(Call& call, const std::string& code);

// 403 unless the request comes from a host administrator, who alone manage organisations and
// their accounts.
Principal requireAdministrator(Call& call);

Schema organisationsSchema();

void registerOrganisationRoutes(Router& router);

}  // namespace orvane::server
