#pragma once
// The issue tracker behind the projects. This local server has none to ask, so each project's
// releases and issue history are made up from its id: the same project has the same schedule,
// versions and issues on every start. Only the calendar moves it along: a release counts as
// shipped once its day has passed, and issues turn up at fixed moments as those come due.
#include <cstdint>
#include <string>
#include <vector>

#include "router.h"

namespace orvane::server {

struct TrackerProject {
  std::string id;
  std::string name;
  std::string softwareKey;
  std::string serviceDeskKey;
};

// Release records {id, name, description, releaseDate?, released, totalIssues, done, inProgress}:
// the unreleased ones soonest first, then the released ones newest first.
std::vector<Json> trackerReleases(const TrackerProject& project, int64_t now);
// The soonest unreleased release, or null when none is planned.
Json trackerNextRelease(const TrackerProject& project, int64_t now);

struct ActivityItem {
  int64_t updated;  // seconds since the epoch, for ordering
  Json item;        // {projectKey, projectName, key, summary, status, updated, url}
};
// Issues of both of the project's trackers updated in the six weeks up to now, in no order.
std::vector<ActivityItem> trackerActivity(const TrackerProject& project, int64_t now);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC.
std::string isoDateTime(int64_t seconds);

}  // namespace orvane::server
