#pragma once
// The data a new workspace starts with.
#include <filesystem>
#include <ostream>

#include "config.h"
#include "db.h"
#include "secrets.h"

namespace orvane::server {

// DIR/seed-credentials.json: the generated seed passwords in the clear, mode 0600, written once.
std::filesystem::path seedCredentialsPath(const std::filesystem::path& stateDir);

// The record of the seed steps applied.
Schema seedSchema();

// Seeds an empty database: the host, client and demo organisations and their accounts with
// fresh random passwords, their sign-in settings, projects and staff grants. A database made by
// an older server gets the seed steps it lacks. Returns false when the database already held data.
bool seedIfEmpty(Db& db, const Config& config, const SecretBox& secrets);

// One line per organisation with its sign-in method and accounts (no passwords).
void printSignInSummary(Db& db, const Config& config, std::ostream& out);

}  // namespace orvane::server
