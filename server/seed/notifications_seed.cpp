/*
 * Gives a workspace a history of up to 320 past notifications. seedNotifications first looks for
 * its row in seed_steps, then works in one transaction: it picks a sender, looks up the targets,
 * builds each send from its index, stores it for the target's current recipients and finally marks
 * the older records read. Texts, targets and spacing follow from the index alone, with no random
 * source. Organisations, users and projects have to be there beforehand, because sender and
 * targets are looked up, not created.
 */
#include "notifications_seed.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth.h"
#include "notifications.h"
#include "router.h"
#include "tracker.h"

namespace orvane::server {
namespace {

// The key in seed_steps. With another name, workspaces that already ran the step would run it
// again.
constexpr const char* kSeedStep = "notifications";
constexpr int kSends = 320;
// 320 sends nine hours apart make 2880 hours, so the history reaches back about 120 days.
constexpr int64_t kSpacing = 9 * 3600;  // between two sends, before jitter

// In this order, round and round; the northwind projects come up most, so their people and the
// staff granted them get the longest inboxes. Targets no longer in the workspace are skipped.
const std::vector<std::pair<const char*, const char*>>& seedTargets() {
  // Repeated entries act as weights: northwind-portal holds three of the twelve places and so gets
  // a quarter of the sends while all targets exist.
  static const std::vector<std::pair<const char*, const char*>> all = {
      {"project", "northwind-portal"},    {"project", "northwind-warehouse"},  {"organisation", "northwind"},
      {"project", "northwind-portal"},    {"project", "bluepeak-patient-app"}, {"project", "northwind-warehouse"},
      {"project", "harbour-fleet"},       {"organisation", "orvane.lumetra"},  {"project", "lumen-render-farm"},
      {"project", "northwind-suppliers"}, {"project", "northwind-portal"},     {"organisation", "bluepeak"},
  };
  return all;
}

// Points at string literals and owns nothing; filled works on a copy of the text.
struct Template {
  const char* severity;
  const char* title;
  const char* message;
  const char* body;  // empty: none
};

// {target}, {version} and {date} are filled in per send.
const std::vector<Template>& templates() {
  static const std::vector<Template> all = {
      {"neutral", "Release {version} is live", "{target}: release {version} has been deployed to production.",
       "What changed in {version}:\n\n"
       "- Faster search on the order history page.\n"
       "- Exports now include the delivery address.\n"
       "- Fixed a layout issue on small screens.\n\n"
       "No action is needed on your side. Reply to your project manager with any questions."},
      {"neutral", "Scheduled maintenance on {date}",
       "{target} will be briefly unavailable during a maintenance window on {date}.",
       "Window: {date}, 22:00 to 23:00 UTC.\n\n"
       "During the window the service may refuse new sign-ins for up to ten minutes while the database is "
       "upgraded. Work in progress is kept.\n\n"
       "If the window clashes with a launch or a campaign, tell us by the day before and we will move it."},
      {"warning", "Degraded performance", "Some requests to {target} are slower than usual. We are investigating.", ""},
      {"alert", "Service outage", "{target} is currently unavailable. Our team is working on a fix.",
       "Timeline (UTC):\n\n"
       "- Monitoring raised an alert for failing health checks.\n"
       "- The on-call engineer confirmed the outage and opened an incident.\n"
       "- A faulty configuration change was identified and is being rolled back.\n\n"
       "Next update within the hour. The status on the project page follows the incident."},
      {"neutral", "Incident resolved", "The earlier disruption affecting {target} has been resolved.", ""},
      {"neutral", "Sprint review booked", "The sprint review for {target} is in the calendar. Agenda to follow.", ""},
      {"warning", "Certificate renewal due", "The TLS certificate for {target} expires in 14 days.",
       "The certificate is renewed automatically. If your own systems pin the certificate, update the pin "
       "after {date}; the new fingerprint will be on the project page."},
      {"neutral", "Ready for review in staging", "A new feature for {target} is ready for your review in staging.",
       "Please try the new checkout flow in staging and leave comments on the ticket.\n\n"
       "Sign-in details for staging are unchanged. The review closes at the end of the sprint."},
      {"warning", "Approval needed for {version}", "Release {version} of {target} is waiting for your approval.", ""},
      {"alert", "Security update applied", "An urgent security patch was applied to {target}.",
       "A vulnerability in a third-party library was disclosed today. We patched {target} within hours; "
       "no sign of exploitation was found in the logs.\n\n"
       "As a precaution, users of the admin area will be asked to sign in again."},
      {"neutral", "Monthly report available", "The monthly delivery report for {target} is available.", ""},
      {"neutral", "Support hours over the holidays",
       "Support for {target} runs on reduced hours over the holidays; outages are covered as usual.", ""},
  };
  return all;
}

std::string filled(std::string text, const std::string& target, const std::string& version, const std::string& date) {
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"{target}", &target}, {"{version}", &version}, {"{date}", &date}};
  // The search goes on behind the inserted value, so a value that contains its own placeholder
  // cannot keep the loop running.
  for (const auto& [key, value] : fields)
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value->size()))
      text.replace(at, key.size(), *value);
  return text;
}

