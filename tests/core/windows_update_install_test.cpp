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
#include "windows_update_disk.h"
#include "windows_update_fixture.h"
#include "windows_update_staging.h"
#include "windows_update_updater.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Sets an environment variable for one test, or removes it, and puts back what was there.
class ScopedEnvironment {
 public:
  // The old state is read in the initialiser list, before the body changes anything. had_ is kept
  // apart from old_ because qgetenv gives an empty array both for an unset variable and for one
  // set to nothing. Passing std::nullopt removes the variable.
  ScopedEnvironment(const char* name, std::optional<QByteArray> value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  // An unset variable is removed again rather than set to an empty value, since code that asks
  // whether it is set would see a difference.
  ~ScopedEnvironment() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  bool had_;
  QByteArray old_;
};

// Takes the first list by value, so the caller's list stays as it was. The additions come after
// the release's own entries, which lets a test add an entry that clashes with an earlier one.
std::vector<ZipEntry> with_(std::vector<ZipEntry> entries, const std::vector<ZipEntry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// Turns the way a step ended into text, so that tables of cases can compare it: the sentence of an
// UpdateException, a fixed word for the other kinds, and an empty string when nothing was thrown.
// Handlers are tried in order, so the one for std::exception has to stay last or it would take the
// derived types as well.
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

  // Members are initialised in the order of their declaration: folder has to stand before
  // installation, whose path is built from it.
  TestServer server;
  ReleaseKey key;
  QTemporaryDir folder;
  const QString installation = folder.filePath("Orvane Lumetra");
  // Taken once per test. The updater's clock returns this value and publish() counts the expiry
  // from it, so how long a test runs does not affect whether an offer is still valid.
  const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  std::vector<Start> starts;
  // What a started coordinator does: by default it reports at once.
  std::function<void(const Start&)> coordinator = [](const Start& start) {
    writeBytes(start.workingDirectory + "/coordinator-ready", "");
  };
  // Shared with options.processes, so a test can replace onStart after the fixture is set up.
  std::shared_ptr<RecordingProcesses> processes = std::make_shared<RecordingProcesses>();
  UpdateOptions options;

  // Builds a small installation whose file contents differ from those of a release, so a test can
  // tell which copy it is looking at. The wait for the coordinator is cut to 20 looks 10 ms apart,
  // about 200 ms, which keeps failing hand-offs quick; a test with a slower coordinator has to
  // raise it.
  InstallTest() {
    writeBytes(installation + "/orvane_lumetra.exe", "running program");
    writeBytes(installation + "/windows-update.ps1", "running script");
    options.releasePublicKey = key.publicKey();
    options.installation = installation;
    options.readinessTries = 20;
    options.readinessInterval = 10ms;
    // The start is recorded before the coordinator runs, so it is seen even if nothing reports.
    // With coordinator set to nullptr the start still counts as successful, but no ready file
    // appears.
    processes->onStart = [this](const RecordingProcesses::Start& start) {
      starts.push_back({start.program, start.arguments, start.workingDirectory});
      if (coordinator) coordinator(starts.back());
      return true;
    };
    processes->onExit = [] { ADD_FAILURE() << "nothing here exits"; };
    options.processes = processes;
  }

  // Puts up a signed offer and the archive it names. Without a digest the offer carries the true
  // SHA-256 of the archive, so even deliberately damaged bytes pass that check. validFor is in
  // seconds from now; 0 makes an offer that is already expired for the updater's clock. A second
  // call for the same version answers at the same addresses.
  void publish(const QByteArray& archive, const std::string& version = "2.0.37",
               std::optional<std::string> digest = std::nullopt, std::int64_t validFor = 3600) {
    const Json payload = releasePayload(server.baseUrl(), version, secondsOf(now) + validFor,
                                        digest.value_or(sha256Hex(archive).toStdString()));
    server.on("GET", "/downloads/windows/latest.json", Reply{200, signedOffer(key, payload)});
    server.on("GET", "/downloads/windows/" + version + "/Orvane-Lumetra-" + version + "-windows-x64.zip",
              Reply::raw(200, archive.toStdString(), "application/zip"));
  }

  // The clock captures this fixture, so an updater must not outlive it. Changes to options have to
  // be made before this call.
  WindowsUpdater updater() {
    return WindowsUpdater(UpdateSource{server.baseUrl(), {TestServer::caCertificate()}, [this] { return now; }},
                          options);
  }

  // The one staging folder beside the installation, if any.
  QStringList stagingFolders() const {
    // QDir::Hidden is needed because the names begin with a dot; without it the list would be
    // empty on Unix. The result holds bare names, which callers join to folder.
    return QDir(folder.path()).entryList({".orvane-update-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  }
};

// Covers which files of the installation join the staged release. Of the names written here,
// unins000.exe, UNINS001.DAT and unins002.Msg are carried over, so letter case does not matter,
// while names without digits, with another ending or inside a subfolder are left out.
TEST_F(InstallTest, StagesEveryEntryAndTheUninstallerBesideTheInstallation) {
  const QByteArray program = fileBytes(installation + "/orvane_lumetra.exe");
  for (const char* name : {"unins000.exe", "UNINS001.DAT", "unins002.Msg", "unins.exe", "unins000.log", "uninsX.dat",
                           "data/unins005.dat", "unins000.exe.bak", "xunins000.exe", "unins000.dat~"})
    writeBytes(installation + "/" + name, QByteArray("uninstaller ") + name);
  // A folder and, below, a link bear fitting names too. Neither may be carried over: only regular
  // files count.
  QDir(installation).mkpath("unins003.exe");
  ASSERT_EQ(::symlink((installation + "/unins000.exe").toLocal8Bit().constData(),
                      (installation + "/unins004.exe").toLocal8Bit().constData()),
            0);
  // Listed after the extra files were added, so the comparison at the end covers them as well.
  const QStringList installed = listing(installation);
  // The additions try an explicit folder entry, a path with backslashes that must become nested
  // folders, an empty file, and an uninstaller that clashes with the installed one.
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
  // The list is exact, so a near miss such as unins000.log or the linked unins004.exe would fail
  // it. Folders are listed too, and capitals sort before small letters.
  EXPECT_EQ(
      listing(staging + "/app"),
      (QStringList{"Qt6Widgets.dll", "UNINS001.DAT", "VERSION", "data", "data/app.so", "data/icudtl.dat",
                   "data/locales", "data/locales/en.pak", "empty.txt", "msvcp140.dll", "orvane_lumetra.exe",
                   "unins000.exe", "unins002.Msg", "vcruntime140.dll", "vcruntime140_1.dll", "windows-update.ps1"}));
  EXPECT_EQ(fileBytes(staging + "/app/data/locales/en.pak"), "en");
  EXPECT_EQ(fileBytes(staging + "/app/data/app.so"), "content of data/app.so");
  EXPECT_EQ(fileBytes(staging + "/app/VERSION"), "2.0.37");
  // The installed uninstaller wins over the archive's entry of the same name, whose content was
  // "the archive's own".
  EXPECT_EQ(fileBytes(staging + "/app/unins000.exe"), "uninstaller unins000.exe");
  EXPECT_EQ(fileBytes(staging + "/app/UNINS001.DAT"), "uninstaller UNINS001.DAT");
  // The installation itself is the coordinator's to change.
  EXPECT_EQ(listing(installation), installed);
  EXPECT_EQ(fileBytes(installation + "/orvane_lumetra.exe"), program);
  // install() only stages; a process is started by restart() alone.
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

// Runs each failure against the same folder. A case's arrangement stays on the server until a
// later one replaces it, so each case has to set up all the answers it depends on: the 404 for the
// offer, for example, is undone by the publish() of the case after it.
TEST_F(InstallTest, LeavesNothingWhenTheDownloadOrItsWritingFails) {
  const QByteArray good = libzipArchive(releaseEntries("2.0.37"));
  // Both texts are 14 bytes long, so sizes and offsets in the archive still hold and only the
  // entry's content disagrees with its stored checksum. publish() takes the digest after this
  // change, so the download itself is accepted and the damage shows up during unpacking.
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
         // The order matters: publish() puts up the archive as well, so the 404 has to be set
         // after it.
         publish(good);
         server.on("GET", "/downloads/windows/2.0.37/Orvane-Lumetra-2.0.37-windows-x64.zip", Reply::raw(404, "{}"));
       },
       updateMessages::downloadFailed},
      // Found only while writing, after the folder was made.
      {"a damaged entry", [&] { publish(damaged); }, "malformed"},
      {"a file where a folder must go",
       [&] {
         // The release already has data/app.so as a file, so the folder needed for inner.dll
         // cannot be made. The failure is a general exception rather than one of the update's own,
         // hence "other".
         publish(libzipArchive(with_(releaseEntries("2.0.37"), {{"data/app.so/inner.dll", "x"}})));
       },
       "other"},
  };
  // Taken once, before any attempt: every case has to bring the folder back to this same state.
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

// restart() depends on an earlier successful install() of the same updater; without one it refuses
// before any process is started.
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
  // Copied here because the checks after the restart still need the path.
  const QString staging = *update.staging();
  // The coordinator takes a while to report.
  coordinator = [](const Start& start) {
    // The timer fires from the event loop, so this passes only if restart() keeps the loop running
    // between its looks. 150 ms lies within the fixture's 20 looks of 10 ms, about 200 ms. The
    // directory is captured by value because the timer runs after this call has returned.
    QTimer::singleShot(150ms,
                       [directory = start.workingDirectory] { writeBytes(directory + "/coordinator-ready", ""); });
  };
  runTask(update.restart());

  ASSERT_EQ(starts.size(), 1u);
  // The value of SystemRoot is used as it stands and the rest is added with forward slashes, which
  // explains the mixed separators.
  EXPECT_EQ(starts[0].program, "D:\\Win/System32/WindowsPowerShell/v1.0/powershell.exe");
  EXPECT_EQ(starts[0].arguments, (QStringList{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File",
                                              staging + "/coordinator.ps1"}));
  EXPECT_EQ(starts[0].workingDirectory, staging);
  // The script comes from the installation, whose content is "running script", and not from the
  // windows-update.ps1 of the staged release.
  EXPECT_EQ(fileBytes(staging + "/coordinator.ps1"), "running script");
  // Compared as exact text, so a further field or another layout of the JSON fails as well. The
  // plan names this process as the parent.
  EXPECT_EQ(fileBytes(staging + "/plan.json").toStdString(),
            Json({{"installation", QDir::toNativeSeparators(installation).toStdString()},
                  {"parentPid", QCoreApplication::applicationPid()},
                  {"version", "2.0.37"}})
                .dump());
}

TEST_F(InstallTest, LooksForPowerShellUnderCWindowsWithoutSystemRoot) {
  ScopedEnvironment systemRoot("SystemRoot", std::nullopt);
  // Checks the path function directly first; the restart below shows that the same path is what
  // gets started.
  EXPECT_EQ(powershellPath(), "C:\\Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
  publish(libzipArchive(releaseEntries("2.0.37")));
  WindowsUpdater update = updater();
  runTask(update.install(), 60s);
  runTask(update.restart());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, "C:\\Windows/System32/WindowsPowerShell/v1.0/powershell.exe");
}

// The documented wait: 100 looks, 100 ms apart. The staging folder goes with the failure.
TEST_F(InstallTest, GivesUpOnACoordinatorThatNeverReportsAfterAboutTenSeconds) {
  options.readinessTries = 100;
  options.readinessInterval = 100ms;
  // The start succeeds but nobody writes coordinator-ready, so only the count of looks can end the
  // wait.
  coordinator = nullptr;
  publish(libzipArchive(releaseEntries("2.0.37")));
  WindowsUpdater update = updater();
  runTask(update.install(), 60s);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal([&] { runTask(update.restart(), 60s); }), updateMessages::helperNotReady);
  const auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound leaves room for an implementation that does not pause after its last look: 99
  // pauses of 100 ms are 9.9 s. The upper bound allows for a busy machine.
  EXPECT_GE(waited, 9s);
  EXPECT_LT(waited, 30s);
  EXPECT_FALSE(update.staging());
  EXPECT_EQ(stagingFolders(), QStringList{});
}

// Whatever ends a hand-off after the release was staged, no staging folder is left behind.
TEST_F(InstallTest, AFailedHandOffLeavesNoStagingFolder) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"coordinator silent", [&] { coordinator = nullptr; }},
      {"PowerShell not started", [&] { processes->onStart = [](const RecordingProcesses::Start&) { return false; }; }},
      {"no script of the running release", [&] { QFile::remove(installation + "/windows-update.ps1"); }},
  };
  publish(libzipArchive(releaseEntries("2.0.37")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    WindowsUpdater update = updater();
    runTask(update.install(), 60s);
    // Besides showing that this round staged something, a count of exactly one shows that the
    // round before left nothing.
    ASSERT_EQ(stagingFolders().size(), 1);
    // The cases end in different kinds of failure, so any refusal is accepted here; what counts is
    // the state afterwards.
    EXPECT_NE(refusal([&] { runTask(update.restart(), 60s); }), "");
    EXPECT_FALSE(update.staging());
    EXPECT_EQ(stagingFolders(), QStringList{});
  }
}

