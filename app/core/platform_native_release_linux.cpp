// Where releases come from and how the hand-off starts and ends processes, on Linux.
#include <QProcess>
#include <cstdlib>

#include "build_settings.h"
#include "platform_native_release.h"
#include "windows_update_updater.h"

namespace orvane {
namespace {

class DownloadServerReleases final : public ReleaseSource {
 public:
  QCoro::Task<std::optional<Json>> offer() override { return windowsOffer(); }

 private:
  // Takes nothing from the object, which may be gone once the fetch has started.
  static QCoro::Task<std::optional<Json>> windowsOffer() {
    // Releases are built for Windows; only a build that turns the channel on looks for them here.
    if (!settings::windowsChannel) co_return std::nullopt;
    WindowsUpdater updater(defaultUpdateSource(), UpdateOptions{});
    const Json document = co_await updater.latest();
    co_return verifiedWindowsOffer(document, updater.trust());
  }
};

class LinuxProcesses final : public Processes {
 public:
  bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory) override {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
  }
  [[noreturn]] void exitApp() override { std::exit(0); }
};
}  // namespace

std::shared_ptr<ReleaseSource> systemReleaseSource() { return std::make_shared<DownloadServerReleases>(); }
std::shared_ptr<Processes> systemProcesses() { return std::make_shared<LinuxProcesses>(); }

}  // namespace orvane