// How many of a user's newest records stay unread; all older ones are read.
int64_t unreadKept(const std::string& email) {
  static const std::vector<std::pair<std::string_view, int64_t>> kept = {
      {"ada.marsh@orvane-lumetra.example", 110}, {"nora.lind@northwind.example", 140},
      {"nils.berg@northwind.example", 7},        {"sam.okafor@orvane-lumetra.example", 12},
      {"bea.quinn@bluepeak.example", 60},
  };
  for (const auto& [address, count] : kept)
    if (address == email) return count;
  // Everyone not listed keeps three unread.
  return 3;
}

// Any type other than "project" is looked up as an organisation. The name comes from the database,
// so a renamed project appears under its present name. The last field is the client's code, left
// empty for an organisation.
std::optional<NotificationTarget> findTarget(Db& db, const std::string& type, const std::string& id) {
  if (type == "project") {
    auto q = db.prepare("SELECT id, name, client_code FROM projects WHERE id = ?1");
    q.bindAll(id);
    if (!q.step()) return std::nullopt;
    return NotificationTarget{type, q.text(0), q.text(1), q.text(2)};
  }
  auto q = db.prepare("SELECT code, name FROM organisations WHERE code = ?1");
  q.bindAll(id);
  if (!q.step()) return std::nullopt;
  return NotificationTarget{type, q.text(0), q.text(1), {}};
}

}  // namespace

void seedNotifications(Db& db) {
  {
    // The braces end this query before the transaction starts.
    auto q = db.prepare("SELECT 1 FROM seed_steps WHERE name = ?1");
    q.bindAll(kSeedStep);
    if (q.step()) return;
  }
  int64_t now = nowSeconds();
  Db::Transaction tx(db);
  std::optional<std::string> senderId;
  {
    // The comparison yields 1 or 0, so descending order puts administrators first, then the oldest
    // account; the id settles ties.
    auto q = db.prepare(
        "SELECT id FROM users WHERE organisation = ?1 ORDER BY role = 'administrator' DESC, created_at, id LIMIT 1");
    q.bindAll(kHostOrganisation);
    if (q.step()) senderId = q.text(0);
  }
  if (senderId) {
    std::vector<NotificationTarget> targets;
    // A missing target shortens the cycle instead of leaving a gap in it.
    for (const auto& [type, id] : seedTargets())
      if (auto target = findTarget(db, type, id)) targets.push_back(*target);
    // The emptiness test also guards the modulo by targets.size() below.
    for (int i = 0; i < kSends && !targets.empty(); ++i) {
      // i counts back from the newest send.
      const NotificationTarget& target = targets[size_t(i) % targets.size()];
      // Steps of 5 through 12 templates reach all of them, and i / 7 shifts the pattern so that a
      // target does not keep one template: with all targets present, i = 0 and i = 12 share a
      // target but take templates 0 and 1.
      const Template& t = templates()[size_t(i * 5 + i / 7) % templates().size()];
      // For i = 1 this is 1200 + 32400 + 719 seconds ago. The jitter stays under an hour, far
      // below the spacing, so a higher i is always older. The newest is 20 minutes old, which
      // keeps the read time set below, 10 minutes after creation, in the past.
      int64_t createdAt = now - 1200 - i * kSpacing - (int64_t(i) * 7919) % 3600;
      // The middle number falls as sends get older: i = 0 gives 2.32.0 and i = 25 gives 2.29.5.
      std::string version = "2." + std::to_string((kSends - i) / 10) + "." + std::to_string(i % 10);
      // Three days after the send, cut to the ten characters of YYYY-MM-DD.
      std::string date = isoDateTime(createdAt + 3 * 86400).substr(0, 10);
      NotificationContent content{t.severity, filled(t.title, target.name, version, date),
                                  filled(t.message, target.name, version, date),
                                  filled(t.body, target.name, version, date)};
      auto recipients = notificationRecipients(db, target);
      // The index still moves on, so the times and "seed-" names of the other sends do not depend
      // on who has recipients.
      if (recipients.empty()) continue;
      std::vector<std::string> ids;
      for (const auto& r : recipients) ids.push_back(r.id);
      storeNotification(db, *senderId, "seed-" + std::to_string(i),
                        notificationPayload(target.type, target.id, content, ids), target, content, recipients,
                        createdAt);
    }
    // Read out in full before the updates below change the table it is joined with.
    std::vector<std::pair<std::string, std::string>> users;
    {
      auto q = db.prepare("SELECT DISTINCT u.id, u.email FROM users u JOIN notifications n ON n.user_id = u.id");
      while (q.step()) users.emplace_back(q.text(0), q.text(1));
    }
    // The inner query picks the user's newest records, with seq settling equal times, and the
    // update marks the rest: of 50 records with 3 kept, 47 become read.
    for (const auto& [id, email] : users)
      db.prepare(
            "UPDATE notifications SET read_at = created_at + 600 WHERE user_id = ?1 AND seq NOT IN "
            "(SELECT seq FROM notifications WHERE user_id = ?1 ORDER BY created_at DESC, seq DESC LIMIT ?2)")
          .bindAll(id, unreadKept(email))
          .run();
  }
  // Outside the sender test, so a workspace without a host user is marked as done too. It commits
  // together with the notifications: a failure before that leaves neither.
  db.prepare("INSERT INTO seed_steps(name, applied_at) VALUES(?1, ?2)").bindAll(kSeedStep, now).run();
  tx.commit();
}

}  // namespace orvane::server
