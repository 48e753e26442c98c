#pragma once
// The accounts of every organisation and their sessions, managed by host administrators: add,
// edit, change the role, delete, end the sessions, and Login-As (work as a client's user, with
// an audit record).
#include "router.h"

namespace orvane::server {

Schema usersSchema();

void registerUserRoutes(Router& router);

}  // namespace orvane::server
