/*
 * Serves the project routes: listing and editing projects, their service status and staff grants,
 * and the tracker's releases and activity. A handler builds a Viewer from the signed-in principal
 * and fetches projects through visibleProjects, whose SQL holds the visibility rule. Where a
 * change needs a right as well, that check follows the lookup, so a project outside the viewer's
 * scope answers 404 before a 403 could reveal it. Creating, updating and setting the status answer
 * with the record read back from the database.
 */
#include "projects.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <vector>

#include "auth.h"
#include "logos.h"
#include "security.h"
#include "tracker.h"
#include "validation.h"

namespace orvane::server {
namespace {

// The CHECK on projects.service_status lists the same three words. A word added only here would
// pass setServiceStatus and then fail in its UPDATE.
constexpr std::array<std::string_view, 3> kStatuses = {"Healthy", "Degraded", "Outage"};
// This limit and the next are repeated as numbers in the texts of the 400 answers, so change both
// places together.
constexpr size_t kMaxStatusMessage = 2000;
constexpr size_t kMaxProjectName = 120;
// Applied after the items of all visible projects are merged and sorted, so it bounds the whole
// answer and not each project's share.
constexpr size_t kMaxActivity = 60;

// Which projects a signed-in user sees. The numbers are bound into the visibility query.
// Being an administrator grants no project: host staff see what they were granted.
enum class Scope : int { Granted = 1, Organisation = 2 };

// The principal of one request with what follows from it, worked out once by viewerOf so that the
// query and the right checks rest on the same answer.
struct Viewer {
  Principal who;
  Scope scope = Scope::Organisation;
  // Host staff edit, set the status of and grant access to every project they see; clients only look.
  bool mayChange = false;
};

// Whoever is not a host user keeps the defaults: their own organisation's projects and no right to
// change them. A read-only host user gets the Granted scope but not mayChange, so they see their
// granted projects and get 403 on a change.
Viewer viewerOf(Call& call) {
  Viewer viewer{authenticate(call)};
  if (viewer.who.isHostUser()) viewer.scope = Scope::Granted;
  viewer.mayChange = viewer.who.isHostUser() && !viewer.who.readOnly;
  return viewer;
}

// One row of the visibility query. visibleProjects fills the members by position, so their order
// must match the SELECT's columns; as all are strings, a swap would compile unnoticed.
struct Project {
  std::string id, name, clientCode, clientName, softwareKey, serviceDeskKey;
  std::string logoType, logoData, clientLogoType, clientLogoData;
  std::string status, message;

