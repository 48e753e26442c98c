/*
 * Sorts out the staging folders beside an installation and deletes the leftovers.
 * removeUnusedStaging lists the candidates and asks stagingInUse about each, which goes by the
 * process named in the folder's plan and by how recently the folder or its marker files changed.
 * What is not in use goes to removeWithoutFollowing, which also serves callers that already know
 * their folder is finished with. Nothing is kept between calls; the clock and the process check
 * come from the caller.
 */
#include "windows_update_staging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "windows_update_offer.h"

namespace orvane {

namespace {

// A plan is a few hundred bytes; anything much larger is not one.
constexpr qint64 planLimit = 65536;

// QFileInfo reports junctions apart from symbolic links, so both are asked; otherwise a junction
// would pass for a real folder and be entered.
bool isLink(const QFileInfo& info) { return info.isSymLink() || info.isJunction(); }

// The plan's parentPid, 0 when there is no readable plan naming one.
qint64 plannedParent(const QString& folder) {
  const QString path = folder + QStringLiteral("/plan.json");
  const QFileInfo info(path);
  // Each case that yields 0 leaves the decision to the file times in stagingInUse.
  if (isLink(info) || !info.isFile() || info.size() > planLimit) return 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  try {
    // The read is bounded again, as the file may have grown since its size was looked at.
    const Json plan = decodeJsonObject(file.read(planLimit));
    const auto pid = plan.find("parentPid");
    if (pid == plan.end() || !pid->is_number_integer()) return 0;
    return pid->get<qint64>();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

bool removeWithoutFollowing(const QString& path) {
  const QFileInfo info(path);
  // Tested before exists(), which follows links and would call a dangling one absent. A link to a
  // folder may need rmdir rather than remove, so both are tried.
  if (isLink(info)) return QFile::remove(path) || QDir().rmdir(path);
  if (!info.exists()) return true;
  if (!info.isDir()) return QFile::remove(path);
  bool removed = true;
  const auto entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // The recursive call stands left of &&, so one entry that fails does not keep its siblings from
  // being removed.
  for (const QFileInfo& entry : entries) removed = removeWithoutFollowing(entry.absoluteFilePath()) && removed;
  return QDir().rmdir(path) && removed;
}

bool stagingInUse(const QString& folder, std::chrono::system_clock::time_point now,
                  const std::function<bool(qint64)>& running) {
  const qint64 parent = plannedParent(folder);
  if (parent > 0 && running && running(parent)) return true;
  const QDateTime moment = QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  // The empty name is the folder itself. The files are looked at separately because rewriting a
  // file's content need not change its folder's time. With a grace of 10 minutes (600000 ms), a
  // plan written 9 minutes ago gives 540000 and keeps the folder.
  for (const QString& name : {QString(), QStringLiteral("/plan.json"), QStringLiteral("/coordinator-ready")}) {
    const QFileInfo info(folder + name);
    if (!info.exists() || isLink(info)) continue;
    // A time ahead of the clock counts as recent: the folder's age is then unknown.
    if (info.lastModified().msecsTo(moment) < std::chrono::milliseconds(stagingGrace).count()) return true;
  }
  return false;
}

QStringList removeUnusedStaging(const QString& installation, std::chrono::system_clock::time_point now,
                                const std::function<bool(qint64)>& running) {
  QStringList removed;
  const QDir beside = QFileInfo(installation).absoluteDir();
  const auto found = beside.entryInfoList({QString::fromLatin1(stagingPrefix) + QLatin1Char('*')},
                                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& folder : found) {
    // Only real folders: a link of that name is not one this program made.
    if (isLink(folder) || !folder.isDir()) continue;
    const QString path = folder.absoluteFilePath();
    if (stagingInUse(path, now, running)) continue;
    // A folder that could only be partly removed is not reported; it keeps its name, so a later
    // call can find it again.
    if (removeWithoutFollowing(path)) removed.push_back(path);
  }
  return removed;
}

}  // namespace orvane