// At start, leftovers beside the installation go; a folder a coordinator may still use stays, and
// no link is followed.
TEST(StagingSweep, RemovesOnlyLeftoversAndFollowsNoLink) {
  QTemporaryDir folder;
  const QString installation = folder.filePath("Orvane Lumetra");
  QDir().mkpath(installation);
  const qint64 livePid = 4242;
  // Stands in for the lookup of processes, so the result does not depend on which process numbers
  // exist on the machine: 4242 runs, any other number does not.
  const auto running = [&](qint64 pid) { return pid == livePid; };
  const auto plan = [](qint64 pid) { return QByteArray::fromStdString(Json({{"parentPid", pid}}).dump()); };
  // What a link inside a leftover points at, outside of it.
  const QString outside = folder.filePath("outside");
  writeBytes(outside + "/kept.txt", "kept");
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    bool removed;
  };
  // A folder goes when it is old and nothing points to a coordinator still using it. The cases to
  // be kept each have one reason to stay: a live parent process, a fresh coordinator-ready file,
  // or a recent change of the folder.
  const std::vector<Case> cases = {
      {"interrupted staging", [](const QString& f) { writeBytes(f + "/app/data/app.so", "x"); }, true},
      {"failed hand-off",
       [&](const QString& f) {
         writeBytes(f + "/plan.json", plan(99999));
         // A failed ASSERT inside a lambda returns from the lambda only, so the test would go on
         // with the remaining cases.
         ASSERT_TRUE(age(f + "/plan.json", 3600s));
       },
       true},
      {"malformed plan",
       [](const QString& f) {
         writeBytes(f + "/plan.json", "{\"parentPid\": \"1\"");
         ASSERT_TRUE(age(f + "/plan.json", 3600s));
       },
       true},
      {"links inside",
       [&](const QString& f) {
         // One link leads to a folder and one to a file. Both must vanish with the leftover while
         // their targets outside stay untouched.
         QDir().mkpath(f + "/app");
         ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(f + "/app/folder-link").constData());
         ::symlink(QFile::encodeName(outside + "/kept.txt").constData(),
                   QFile::encodeName(f + "/app/file-link").constData());
       },
       true},
      {"plan of a running process", [&](const QString& f) { writeBytes(f + "/plan.json", plan(livePid)); }, false},
      {"coordinator ready just now",
       [&](const QString& f) {
         // The same old plan of an ended process as in the failed hand-off, which is removed; the
         // new coordinator-ready file alone makes the difference.
         writeBytes(f + "/plan.json", plan(99999));
         ASSERT_TRUE(age(f + "/plan.json", 3600s));
         writeBytes(f + "/coordinator-ready", "");
       },
       false},
      {"changed just now", [](const QString& f) { writeBytes(f + "/app/VERSION", "2.0.37"); }, false},
  };
  std::vector<QString> folders;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const QString f = folder.filePath(QStringLiteral(".orvane-update-%1").arg(i));
    cases[i].make(f);
    // The folder is aged last, because creating files in it renews its modification time. The one
    // case about a recent change keeps its fresh time.
    if (std::string(cases[i].name) != "changed just now") ASSERT_TRUE(age(f, 3600s));
    folders.push_back(f);
  }
  // Not a folder this program made: a link of that name to a folder elsewhere, a file of that name.
  ::symlink(QFile::encodeName(outside).constData(),
            QFile::encodeName(folder.filePath(".orvane-update-link")).constData());
  // Made old like the leftovers, so that it stays for being a file and not for being recent.
  writeBytes(folder.filePath(".orvane-update-file"), "a file");
  ASSERT_TRUE(age(folder.filePath(".orvane-update-file"), 3600s));

  // The returned entries are full paths and are compared with those built above as plain strings,
  // so both must be written in the same form.
  const QStringList removed = removeUnusedStaging(installation, std::chrono::system_clock::now(), running);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(removed.contains(folders[i]), cases[i].removed);
    EXPECT_EQ(QFileInfo::exists(folders[i]), !cases[i].removed);
  }
  // Four of the seven cases are to be removed; the exact number also rules out that the link or
  // the plain file was reported.
  EXPECT_EQ(removed.size(), 4);
  // Asks about the link itself, since exists() would follow it and answer for the target.
  EXPECT_TRUE(QFileInfo(folder.filePath(".orvane-update-link")).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(folder.filePath(".orvane-update-file")));
  EXPECT_EQ(fileBytes(outside + "/kept.txt"), "kept");
  EXPECT_TRUE(QFileInfo::exists(installation));
}

