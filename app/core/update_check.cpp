#include "update_check.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

#include "platform_services.h"
#include "windows_update_offer.h"
#include "windows_update_staging.h"
#include "windows_update_updater.h"

namespace orvane {

UpdateCheck::UpdateCheck(const Platform& platform, QObject* parent)
    : QObject(parent),
      releases_(platform.releases),
      source_{platform.downloadBase, platform.apiOptions.extraCaCertificates, platform.now},
      options_(platform.updates) {
  // Only a build that takes releases stages them. On a later turn, so the start is not held.
  if (releases_) QTimer::singleShot(0, this, [this] { removeUnusedStaging(); });
}

void UpdateCheck::removeUnusedStaging() {
  const QString installation =
      options_.installation.isEmpty() ? runningInstallation() : QDir(options_.installation).absolutePath();
  orvane::removeUnusedStaging(installation, source_.now ? source_.now() : std::chrono::system_clock::now());
}

void UpdateCheck::setStatus(const QString& status) {
  status_ = status;
  emit changed();
}

QCoro::Task<> UpdateCheck::offerRelease() {
  QPointer<UpdateCheck> self(this);
  // An offer waiting for its answer is the one offer of the moment.
  if (!releases_ || asking_) co_return;
  const std::shared_ptr<ReleaseSource> releases = releases_;
  std::optional<Json> offer = co_await releases->offer();
  if (!offer || !self) co_return;
  const auto version = offer->find("version");
  if (version == offer->end() || !version->is_string()) throw std::runtime_error("The offer holds no version");
  const QString offered = QString::fromStdString(version->get<std::string>());
  // Each version is offered at most once per run.
  if (!newer(offered) || offered == offeredVersion_) co_return;
  const auto signedWindows = offer->find("signedWindows");
  if (signedWindows == offer->end() || signedWindows->is_null()) co_return;
  if (asking_) co_return;
  offeredVersion_ = offered;
  // Not waited for: the offer may stay open while the user works on, and the session checks
  // carry on under it.
  askThenUpdate(offered);
}

QCoro::Task<> UpdateCheck::askThenUpdate(QString version) {
  QPointer<UpdateCheck> self(this);
  if (!confirmInstall) co_return;
  const Question question{QStringLiteral("Orvane Lumetra ") + version,
                          QStringLiteral("Download, verify the release signature and restart? Updates install in "
                                         "your user account without an administrator password."),
                          QStringLiteral("Install and restart"), QStringLiteral("Later")};
  asking_ = true;
  bool yes = false;
  try {
    yes = co_await confirmInstall(question);
  } catch (...) {
    // A question that could not be asked is a no.
  }
  if (!self) co_return;
  asking_ = false;
  if (yes) co_await update();
}

QCoro::Task<> UpdateCheck::update() {
  QPointer<UpdateCheck> self(this);
  if (updating_) co_return;
  updating_ = true;
  // Held by this call, so the attempt outlives a check that goes meanwhile.
  DesktopUpdater updater(source_, options_);
  const std::shared_ptr<Processes> processes = options_.processes;
  QString failure;
  try {
    setStatus(QStringLiteral("Verifying signed release and installing in your account…"));
    co_await updater.install();
    if (self) setStatus(QStringLiteral("Installed. Restarting Orvane Lumetra…"));
    co_await updater.restart();
    // The coordinator waits for this process to end, on screen or not.
    if (processes) processes->exitApp();
    co_return;
  } catch (const UpdateException& refused) {
    failure = QString::fromUtf8(refused.what());
  } catch (...) {
    failure = QString::fromUtf8(updateMessages::general);
  }
  if (!self) co_return;
  updating_ = false;
  status_.clear();
  emit changed();
  // The same release is offered again by the next check.
  offeredVersion_.clear();
  emit failed(failure);
}

}  // namespace orvane
