/*
 * Loads one project's next release from the API and keeps the outcome: a release, no release, or
 * an error text. Listeners hear of the start and the end through the same signal and read the
 * state then.
 */
#include "home_dashboard_next_release_state.h"

#include <QPointer>
#include <utility>

namespace orvane {

NextReleaseState::NextReleaseState(Api& api, SharedJson project, QString identity)
    : api_(api), project_(std::move(project)), identity_(std::move(identity)) {}

QCoro::Task<> NextReleaseState::load() {
  QPointer<NextReleaseState> self(this);
  loading_ = true;
  error_.clear();
  emit changed();
  try {
    const std::optional<Json> response =
        co_await api_.request(QStringLiteral("/api/v1/jira/projects/") + pathSegment(text(*project_, "id")) +
                              QStringLiteral("/next-release"));
    // The object may have been deleted during the wait, so no member is touched before this check.
    if (!self) co_return;
    std::optional<Json> release;
    if (response && response->is_object()) {
      auto it = response->find("release");
      if (it != response->end() && !it->is_null()) {
        if (!it->is_object()) throw ApiFormatError("The release is not a record");
        release = *it;
      }
    }
    // A null or absent release clears the earlier one; a failure skips this line and keeps it.
    release_ = std::move(release);
  } catch (...) {
    if (!self) co_return;
    error_ = QStringLiteral("Could not load the next release.");
  }
  loading_ = false;
  emit changed();
}

}  // namespace orvane