  TrackerProject tracker() const { return {id, name, softwareKey, serviceDeskKey}; }
};

// The projects the viewer may see, or only the one with `id` when given; in display order.
std::vector<Project> visibleProjects(Db& db, const Viewer& viewer, const std::optional<std::string>& id) {
  // The scope number switches on one branch: 1 needs a project_access row for user ?2, 2 needs the
  // project's client to be organisation ?3. A missing id is bound as NULL and turns the last
  // condition off, so one statement serves both the list and the lookup. Ending the sort on p.id
  // keeps the order fixed when names are equal.
  auto q = db.prepare(
      "SELECT p.id, p.name, p.client_code, o.name, p.jira_software_key, p.jira_service_desk_key, "
      "p.logo_type, p.logo_data, o.logo_type, o.logo_data, p.service_status, p.service_status_message "
      "FROM projects p JOIN organisations o ON o.code = p.client_code "
      "WHERE ((?1 = 1 AND EXISTS (SELECT 1 FROM project_access a WHERE a.project_id = p.id AND a.user_id = ?2)) "
      "  OR (?1 = 2 AND p.client_code = ?3)) "
      "AND (?4 IS NULL OR p.id = ?4) "
      "ORDER BY o.name COLLATE NOCASE, p.name COLLATE NOCASE, p.id");
  q.bindAll(int(viewer.scope), viewer.who.userId, viewer.who.organisation, id);
  std::vector<Project> projects;
  while (q.step())
    projects.push_back({q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6), q.text(7),
                        q.text(8), q.text(9), q.text(10), q.text(11)});
  return projects;
}

// A project the viewer cannot see answers exactly like one that does not exist.
Project visibleProject(Call& call, const Viewer& viewer, const std::string& id) {
  // The id is the primary key, so this list holds one project at most.
  auto found = visibleProjects(call.db(), viewer, id);
  if (found.empty()) throw HttpError(404, "No such project.");
  return found.front();
}

// Both flags carry the value that requireChange tests, so the client can tell beforehand whether a
// change would be refused.
Json projectRecord(const Project& p, const Viewer& viewer) {
  return Json{{"id", p.id},
              {"name", p.name},
              {"clientCode", p.clientCode},
              {"clientName", p.clientName},
              {"jiraSoftwareKey", p.softwareKey},
              {"jiraServiceDeskKey", p.serviceDeskKey},
              {"logoType", p.logoType},
              {"logoData", p.logoData},
              {"clientLogoType", p.clientLogoType},
              {"clientLogoData", p.clientLogoData},
              {"serviceStatus", p.status},
              {"serviceStatusMessage", p.message},
              {"canEdit", viewer.mayChange},
              {"canSetServiceStatus", viewer.mayChange}};
}

// The logo the client shows for a project: its own, else its client's; none when both are empty.
std::optional<Json> shownLogo(const Project& p) {
  // Only the data decides: a logo type without data counts as no logo.
  if (!p.logoData.empty()) return Json{{"logoType", p.logoType}, {"logoData", p.logoData}};
  if (!p.clientLogoData.empty()) return Json{{"logoType", p.clientLogoType}, {"logoData", p.clientLogoData}};
  return std::nullopt;
}

// Where a project is involved, call this after visibleProject: the 403 then goes only to someone
// who can see the project anyway.
void requireChange(const Viewer& viewer) {
  if (!viewer.mayChange) throw HttpError(403, "You may not change this project.");
}

// --- projects

void listProjects(Call& call) {
  // Being signed in is enough here. A host user without grants gets an empty array and not an
  // error.
  Viewer viewer = viewerOf(call);
  Json projects = Json::array();
  for (const auto& p : visibleProjects(call.db(), viewer, std::nullopt)) projects.push_back(projectRecord(p, viewer));
  call.json(Json{{"projects", std::move(projects)}});
}

void setServiceStatus(Call& call) {
  Viewer viewer = viewerOf(call);
  Project project = visibleProject(call, viewer, call.param(1));
  requireChange(viewer);
  std::string status = call.string("status");
  // The comparison is exact, so "healthy" in lower case is refused.
  if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end())
    throw HttpError(400, "Field \"status\" must be \"Healthy\", \"Degraded\" or \"Outage\".");
  // A missing message becomes an empty one, so it clears the earlier message rather than keeping
  // it. The limit applies to the trimmed text.
  std::string message = trimmed(call.optionalString("message", Text::MultiLine).value_or(""));
  if (characters(message) > kMaxStatusMessage)
    throw HttpError(400, "Field \"message\" may hold at most 2000 characters.");
  call.db()
      .prepare(
          "UPDATE projects SET service_status = ?2, service_status_message = ?3, service_status_updated_by = ?4, "
          "service_status_updated_at = ?5 WHERE id = ?1")
      .bindAll(project.id, status, message, viewer.who.userId, nowSeconds())
      .run();
  call.json(projectRecord(visibleProject(call, viewer, project.id), viewer));
}

// The six editable fields of a project, checked as the editor checks them and more.
struct ProjectFields {
  // Comes out of readProjectFields already checked. Without logoData the logoType is empty too, so
  // no type is stored without its data.
  std::string name, softwareKey, serviceDeskKey, clientCode, logoType, logoData;
};

