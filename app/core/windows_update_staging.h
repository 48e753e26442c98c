#pragma once
// Staging folders that no update uses any more: the one a failed hand-off leaves, and those a
// crash or an earlier failure left beside the installation.
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace orvane {

inline constexpr const char* stagingPrefix = ".orvane-update-";

// A staging folder whose plan names a live process, or that changed less than this long ago, may
// be in use by a restart coordinator and is kept.
inline constexpr std::chrono::minutes stagingGrace{10};

// Whether a process of that id is running; the platform's own check.
bool processRunning(qint64 pid);

// Removes path and everything under it. A link, at the top or anywhere below, is removed itself;
// what it points to is never entered or touched. False when something could not be removed.
bool removeWithoutFollowing(const QString& path);

// The rule for a staging folder found at start. The coordinator of an update waits for the process
// named by its plan's parentPid to end, then installs from the folder and starts the new release,
// and may still be running from the folder while that release starts: so a folder is in use while
// its plan names a running process, and for stagingGrace after the folder, its plan or its readiness
// file last changed (a coordinator that has just started the new release). Anything else (an
// interrupted staging, a hand-off that failed) is left over.
bool stagingInUse(const QString& folder, std::chrono::system_clock::time_point now,
                  const std::function<bool(qint64)>& running);

// The staging folders beside installation (real folders named with stagingPrefix; links are left
// alone) that are not in use, removed; returns those removed.
QStringList removeUnusedStaging(const QString& installation, std::chrono::system_clock::time_point now,
                                const std::function<bool(qint64)>& running = processRunning);

}  // namespace orvane
