#pragma once
// Notifications: host staff send one for a project or an organisation to the recipients they
// previewed and confirmed; each recipient gets a record of their own to list, read and dismiss.
#include <cstdint>
#include <string>
#include <vector>

#include "schema.h"

namespace orvane::server {

class Db;
class Router;

// What a notification is sent for: targetType "project" (an id) or "organisation" (a code).
struct NotificationTarget {
  std::string type;
  std::string id;
  std::string name;
  std::string clientCode;  // a project's client organisation; empty for an organisation
};

struct NotificationContent {
  std::string severity;  // "neutral", "warning" or "alert"
  std::string title;
  std::string message;
  std::string body;  // empty when there is none
};

// The enabled accounts a notification for the target reaches: for a project the enabled users of
// its client organisation and the host staff granted the project, for an organisation its enabled
// users. Accounts of the demo organisation, which anybody can sign in to, never receive any.
struct NotificationRecipient {
  std::string id, name, email, organisation;
};
std::vector<NotificationRecipient> notificationRecipients(Db& db, const NotificationTarget& target);

// The canonical text of a send's payload: a retry carries the same text, a different send another.
// Recipient ids count as a set.
std::string notificationPayload(const std::string& targetType, const std::string& targetId,
                                const NotificationContent& content, std::vector<std::string> recipientIds);

// Stores one send and a record for each recipient, all dated `createdAt`. The caller holds the
// transaction. Returns the send's id.
std::string storeNotification(Db& db, const std::string& senderId, const std::string& requestId,
                              const std::string& payload, const NotificationTarget& target,
                              const NotificationContent& content, const std::vector<NotificationRecipient>& recipients,
                              int64_t createdAt);

Schema notificationsSchema();

void registerNotificationRoutes(Router& router);

}  // namespace orvane::server
