#pragma once
// Sessions: bearer tokens, the user record, and the password, demo and session endpoints.
#include <optional>
#include <string>

#include "router.h"

namespace orvane::server {

inline constexpr const char* kHostOrganisation = "orvane.lumetra";

// SQL for "Google sign-in is set up" of the organisation row `o`: the platform holds both Google
// OAuth credentials, or the organisation was seeded as set up (the local sign-in pages stand in
// for Google either way).
inline constexpr const char* kGoogleConfiguredSql =
    "(o.google_configured = 1 OR (SELECT COUNT(*) FROM orvane_settings s "
    "WHERE s.key IN ('googleClientId', 'googleClientSecret')) = 2)";

// The signed-in user behind a request's bearer token.
struct Principal {
  std::string userId;
  std::string email;
  std::string organisation;
  std::string organisationKind;  // "host" or "client"
  std::string role;              // "administrator" or "user"
  bool readOnly = false;         // the demo user: may look, may not change anything
  std::string tokenHash;
  std::optional<std::string> impersonatorId;  // set for a Login-As session

  bool isHostUser() const { return organisation == kHostOrganisation && organisationKind == "host"; }
  bool isHostAdministrator() const { return isHostUser() && role == "administrator"; }
};

// 401 unless the request carries a bearer token that is known, unrevoked, unexpired and whose
// account is enabled.
Principal authenticate(Call& call);

// "First Last", or the e-mail address when both names are empty.
std::string displayName(const std::string& firstName, const std::string& lastName, const std::string& email);

// The user record: id, displayName, email, role, organisation, organisationName, organisationType.
// 404 for an unknown id.
Json userRecord(Db& db, const std::string& userId);

// Creates a session for the user and returns the grant {token, expiresIn, user}.
Json issueGrant(Call& call, const std::string& userId, const std::optional<std::string>& impersonatorId = std::nullopt);

// Shown for a password guess refused unchecked (answered 429 with Retry-After).
inline constexpr const char* kTooManyGuesses = "Too many failed sign-ins. Try again later.";

// A password guess on the account (organisation and e-mail) from the request's source address;
// refused while either waits after repeated failures.
GuessLimiter::Admission admitPasswordGuess(Call& call, const std::string& organisation, const std::string& email);

Schema authSchema();

void registerAuthRoutes(Router& router);

}  // namespace orvane::server
