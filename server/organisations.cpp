#include "organisations.h"

#include "auth.h"

namespace orvane::server {
namespace {

// A host administrator works as one of a client organisation's users, with that user's real
// permissions, in a session of its own.
void loginAs(Call& call) {
  Principal actor = authenticate(call);
  if (!actor.isHostAdministrator()) throw HttpError(403, "Only host administrators may use Login-As.");
  std::string organisation = call.param(1);
  std::string targetId = call.param(2);

  std::string targetEmail, kind;
  bool enabled = false;
  {
    // The join brings the kind of the organisation along, so one query answers whether the user
    // exists, is enabled and belongs to a client. The order of the checks gives 404 first, then
    // 403 for host staff, then 409 for a disabled account.
    auto q = call.db().prepare(
        "SELECT u.email, u.enabled, o.kind FROM users u JOIN organisations o ON o.code = u.organisation "
        "WHERE u.id = ?1 AND u.organisation = ?2");
    q.bindAll(targetId, organisation);
    if (!q.step()) throw HttpError(404, "No such user in this organisation.");
    targetEmail = q.text(0);
    enabled = q.flag(1);
    kind = q.text(2);
  }
  // Staff of the host organisation are colleagues, not customers: nobody acts as them.
  if (kind == "host") throw HttpError(403, "Login-As is only available for client organisations.");
  if (!enabled) throw HttpError(409, "This account is disabled.");

  // The audit row and the grant share one transaction: if issueGrant throws, neither is kept, and
  // no grant goes out without its audit row. The grant is sent only after the commit.
  Db::Transaction tx(call.db());
  call.db()
      .prepare(
          "INSERT INTO login_as_audit(actor_id, actor_email, target_id, target_email, organisation, "
          "created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bindAll(actor.userId, actor.email, targetId, targetEmail, organisation, nowSeconds())
      .run();
  Json grant = issueGrant(call, targetId, actor.userId);
  tx.commit();
  call.json(grant);
}

}  // namespace

void registerOrganisationRoutes(Router& router) {
  router.post(Router::api("organisations/([^/]+)/users/([^/]+)/login-as"), loginAs);
}

}  // namespace orvane::server
