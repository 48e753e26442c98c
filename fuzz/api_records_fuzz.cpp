// API answers as the client reads them: bytes parsed as the Api parses a body, then handed to the
// readers the pages use on lists, records and the signed-in user. Any answer either reads or is a
// format failure; never a crash, a hang or undefined behaviour.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "api.h"
#include "dashboard_records.h"
#include "fuzz_support.h"
#include "notifications_records.h"
#include "organisations_records.h"
#include "organisations_users_records.h"
#include "orvane_settings_records.h"
#include "projects_records.h"

namespace {

using orvane::Json;

// Everything a page reads from one record, or from the user record a page is given.
void readRecord(const Json& record) {
  using namespace orvane;
  (void)isHostUser(record);
  (void)canManageOrganisations(record);
  for (const char* key : {"totalIssues", "done", "inProgress", "unread"}) (void)countOf(record, key);
  (void)releaseDate(record);
  (void)projectLogo(record);
  for (const char* key : organisationFormKeys) (void)organisationField(record, key);
  (void)organisationForm(&record);
  (void)organisationUserStatusLine(record);
  (void)notificationSeverity(record);
  (void)matchesOrganisationSearch(record, QStringLiteral("ac"));
  (void)notificationTime(text(record, "createdAt"));
  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1780000000));
  for (const char* key : {"updated", "createdAt"}) (void)activityDate(text(record, key), now);
  (void)avatarLetters(text(record, "projectKey"));
}

template <typename Read>
void tolerate(Read read) {
  try {
    read();
  } catch (const orvane::ApiFormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvane;
  const std::optional<Json> parsed = readJson(std::string_view(reinterpret_cast<const char*>(data), size));
  // The Api takes only an object as an answer; everything else is a format failure.
  if (!parsed || !parsed->is_object()) return 0;
  const Json& answer = *parsed;
  readRecord(answer);
  if (const auto user = answer.find("user"); user != answer.end()) readRecord(*user);
  tolerate([&] {
    for (const SharedJson& record : notificationPage(answer).records) readRecord(*record);
  });
  tolerate([&] {
    for (const Json& recipient : notificationPreview(answer).recipients) readRecord(recipient);
  });
  tolerate([&] {
    for (const SharedJson& user : organisationUserList(answer).users) readRecord(*user);
  });
  tolerate([&] { (void)orvaneConfiguredKeys(answer); });
  for (const char* key : {"projects", "organisations", "releases", "users", "items", "activity"}) {
    tolerate([&] {
      for (const SharedJson& record : recordsIn(answer, key)) readRecord(*record);
    });
  }
  return 0;
}
