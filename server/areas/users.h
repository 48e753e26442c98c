#pragma once
// The accounts of every organisation and their sessions, managed by host administrators: add,
// edit, change the role, delete, end the sessions, and Login-As (work as a client's user, with
// an audit record).
#include "router.h"

namespace orvane::server {

Schema usersSchema();

// What `orvane_server revoke --email` does: every session of the accounts with this e-mail
// address ends, in any organisation, and so do the Login-As sessions they opened (they carry
// the client user's full rights) and their browser sign-ins that have not handed out a session
// yet. Returns the number of sessions ended.
int64_t revokeAccountSessions(Db& db, const std::string& email, int64_t now);

void registerUserRoutes(Router& router);

}  // namespace orvane::server
