#pragma once
// One self-update attempt: the offer fetched and verified again, the archive downloaded, checked
// and staged beside the installation, and the hand-off to the restart coordinator.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

#include "api_json.h"
#include "windows_update_fetch.h"
#include "windows_update_offer.h"
#include "windows_update_options.h"

namespace orvane {

class WindowsUpdater {
 public:
  WindowsUpdater(UpdateSource source, UpdateOptions options);

  // The bounded download (see fetchBounded); address must outlive the call.
  QCoro::Task<QByteArray> fetch(const QUrl& address, qint64 limit);
  // The offer document of the download server: a JSON object, or UpdateFormatError.
  QCoro::Task<Json> latest();
  ReleaseTrust trust() const;

  // Stages the offered release in a fresh folder beside the installation; on failure no folder
  // is left.
  QCoro::Task<> install();
  // Hands the staged release to the coordinator and waits for its readiness. A failure removes the
  // staging folder (its plan first), so nothing is left for a late coordinator or on the disk.
  QCoro::Task<> restart();
  // The second half of install, for archive bytes already downloaded and checked against the
  // signed digest: validation, then a fresh staging folder with every entry and the uninstaller.
  // archive must outlive the call.
  QCoro::Task<> stage(const QByteArray& archive, const QString& version);

  const QString& installation() const { return installation_; }
  const std::optional<QString>& staging() const { return staging_; }
  const QString& stagedVersion() const { return stagedVersion_; }

 private:
  QCoro::Task<> handOver(QString staging);
  void discardStaging();

  UpdateSource source_;
  UpdateOptions options_;
  QString installation_;
  std::optional<QString> staging_;
  QString stagedVersion_;
};

// The updater as the application sees it.
class DesktopUpdater {
 public:
  DesktopUpdater(UpdateSource source, UpdateOptions options) : windows_(std::move(source), std::move(options)) {}
  QCoro::Task<> install() { return windows_.install(); }
  QCoro::Task<> restart() { return windows_.restart(); }
  WindowsUpdater& windows() { return windows_; }

 private:
  WindowsUpdater windows_;
};

// The folder of the running executable, links resolved.
QString runningInstallation();
// The coordinator's PowerShell: under SystemRoot, or under C:\Windows when that is not set.
QString powershellPath();
// Writes the running version, without a line end, into the file ORVANE_UPDATE_READY names; does
// nothing without it, and nothing for anything but a regular file (a FIFO would hold the start).
void writeUpdateReadyMarker();

}  // namespace orvane