// `current` is the client of the project being updated (none when creating).
ProjectFields readProjectFields(Call& call, const std::optional<std::string>& current) {
  // Throws 400 at the first field that fails and writes nothing itself, so callers run it before
  // their INSERT or UPDATE.
  ProjectFields f;
  f.name = trimmed(call.string("name"));
  // Tested after trimming, so a name made of blanks counts as missing.
  if (f.name.empty()) throw HttpError(400, "Field \"name\" is required.");
  if (characters(f.name) > kMaxProjectName) throw HttpError(400, "Field \"name\" may hold at most 120 characters.");
  for (auto [key, target] :
       {std::pair{"jiraSoftwareKey", &f.softwareKey}, std::pair{"jiraServiceDeskKey", &f.serviceDeskKey}}) {
    *target = trimmed(call.string(key));
    // The trimmed key is already in the struct when it is checked; a failure throws, so the
    // half-filled struct never reaches a caller.
    if (!validJiraKey(*target))
      throw HttpError(400, std::string("Field \"") + key + "\" must be an uppercase Jira project key.");
  }
  f.clientCode = call.string("clientCode");
  {
    // Anyone may sign in to the demo organisation, so no project moves there; its own stay.
    auto q = call.db().prepare("SELECT demo FROM organisations WHERE code = ?1 AND kind = 'client'");
    q.bindAll(f.clientCode);
    // No row means an unknown code or one that is not a client's. For a demo client the current
    // code must be the same: a project already in demo client X may be saved with X, while one
    // from client Y is refused. When creating, `current` is empty and therefore unequal to every
    // code, so a demo client is refused as well.
    if (!q.step() || (q.flag(0) && current != f.clientCode))
      throw HttpError(400, "Field \"clientCode\" must name a client organisation.");
  }
  f.logoType = call.optionalString("logoType").value_or("");
  f.logoData = call.optionalString("logoData").value_or("");
  if (f.logoData.empty()) {
    // No own logo: the project shows its client's.
    f.logoType.clear();
    return f;
  }
  if (auto problem = call.logoProblem(f.logoType, f.logoData, /*landscape=*/false)) throw HttpError(400, *problem);
  return f;
}

void projectOptions(Call& call) {
  Viewer viewer = viewerOf(call);
  // No project is involved, so the right alone decides. Demo organisations are left out of the
  // choices below because readProjectFields refuses to move a project into one.
  requireChange(viewer);
  auto q = call.db().prepare(
      "SELECT code, name, kind, logo_type, logo_data FROM organisations WHERE kind = 'client' AND demo = 0 "
      "ORDER BY name COLLATE NOCASE, code");
  Json organisations = Json::array();
  while (q.step())
    organisations.push_back(Json{{"code", q.text(0)},
                                 {"name", q.text(1)},
                                 {"kind", q.text(2)},
                                 {"logoType", q.text(3)},
                                 {"logoData", q.text(4)}});
  call.json(Json{{"organisations", std::move(organisations)}});
}

