#pragma once
// The accounts of every organisation and their sessions, managed by host administrators: add,
// edit, change the role, delete, end the sessions, and Login-As (work as a client's user, with
// an audit record).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "router.h"

namespace orvane::server {

Schema usersSchema();

// An account added to an organisation that signs in with a password has none yet: it gets an
// invitation, a one-time link to choose one, valid for a week. The token is looked up by its
// SHA-256 digest; the link itself is kept only sealed (secrets.h), for the credentials command.
inline constexpr int64_t kInvitationLifetime = 7 * 24 * 60 * 60;
inline constexpr const char* kSetPasswordPath = "/sso/set-password";

// A new invitation for the account, replacing any earlier one; returns its link.
std::string issueInvitation(Db& db, const SecretBox& secrets, const std::string& origin, const std::string& userId,
                            int64_t now);

struct Invitation {
  std::string tokenHash, userId, email, organisation, organisationName;
};

// The invitation the token opens at `now`: known, unexpired, and its account's organisation still
// signs in with a password. Expired invitations are deleted on the way.
std::optional<Invitation> openInvitation(Db& db, std::string_view token, int64_t now);

// Spends the invitation and stores the account's password hash, together; false when the
// invitation was spent or replaced meanwhile.
bool acceptInvitation(Db& db, const Invitation& invitation, const std::string& passwordHash);

// A new invitation for every account of a password organisation that has neither a password nor
// an open invitation (one added before invitations, or whose link expired). Returns how many.
int64_t inviteAccountsWithoutPassword(Db& db, const SecretBox& secrets, const std::string& origin, int64_t now);

// Every invitation open at `now`, with its link, for the credentials command; one whose link does
// not open under this key is left out.
struct InvitationLink {
  std::string organisation, email, link;
  int64_t expiresAt;
};
std::vector<InvitationLink> openInvitationLinks(Db& db, const SecretBox& secrets, int64_t now);

// What `orvane_server revoke --email` does: every session of the accounts with this e-mail
// address ends, in any organisation, and so do the Login-As sessions they opened (they carry
// the client user's full rights) and their browser sign-ins that have not handed out a session
// yet. Returns the number of sessions ended.
int64_t revokeAccountSessions(Db& db, const std::string& email, int64_t now);

void registerUserRoutes(Router& router);

}  // namespace orvane::server
