/*
 * Carries a self-update from the server's offer to the restart. install fetches and verifies the
 * offer, downloads the archive, compares its digest and passes it to stage, which unpacks it into
 * a new folder and records that folder in staging_ and stagedVersion_. restart needs those two: it
 * writes a plan into the folder, starts the PowerShell coordinator and waits for its readiness
 * file. Errors travel as exceptions, and both halves delete their folder before passing one on.
 * The steps are coroutines that resume on the event loop, so the object must outlive a running
 * attempt.
 */
#include "windows_update_updater.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "api.h"
#include "windows_update_archive.h"
#include "windows_update_disk.h"
#include "windows_update_staging.h"

namespace orvane {

namespace {

// Long steps hand the event loop a turn this often, so the progress dialog keeps moving.
constexpr qint64 sliceMilliseconds = 20;

// Even a zero wait goes through a timer, so pending events get their turn before the caller
// resumes.
QCoro::Task<> yieldTurn() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

// A short write counts as a failure, just like a file that does not open.
void writeWhole(const QString& path, QByteArrayView bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.data(), bytes.size()) != bytes.size())
    fileFailure(QStringLiteral("Could not write"), path);
  flushToDisk(file);
}

// A copy that takes the place of whatever file is there.
void copyReplacing(const QString& from, const QString& to) {
  const QFileInfo target(to);
  // QFile::copy refuses an existing target, so it has to go first. isSymLink() is asked as well
  // because exists() is false for a dangling link. A folder in the way is left alone and makes the
  // copy fail.
  if ((target.exists() || target.isSymLink()) && !target.isDir()) QFile::remove(to);
  if (!QFile::copy(from, to)) fileFailure(QStringLiteral("Could not copy to"), to);
  // QFile::copy leaves no open file to flush, so the copy is opened again; ReadWrite keeps its
  // content.
  QFile copied(to);
  if (!copied.open(QIODevice::ReadWrite)) fileFailure(QStringLiteral("Could not open"), to);
  flushToDisk(copied);
}

}  // namespace

// Never returns, so callers go on after it without a check of their own.
void fileFailure(const QString& what, const QString& path) {
  throw std::runtime_error((what + QStringLiteral(" ") + QDir::toNativeSeparators(path)).toStdString());
}

UpdateSource defaultUpdateSource() {
  UpdateSource source;
  source.downloadBase = QString::fromUtf8(settings::downloadOrigin);
  source.extraCaCertificates = defaultApiOptions().extraCaCertificates;
  return source;
}

QString runningInstallation() {
  const QFileInfo executable(QCoreApplication::applicationFilePath());
  // Empty when the path cannot be resolved; the unresolved absolute path then stands in.
  const QString resolved = executable.canonicalFilePath();
  return QFileInfo(resolved.isEmpty() ? executable.absoluteFilePath() : resolved).absolutePath();
}

QString powershellPath() {
  const QString root =
      qEnvironmentVariableIsSet("SystemRoot") ? qEnvironmentVariable("SystemRoot") : QStringLiteral("C:\\Windows");
  return root + QStringLiteral("/System32/WindowsPowerShell/v1.0/powershell.exe");
}

void writeUpdateReadyMarker() {
  if (!qEnvironmentVariableIsSet("ORVANE_UPDATE_READY")) return;
  const QString path = qEnvironmentVariable("ORVANE_UPDATE_READY");
  const QFileInfo info(path);
  if (path.isEmpty() || (info.exists() && !info.isFile())) return;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(settings::version);
}

WindowsUpdater::WindowsUpdater(UpdateSource source, UpdateOptions options)
    : source_(std::move(source)), options_(std::move(options)) {
  installation_ = options_.installation.isEmpty() ? runningInstallation() : QDir(options_.installation).absolutePath();
}

ReleaseTrust WindowsUpdater::trust() const {
  // The clock is read at each call, so an offer's expiry is judged at the moment it is verified.
  return ReleaseTrust{source_.downloadBase, options_.releasePublicKey,
                      source_.now ? source_.now() : std::chrono::system_clock::now()};
}

QCoro::Task<QByteArray> WindowsUpdater::fetch(const QUrl& address, qint64 limit) {
  co_return co_await fetchBounded(address, limit, options_.fetch, source_.extraCaCertificates.list());
}

QCoro::Task<Json> WindowsUpdater::latest() {
  const QUrl address(source_.downloadBase + QStringLiteral("/downloads/windows/latest.json"));
  // address is a local of this coroutine and lives in its frame across the wait, as fetch requires
  // of its reference.
  const QByteArray body = co_await fetch(address, offerLimit);
  co_return decodeJsonObject(body);
}

QCoro::Task<> WindowsUpdater::install() {
  const Json document = co_await latest();
  // The payload verified here, not the one the periodic check saw, is the one installed.
  const Json release = verifyWindowsRelease(document, trust());
  const QString version = QString::fromStdString(release["version"].get<std::string>());
  // Built from the verified version instead of read from the release; verifyWindowsRelease has
  // already required the two addresses to have the same normal form.
  const QUrl address(windowsArchiveUrl(source_.downloadBase, version));
  const QByteArray archive = co_await fetch(address, archiveLimit);
  // A plain comparison is enough: sha256Hex gives lower-case digits, and verification admits only
  // a lower-case digest.
  if (sha256Hex(archive) != QString::fromStdString(release["sha256"].get<std::string>()))
    throw UpdateException(updateMessages::checksumMismatch);
  co_await stage(archive, version);
}