void createProject(Call& call) {
  Viewer viewer = viewerOf(call);
  // Stricter than the other changes: mayChange is required as well as the administrator role, so
  // an administrator marked read-only is refused too.
  if (!viewer.mayChange || !viewer.who.isHostAdministrator())
    throw HttpError(403, "Only host administrators may add projects.");
  ProjectFields f = readProjectFields(call, std::nullopt);
  std::string id = randomHex(16);
  int64_t now = nowSeconds();
  // The project and its first grant belong to one transaction, so a failing second INSERT cannot
  // leave behind a project that nobody was granted.
  Db::Transaction tx(call.db());
  call.db()
      .prepare(
          "INSERT INTO projects(id, name, client_code, jira_software_key, jira_service_desk_key, logo_type, "
          "logo_data, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bindAll(id, f.name, f.clientCode, f.softwareKey, f.serviceDeskKey, f.logoType, f.logoData, now)
      .run();
  // Creating grants the creator access: without it they would not see what they just made.
  call.db()
      .prepare("INSERT INTO project_access(project_id, user_id, granted_at) VALUES(?1, ?2, ?3)")
      .bindAll(id, viewer.who.userId, now)
      .run();
  tx.commit();
  // The lookup goes through the creator's Granted scope and finds the project only because of the
  // grant just committed; without it this would answer 404 after a successful insert.
  call.json(projectRecord(visibleProject(call, viewer, id), viewer), 201);
}

void updateProject(Call& call) {
  Viewer viewer = viewerOf(call);
  Project project = visibleProject(call, viewer, call.param(1));
  requireChange(viewer);
  // Passing the present client lets a project that already belongs to the demo organisation be
  // saved without moving it.
  ProjectFields f = readProjectFields(call, project.clientCode);
  // All six fields are written each time. A request that leaves out logoData therefore removes the
  // project's own logo, and its client's is shown instead.
  call.db()
      .prepare(
          "UPDATE projects SET name = ?2, jira_software_key = ?3, jira_service_desk_key = ?4, client_code = ?5, "
          "logo_type = ?6, logo_data = ?7 WHERE id = ?1")
      .bindAll(project.id, f.name, f.softwareKey, f.serviceDeskKey, f.clientCode, f.logoType, f.logoData)
      .run();
  // Moving the project to another client cannot hide it from the editor: whoever passed
  // requireChange is a host user, whose view depends on grants and not on client_code.
  call.json(projectRecord(visibleProject(call, viewer, project.id), viewer));
}

// Deleting the same project twice gives 404 the second time, since visibleProject no longer finds
// it.
void deleteProject(Call& call) {
  Viewer viewer = viewerOf(call);
  Project project = visibleProject(call, viewer, call.param(1));
  requireChange(viewer);
  // Grants go with the project (ON DELETE CASCADE).
  call.db().prepare("DELETE FROM projects WHERE id = ?1").bindAll(project.id).run();
  call.noContent();
}

void projectAccess(Call& call) {
  Viewer viewer = viewerOf(call);
  Project project = visibleProject(call, viewer, call.param(1));
  requireChange(viewer);
  // Lists every host account, granted or not, with the EXISTS column telling which ones have
  // access.
  auto q = call.db().prepare(
      "SELECT u.id, u.first_name, u.last_name, u.email, "
      "EXISTS (SELECT 1 FROM project_access a WHERE a.project_id = ?1 AND a.user_id = u.id) "
      "FROM users u WHERE u.organisation = ?2 "
      "ORDER BY u.first_name COLLATE NOCASE, u.last_name COLLATE NOCASE, u.email");
  q.bindAll(project.id, kHostOrganisation);
  Json users = Json::array();
  while (q.step()) {
    // Trimming removes the joining space when one name is empty: "" and "Lee" give "Lee". With
    // both empty, the email stands in for the name.
    std::string name = trimmed(q.text(1) + " " + q.text(2));
    users.push_back(Json{
        {"id", q.text(0)}, {"name", name.empty() ? q.text(3) : name}, {"email", q.text(3)}, {"granted", q.flag(4)}});
  }
  call.json(Json{{"users", std::move(users)}});
}

// The list sent replaces all grants of the project. Ids left out lose their access, the caller's
// own included, and an empty array removes everyone's.
void saveProjectAccess(Call& call) {
  Viewer viewer = viewerOf(call);
  Project project = visibleProject(call, viewer, call.param(1));
  requireChange(viewer);
  auto it = call.body().find("userIds");
  if (it == call.body().end() || !it->is_array())
    throw HttpError(400, "Field \"userIds\" must be an array of strings.");
  std::vector<std::string> ids;
  std::set<std::string> seen;
  // All ids are checked before the transaction opens, so one bad id leaves the old grants as they
  // were.
  for (const auto& value : *it) {
    if (!value.is_string()) throw HttpError(400, "Field \"userIds\" must be an array of strings.");
    std::string id = value.get<std::string>();
    // A repeated id would violate the primary key (project_id, user_id) at its second INSERT, so
    // only its first occurrence is kept.
    if (!seen.insert(id).second) continue;
    auto q = call.db().prepare("SELECT 1 FROM users WHERE id = ?1 AND organisation = ?2");
    q.bindAll(id, kHostOrganisation);
    if (!q.step()) throw HttpError(400, "Only host staff can be granted access.");
    ids.push_back(std::move(id));
  }
  int64_t now = nowSeconds();
  // Removing and inserting commit together, so a failure between them does not leave the project
  // without grants. Staff who keep their access get a new row as well, and with it a new
  // granted_at.
  Db::Transaction tx(call.db());
  call.db().prepare("DELETE FROM project_access WHERE project_id = ?1").bindAll(project.id).run();
  for (const auto& id : ids)
    call.db()
        .prepare("INSERT INTO project_access(project_id, user_id, granted_at) VALUES(?1, ?2, ?3)")
        .bindAll(project.id, id, now)
        .run();
  tx.commit();
  call.noContent();
}

// --- issue tracker

void nextRelease(Call& call) {
  Viewer viewer = viewerOf(call);
  // Seeing the project is enough for the tracker views; clients may use them too, so requireChange
  // is not called.
  Project project = visibleProject(call, viewer, call.param(1));
  call.json(Json{{"release", trackerNextRelease(project.tracker(), nowSeconds())}});
}

void releases(Call& call) {
  Viewer viewer = viewerOf(call);
  bool includeReleased = false;
  if (call.request.has_param("includeReleased")) {
    std::string value = call.request.get_param_value("includeReleased");
    // Other spellings such as "1" or an empty value are refused instead of quietly meaning false.
    if (value != "true" && value != "false")
      throw HttpError(400, "Query parameter \"includeReleased\" must be true or false.");
    includeReleased = value == "true";
  }
  Project project = visibleProject(call, viewer, call.param(1));
  Json list = Json::array();
  // A release is dropped only when its "released" is exactly true.
  for (auto& release : trackerReleases(project.tracker(), nowSeconds()))
    if (includeReleased || release["released"] != true) list.push_back(std::move(release));
  call.json(Json{{"releases", std::move(list)}});
}

void activity(Call& call) {
  Viewer viewer = viewerOf(call);
  // One time for all projects, so their tracker data is asked for as of the same moment.
  int64_t now = nowSeconds();
  std::vector<ActivityItem> items;
  Json names = Json::object(), logos = Json::object();
  for (const auto& project : visibleProjects(call.db(), viewer, std::nullopt)) {
    auto own = trackerActivity(project.tracker(), now);
    items.insert(items.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    auto logo = shownLogo(project);
    // Two projects may share a key; the first one in display order names it.
    for (const auto& key : {project.softwareKey, project.serviceDeskKey}) {
      // Skipping a known key skips its logo too, so name and logo come from the same project. If
      // A, without any logo, comes before B and shares its key, the key gets A's name and no logo
      // even when B has one.
      if (names.contains(key)) continue;
      names[key] = project.name;
      if (logo) logos[key] = *logo;
    }
  }
  // Newest first. Equal times fall back to the issue key, so the cut below does not depend on the
  // order of gathering. Every item must carry a string "key", since the comparison reads it
  // without a check.
  std::sort(items.begin(), items.end(), [](const ActivityItem& a, const ActivityItem& b) {
    if (a.updated != b.updated) return a.updated > b.updated;
    return a.item["key"].get_ref<const std::string&>() < b.item["key"].get_ref<const std::string&>();
  });
  // Only the items are cut. The name and logo maps still cover every visible project, including
  // those whose items fell away.
  if (items.size() > kMaxActivity) items.resize(kMaxActivity);
  Json list = Json::array();
  for (auto& entry : items) list.push_back(std::move(entry.item));
  call.json(
      Json{{"activity", std::move(list)}, {"projectNames", std::move(names)}, {"projectLogos", std::move(logos)}});
}

}  // namespace

// The default 'Healthy' lets createProject leave the status out. Grants go with their project or
// their user, while client_code has no delete action: with foreign keys enforced, an organisation
// that still has projects cannot be deleted.
Schema projectsSchema() {
  return {
      {2, "projects", R"sql(
CREATE TABLE projects(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  client_code TEXT NOT NULL REFERENCES organisations(code),
  jira_software_key TEXT NOT NULL,
  jira_service_desk_key TEXT NOT NULL,
  -- The project's own logo; empty when it shows its client's.
  logo_type TEXT NOT NULL DEFAULT '',
  logo_data TEXT NOT NULL DEFAULT '',
  service_status TEXT NOT NULL DEFAULT 'Healthy' CHECK(service_status IN ('Healthy', 'Degraded', 'Outage')),
  service_status_message TEXT NOT NULL DEFAULT '',
  -- Who set the status last; no foreign key, so the record outlives the account.
  service_status_updated_by TEXT,
  service_status_updated_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX projects_by_client ON projects(client_code);
-- Host staff who may see a project; clients see their organisation's projects without a grant.
CREATE TABLE project_access(
  project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  granted_at INTEGER NOT NULL,
  PRIMARY KEY(project_id, user_id)
);
CREATE INDEX project_access_by_user ON project_access(user_id);
)sql"},
  };
}

// The captured segment is the project id that handlers read as call.param(1), and it cannot
// contain a slash. There is no GET route for a single project, so "projects/options" competes with
// no id pattern.
void registerProjectRoutes(Router& router) {
  router.get(Router::api("projects"), listProjects);
  router.get(Router::api("projects/options"), projectOptions);
  router.post(Router::api("projects"), createProject);
  router.post(Router::api("projects/([^/]+)/service-status"), setServiceStatus);
  router.post(Router::api("projects/([^/]+)/delete"), deleteProject);
  router.get(Router::api("projects/([^/]+)/access"), projectAccess);
  router.post(Router::api("projects/([^/]+)/access"), saveProjectAccess);
  router.post(Router::api("projects/([^/]+)"), updateProject);
  router.get(Router::api("jira/projects/([^/]+)/next-release"), nextRelease);
  router.get(Router::api("jira/projects/([^/]+)/releases"), releases);
  router.get(Router::api("jira/activity"), activity);
}

}  // namespace orvane::server