// The real process start: a stand-in PowerShell that notes how it was started and reports.
TEST_F(InstallTest, StartsTheCoordinatorAsAProcessWithoutWaitingForIt) {
  QTemporaryDir windows;
  // Leads the search for PowerShell into the temporary folder, where the script below lies at the
  // expected relative path.
  ScopedEnvironment systemRoot("SystemRoot", windows.path().toLocal8Bit());
  const QString powershell = windows.filePath("System32/WindowsPowerShell/v1.0/powershell.exe");
  // The script notes its working directory and arguments before it reports ready, so started.txt
  // is complete once restart() returns. Its files have relative names and so land in the staging
  // folder, if that is the working directory.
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
  // The script writes finished only after it sees release or its own wait runs out, so this check
  // has to come before release is written.
  EXPECT_FALSE(QFileInfo::exists(staging + "/finished")) << "the restart waited for the coordinator to end";
  writeBytes(staging + "/release", "");
  // The first line comes from pwd -P, which resolves links, so it is compared with the canonical
  // path; the script argument keeps the path as the updater built it.
  EXPECT_EQ(QString::fromUtf8(fileBytes(staging + "/started.txt")).split('\n', Qt::SkipEmptyParts),
            (QStringList{QFileInfo(staging).canonicalFilePath(), "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                         "Bypass", "-File", staging + "/coordinator.ps1"}));

  // Without a PowerShell there the start itself fails.
  options.processes = systemProcesses();
  // SystemRoot still names the temporary folder, so the next start looks for the file just
  // removed.
  QFile::remove(powershell);
  WindowsUpdater again = updater();
  runTask(again.install(), 60s);
  EXPECT_EQ(refusal([&] { runTask(again.restart(), 60s); }), "other");
}

// The staging folder is held open from before the first write to the final flush, so the flush
// reports on everything written in between; a folder that cannot be opened fails before any write.
TEST(StagedWrites, HoldTheFolderFromTheFirstWriteToTheFlush) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("staging");
  ASSERT_TRUE(QDir().mkpath(folder));
  StagedWrites writes(folder);
  QFile file(folder + "/a.dll");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("bytes");
  // Reported while the file is still open, before close().
  writes.written(file);
  file.close();
  // Gone by its name meanwhile, the folder opened at the start is still the one flushed.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  EXPECT_NO_THROW(writes.finish());
  EXPECT_THROW(StagedWrites{dir.filePath("missing")}, std::runtime_error);
}

TEST(UpdateReadyMarker, WritesTheRunningVersionIntoTheNamedFileOnly) {
  QTemporaryDir folder;
  const QString marker = folder.filePath("marker");
  // Longer than the version written later, so a write that did not truncate the file would leave a
  // visible tail.
  writeBytes(marker, "an older and longer content");
  {
    // The block ends this setting before the next one begins; without the variable nothing may be
    // written.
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
  // Opening a FIFO for writing normally blocks until someone reads it, so a mistake here would
  // show as a hanging test rather than a failed expectation.
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  ScopedEnvironment named("ORVANE_UPDATE_READY", fifo.toLocal8Bit());
  writeUpdateReadyMarker();
  // Also shows that no additional file was left beside the marker.
  EXPECT_EQ(listing(folder.path()), (QStringList{"fifo", "marker"}));
}

}  // namespace
}  // namespace orvane::test
