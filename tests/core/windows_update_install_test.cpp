// Staging a release beside the installation, the hand-off to the restart coordinator, and the
// update-ready marker of the new version.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "recording_processes.h"
#include "run_task.h"
#include "windows_update_archive.h"
#include "windows_update_fixture.h"
#include "windows_update_updater.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for one test, or removes it, and puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<QByteArray> value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnvironment() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

std::vector<ZipEntry> with_(std::vector<ZipEntry> entries, const std::vector<ZipEntry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

std::string refusal(const std::function<void()>& step) {
  try {
    step();
    return "";
  } catch (const UpdateException& refused) {
    return refused.what();
  } catch (const UpdateFormatError&) {
    return "malformed";
  } catch (const UpdateTransferError&) {
    return "transfer";
  } catch (const std::exception&) {
    return "other";
  }
}

class InstallTest : public ::testing::Test {
 protected:
  struct Start {
    QString program;
    QStringList arguments;
    QString workingDirectory;
  };

  TestServer server;
  ReleaseKey key;
  QTemporaryDir folder;
  const QString installation = folder.filePath("Orvane Lumetra");
  const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  std::vector<Start> starts;
  // What a started coordinator does: by default it reports at once.
  std::function<void(const Start&)> coordinator = [](const Start& start) {
    writeBytes(start.workingDirectory + "/coordinator-ready", "");
  };
  std::shared_ptr<RecordingProcesses> processes = std::make_shared<RecordingProcesses>();
  UpdateOptions options;

  InstallTest() {
    writeBytes(installation + "/orvane_lumetra.exe", "running program");
    writeBytes(installation + "/windows-update.ps1", "running script");
    options.releasePublicKey = key.publicKey();
    options.installation = installation;
    options.readinessTries = 20;
    options.readinessInterval = 10ms;
    processes->onStart = [this](const RecordingProcesses::Start& start) {
      starts.push_back({start.program, start.arguments, start.workingDirectory});
      if (coordinator) coordinator(starts.back());
      return true;
    };
    processes->onExit = [] { ADD_FAILURE() << "nothing here exits"; };
    options.processes = processes;
  }

  void publish(const QByteArray& archive, const std::string& version = "2.0.37",
               std::optional<std::string> digest = std::nullopt, std::int64_t validFor = 3600) {
    const Json payload = releasePayload(server.baseUrl(), version, secondsOf(now) + validFor,
                                        digest.value_or(sha256Hex(archive).toStdString()));
    server.on("GET", "/downloads/windows/latest.json", Reply{200, signedOffer(key, payload)});
    server.on("GET", "/downloads/windows/" + version + "/Orvane-Lumetra-" + version + "-windows-x64.zip",
              Reply::raw(200, archive.toStdString(), "application/zip"));
  }

  WindowsUpdater updater() {
    return WindowsUpdater(UpdateSource{server.baseUrl(), {TestServer::caCertificate()}, [this] { return now; }},
                          options);
  }

  // The one staging folder beside the installation, if any.
  QStringList stagingFolders() const {
    return QDir(folder.path()).entryList({".orvane-update-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

TEST_F(InstallTest, StagesEveryEntryAndTheUninstallerBesideTheInstallation) {
  const QByteArray program = fileBytes(installation + "/orvane_lumetra.exe");
  for (const char* name : {"unins000.exe", "UNINS001.DAT", "unins002.Msg", "unins.exe", "unins000.log", "uninsX.dat",
                           "data/unins005.dat", "unins000.exe.bak", "xunins000.exe", "unins000.dat~"})
    writeBytes(installation + "/" + name, QByteArray("uninstaller ") + name);
  QDir(installation).mkpath("unins003.exe");
  ASSERT_EQ(::symlink((installation + "/unins000.exe").toLocal8Bit().constData(),
                      (installation + "/unins004.exe").toLocal8Bit().constData()),
            0);
  const QStringList installed = listing(installation);
  publish(libzipArchive(with_(releaseEntries("2.0.37"), {{"data", "", true},
                                                         {"data\\locales\\en.pak", "en"},
                                                         {"empty.txt", ""},
                                                         {"unins000.exe", "the archive's own"}})));

  WindowsUpdater update = updater();
  runTask(update.install(), 60s);

  ASSERT_EQ(stagingFolders().size(), 1);
  const QString staging = folder.filePath(stagingFolders().first());
  ASSERT_TRUE(update.staging());
  EXPECT_EQ(*update.staging(), staging);
  EXPECT_EQ(update.stagedVersion(), "2.0.37");
  EXPECT_EQ(
      listing(staging + "/app"),
      (QStringList{"Qt6Widgets.dll", "UNINS001.DAT", "VERSION", "data", "data/app.so", "data/icudtl.dat",
                   "data/locales", "data/locales/en.pak", "empty.txt", "msvcp140.dll", "orvane_lumetra.exe",
                   "unins000.exe", "unins002.Msg", "vcruntime140.dll", "vcruntime140_1.dll", "windows-update.ps1"}));
  EXPECT_EQ(fileBytes(staging + "/app/data/locales/en.pak"), "en");
  EXPECT_EQ(fileBytes(staging + "/app/data/app.so"), "content of data/app.so");
  EXPECT_EQ(fileBytes(staging + "/app/VERSION"), "2.0.37");
  EXPECT_EQ(fileBytes(staging + "/app/unins000.exe"), "uninstaller unins000.exe");
  EXPECT_EQ(fileBytes(staging + "/app/UNINS001.DAT"), "uninstaller UNINS001.DAT");
  // The installation itself is the coordinator's to change.
  EXPECT_EQ(listing(installation), installed);
  EXPECT_EQ(fileBytes(installation + "/orvane_lumetra.exe"), program);
  EXPECT_TRUE(starts.empty());
}

// Each attempt makes its own folder; the one of a failed restart stays for the coordinator.
TEST_F(InstallTest, EachAttemptStagesAFreshFolder) {
  publish(libzipArchive(releaseEntries("2.0.37")));
  WindowsUpdater first = updater();
  WindowsUpdater second = updater();
  runTask(first.install(), 60s);
  runTask(second.install(), 60s);
  EXPECT_EQ(stagingFolders().size(), 2);
  EXPECT_NE(*first.staging(), *second.staging());
}

TEST_F(InstallTest, LeavesNothingWhenTheDownloadOrItsWritingFails) {
  const QByteArray good = libzipArchive(releaseEntries("2.0.37"));
  QByteArray damaged = rawArchive(with_(releaseEntries("2.0.37"), {{"data/payload.bin", "original bytes"}}));
  damaged.replace("original bytes", "replaced bytes");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"another digest", [&] { publish(good, "2.0.37", std::string(64, '0')); }, updateMessages::checksumMismatch},
      // The check saw it valid; the install verifies again and finds it expired.
      {"expired since", [&] { publish(good, "2.0.37", std::nullopt, 0); }, updateMessages::notApplicable},
      {"offer gone", [&] { server.on("GET", "/downloads/windows/latest.json", Reply::raw(404, "{}")); },
       updateMessages::downloadFailed},
      {"archive gone",
       [&] {
         publish(good);
         server.on("GET", "/downloads/windows/2.0.37/Orvane-Lumetra-2.0.37-windows-x64.zip", Reply::raw(404, "{}"));
       },
       updateMessages::downloadFailed},
      // Found only while writing, after the folder was made.
      {"a damaged entry", [&] { publish(damaged); }, "malformed"},
      {"a file where a folder must go",
       [&] {
         publish(libzipArchive(with_(releaseEntries("2.0.37"), {{"data/app.so/inner.dll", "x"}})));
       },
       "other"},
  };
  const QStringList before = listing(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    WindowsUpdater update = updater();
    EXPECT_EQ(refusal([&] { runTask(update.install(), 60s); }), c.expected);
    EXPECT_FALSE(update.staging());
    EXPECT_EQ(listing(folder.path()), before);
  }
}

TEST_F(InstallTest, RestartWithoutAnInstallStartsNothing) {
  WindowsUpdater update = updater();
  EXPECT_EQ(refusal([&] { runTask(update.restart()); }), updateMessages::notStaged);
  EXPECT_TRUE(starts.empty());
}

TEST_F(InstallTest, HandsTheStagedReleaseToTheCoordinatorOfTheRunningRelease) {
  ScopedEnvironment systemRoot("SystemRoot", QByteArray("D:\\Win"));
  publish(libzipArchive(releaseEntries("2.0.37")));
  WindowsUpdater update = updater();
  runTask(update.install(), 60s);
  const QString staging = *update.staging();
  // The coordinator takes a while to report.
  coordinator = [](const Start& start) {
    QTimer::singleShot(150ms,
                       [directory = start.workingDirectory] { writeBytes(directory + "/coordinator-ready", ""); });
  };
  runTask(update.restart());

  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "D:\\Win/System32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(starts[0].arguments, (QStringList{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                                              staging + "/coordinator.ps1"}));
  EXPECT_EQ(starts[0].workingDirectory, staging);
  EXPECT_EQ(fileBytes(staging + "/coordinator.ps1"), "running script");
  EXPECT_EQ(fileBytes(staging + "/plan.json").toStdString(),
            Json({{"installation", QDir::toNativeSeparators(installation).toStdString()},
                  {"parentPid", QCoreApplication::applicationPid()},
                  {"version", "2.0.37"}})
                .dump());
}

TEST_F(InstallTest, LooksForPowerShellUnderCWindowsWithoutSystemRoot) {
  ScopedEnvironment systemRoot("SystemRoot", std::nullopt);
  EXPECT_EQ(powershellPath(), "C:\\Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
  publish(libzipArchive(releaseEntries("2.0.37")));
  WindowsUpdater update = updater();
  runTask(update.install(), 60s);
  runTask(update.restart());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "C:\\Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
}

// The documented wait: 100 looks, 100 ms apart. The staged release stays for a later attempt.
TEST_F(InstallTest, GivesUpOnACoordinatorThatNeverReportsAfterAboutTenSeconds) {
  options.readinessTries = 100;
  options.readinessInterval = 100ms;
  coordinator = nullptr;
  publish(libzipArchive(releaseEntries("2.0.37")));
  WindowsUpdater update = updater();
  runTask(update.install(), 60s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal([&] { runTask(update.restart(), 60s); }), updateMessages::helperNotReady);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 9s);
  EXPECT_LT(waited, 30s);
  EXPECT_TRUE(QFileInfo::exists(*update.staging() + "/app/VERSION"));
}

// The real process start: a stand-in PowerShell that notes how it was started and reports.
TEST_F(InstallTest, StartsTheCoordinatorAsAProcessWithoutWaitingForIt) {
  QTemporaryDir windows;
  ScopedEnvironment systemRoot("SystemRoot", windows.path().toLocal8Bit());
  const QString powershell = windows.filePath("System32/WindowsPowerShell/v1.0/powershell.exe");
  writeBytes(powershell,
             "#!/bin/sh\n"
             "exec >/dev/null 2>&1\n"
             "printf '%s\\n' \"$(pwd -P)\" \"$@\" > started.txt\n"
             "sleep 0.5\n"
             ": > coordinator-ready\n"
             // Runs on until the test lets it go (half a minute at most).
             "i=0; while [ ! -e release ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n"
             ": > finished\n");
  ::chmod(powershell.toLocal8Bit().constData(), 0755);
  options.processes = systemProcesses();
  options.readinessTries = 100;
  options.readinessInterval = 100ms;
  publish(libzipArchive(releaseEntries("2.0.37")));
  WindowsUpdater update = updater();
  runTask(update.install(), 60s);
  const QString staging = *update.staging();
  runTask(update.restart(), 60s);
  EXPECT_FALSE(QFileInfo::exists(staging + "/finished")) << "the restart waited for the coordinator to end";
  writeBytes(staging + "/release", "");
  EXPECT_EQ(QString::fromUtf8(fileBytes(staging + "/started.txt")).split('\n', Qt::SkipEmptyParts),
            (QStringList{QFileInfo(staging).canonicalFilePath(), "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                         "Bypass", "-File", staging + "/coordinator.ps1"}));

  // Without a PowerShell there the start itself fails.
  options.processes = systemProcesses();
  QFile::remove(powershell);
  WindowsUpdater again = updater();
  runTask(again.install(), 60s);
  EXPECT_EQ(refusal([&] { runTask(again.restart(), 60s); }), "other");
}

TEST(UpdateReadyMarker, WritesTheRunningVersionIntoTheNamedFileOnly) {
  QTemporaryDir folder;
  const QString marker = folder.filePath("marker");
  writeBytes(marker, "an older and longer content");
  {
    ScopedEnvironment unset("ORVANE_UPDATE_READY", std::nullopt);
    writeUpdateReadyMarker();
    EXPECT_EQ(fileBytes(marker), "an older and longer content");
  }
  {
    ScopedEnvironment named("ORVANE_UPDATE_READY", marker.toLocal8Bit());
    writeUpdateReadyMarker();
    EXPECT_EQ(fileBytes(marker), "2.0.36");
  }
  // A FIFO nobody reads would block the start: it is left alone.
  const QString fifo = folder.filePath("fifo");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  ScopedEnvironment named("ORVANE_UPDATE_READY", fifo.toLocal8Bit());
  writeUpdateReadyMarker();
  EXPECT_EQ(listing(folder.path()), (QStringList{"fifo", "marker"}));
}

}  // namespace
}  // namespace orvane::test
