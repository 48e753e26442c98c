#pragma once
// The notifications a workspace starts with: a few hundred sends over the last months, so that
// inboxes have several pages, some with more than 99 unread.
#include "db.h"

namespace orvane::server {

// Runs once per workspace, also for one made before notifications existed; sends to the seeded
// projects and organisations that are still there, to whoever their recipients are now.
void seedNotifications(Db& db);

}  // namespace orvane::server