QCoro::Task<> WindowsUpdater::stage(const QByteArray& bytes, const QString& version) {
  // Every rule is checked before anything is written.
  const WindowsArchive archive = validateWindowsArchive(bytes, version);

  // The name begins with stagingPrefix, so removeUnusedStaging can find the folder should the
  // process die before it is cleaned up.
  QTemporaryDir made(QFileInfo(installation_).absolutePath() + QStringLiteral("/.orvane-update-XXXXXX"));
  if (!made.isValid()) throw std::runtime_error("Could not create the staging folder");
  // The folder has to outlast this coroutine for restart, so from here on the catch block below is
  // what removes it on failure.
  made.setAutoRemove(false);
  const QString staging = made.path();
  try {
    const QString app = staging + QStringLiteral("/app");
    if (!QDir().mkpath(app)) fileFailure(QStringLiteral("Could not create"), app);
    StagedWrites writes(staging);
    QElapsedTimer slice;
    slice.start();
    for (const WindowsArchiveEntry& entry : archive.entries()) {
      const QString target = app + QLatin1Char('/') + entry.path;
      if (entry.directory) {
        if (!QDir().mkpath(target)) fileFailure(QStringLiteral("Could not create"), target);
      } else {
        // An entry's parent folder is made here, so the archive's order does not matter and a
        // folder need not have an entry of its own.
        const QString parent = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent)) fileFailure(QStringLiteral("Could not create"), parent);
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
          fileFailure(QStringLiteral("Could not write"), target);
        // The content arrives in pieces; a short write throws out of the callback and ends the
        // staging.
        archive.read(entry, [&](QByteArrayView piece) {
          if (file.write(piece.data(), piece.size()) != piece.size())
            fileFailure(QStringLiteral("Could not write"), target);
        });
        writes.written(file);
      }
      // Looked at between entries, so many small files share one slice and a single file is
      // written without a pause.
      if (slice.elapsed() >= sliceMilliseconds) {
        co_await yieldTurn();
        slice.restart();
      }
    }
    // The uninstaller of this installation goes on with the new release, which does not carry it.
    static const QRegularExpression uninstaller(QStringLiteral("^unins[0-9]+\\.(exe|dat|msg)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const auto listed =
        QDir(installation_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : listed) {
      // Takes names such as unins000.exe or UNINS001.DAT, but not uninstall.exe, which lacks the
      // digits. Links are passed over.
      if (file.isSymLink() || !file.isFile() || !uninstaller.match(file.fileName()).hasMatch()) continue;
      copyReplacing(file.absoluteFilePath(), app + QLatin1Char('/') + file.fileName());
    }
    // Has to succeed before staging_ is set: an exception here still removes the folder.
    writes.finish();
  } catch (...) {
    removeWithoutFollowing(staging);
    throw;
  }
  // Set last, so that restart never sees a folder that is only partly filled.
  staging_ = staging;
  stagedVersion_ = version;
}

void WindowsUpdater::discardStaging() {
  if (!staging_) return;
  // Copied first, since the reset destroys the string that the removals below need.
  const QString staging = *staging_;
  staging_.reset();
  stagedVersion_.clear();
  // The plan first: a coordinator that comes up late finds nothing to install.
  QFile::remove(staging + QStringLiteral("/plan.json"));
  removeWithoutFollowing(staging);
}

QCoro::Task<> WindowsUpdater::restart() {
  if (!staging_) throw UpdateException(updateMessages::notStaged);
  try {
    // The path is passed by value, so handOver keeps its own copy whatever happens to staging_.
    co_await handOver(*staging_);
  } catch (...) {
    // No attempt comes back to a folder once its hand-off has failed: the next one stages afresh.
    discardStaging();
    throw;
  }
}

QCoro::Task<> WindowsUpdater::handOver(QString staging) {
  // The script of the running release, not the staged one: it is the one this version was
  // shipped and tested with.
  copyReplacing(installation_ + QStringLiteral("/windows-update.ps1"), staging + QStringLiteral("/coordinator.ps1"));
  Json plan = Json::object();
  plan["installation"] = QDir::toNativeSeparators(installation_).toStdString();
  // This is the id that stagingInUse reads back: while this process runs, the folder counts as in
  // use.
  plan["parentPid"] = QCoreApplication::applicationPid();
  plan["version"] = stagedVersion_.toStdString();
  // Written before the coordinator starts, so the plan is complete by the time the script can look
  // for it.
  writeWhole(staging + QStringLiteral("/plan.json"), QByteArray::fromStdString(plan.dump()));

  const QStringList arguments = {
      QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-ExecutionPolicy"),
      QStringLiteral("Bypass"),     QStringLiteral("-File"),           staging + QStringLiteral("/coordinator.ps1")};
  if (!options_.processes || !options_.processes->start(powershellPath(), arguments, staging))
    throw std::runtime_error("The restart helper could not be started");
  const QString ready = staging + QStringLiteral("/coordinator-ready");
  // By default 100 tries 100 ms apart, so about 10 seconds. The file is looked for before each
  // wait, and only its existence counts, not its content.
  for (int attempt = 0; attempt < options_.readinessTries; ++attempt) {
    if (QFileInfo::exists(ready)) co_return;
    co_await QCoro::sleepFor(options_.readinessInterval);
  }
  throw UpdateException(updateMessages::helperNotReady);
}

}  // namespace orvane
