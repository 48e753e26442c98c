#pragma once
// One self-update attempt: the offer fetched and verified again, the archive downloaded, checked
// and staged beside the installation, and the hand-off to the restart coordinator.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "api_json.h"
#include "build_settings.h"
#include "platform_native.h"
#include "windows_update_fetch.h"
#include "windows_update_offer.h"

namespace orvane {

// Starts program with arguments in workingDirectory without waiting for it; false when it could
// not be started.
using ProcessStarter =
    std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDirectory)>;
bool startDetachedProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory);

// How an attempt runs; the defaults are this build's key, the running executable's folder and
// the documented limits. Tests hand in their own.
struct UpdateOptions {
  // Base64, spaces ignored.
  QString releasePublicKey = QString::fromLatin1(settings::releasePublicKey);
  // Empty: the folder of the running executable.
  QString installation;
  FetchLimits fetch;
  // The coordinator's readiness file is looked for this many times, this far apart.
  int readinessTries = 100;
  std::chrono::milliseconds readinessInterval{100};
  ProcessStarter startProcess = startDetachedProcess;
  // Ends the process once the coordinator has taken over.
  std::function<void()> exit = exitApp;
};

// The download server and what it is trusted with.
struct UpdateSource {
  QString downloadBase;
  QList<QSslCertificate> extraCaCertificates;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// This build's download server.
UpdateSource defaultUpdateSource();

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
  // Hands the staged release to the coordinator and waits for its readiness.
  QCoro::Task<> restart();
  // The second half of install, for archive bytes already downloaded and checked against the
  // signed digest: validation, then a fresh staging folder with every entry and the uninstaller.
  // archive must outlive the call.
  QCoro::Task<> stage(const QByteArray& archive, const QString& version);

  const QString& installation() const { return installation_; }
  const std::optional<QString>& staging() const { return staging_; }
  const QString& stagedVersion() const { return stagedVersion_; }

 private:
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
