// The release side of the periodic check without a screen: a newer release is offered once per
// run; a yes stages it and hands it over, and a failure says why and offers it again.
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "run_task.h"
#include "session_fixture.h"
#include "windows_update_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

const char* const archivePath = "/downloads/windows/2.1.0/Orvane-Lumetra-2.1.0-windows-x64.zip";

QCoro::Task<std::optional<Json>> answer(const std::optional<Json>* offer) { co_return *offer; }

class UpdateCheckTest : public SessionFixture {
 protected:
  std::optional<Json> offer;
  int lookups = 0;

  UpdateCheckTest() {
    releaseOffer = [this] {
      ++lookups;
      return answer(&offer);
    };
  }
  void startSignedOut() {
    start();
    WAIT_FOR(!session().restoring());
  }
};

TEST_F(UpdateCheckTest, NewerReleaseIsOfferedOncePerRun) {
  startSignedOut();
  const Json signedWindows = {{"payload", "cGF5bG9hZA=="}, {"signature", "c2lnbmF0dXJl"}};
  auto offerOf = [&](const char* version, bool withDocument = true) {
    Json o = {{"version", version}};
    if (withDocument) o["signedWindows"] = signedWindows;
    return o;
  };
  // The accepted release's update stays on its way (a failed one would be offered again).
  auto gate = server.gate();
  server.on("GET", "/downloads/windows/latest.json", [gate](const Request&) {
    gate->wait();
    return Reply(404);
  });
  struct Step {
    const char* name;
    Json offer;
    std::optional<bool> answer;  // none when no question may come
  };
  const std::vector<Step> steps = {
      {"running version", offerOf("2.0.36"), std::nullopt},
      {"older", offerOf("2.0.9"), std::nullopt},
      {"newer without its document", offerOf("2.1.0", false), std::nullopt},
      {"newer", offerOf("2.1.0"), false},
      {"declined before", offerOf("2.1.0"), std::nullopt},
      {"newer still", offerOf("2.1.1"), true},
      {"accepted before", offerOf("2.1.1"), std::nullopt},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    offer = s.offer;
    installQuestions.asked.clear();
    if (!s.answer) {
      runTask(session().check(), 5s);
      EXPECT_TRUE(installQuestions.asked.empty());
      continue;
    }
    auto check = session().check();
    // Asked with nobody signed in.
    WAIT_FOR(installQuestions.open());
    ASSERT_EQ(installQuestions.asked.size(), 1u);
    const Question& question = installQuestions.asked[0];
    const std::string version = s.offer["version"].get<std::string>();
    EXPECT_EQ(question.title.toStdString(), "Orvane Lumetra " + version);
    EXPECT_EQ(question.text,
              "Download, verify the release signature and restart? Updates install in your user account without an "
              "administrator password.");
    EXPECT_EQ(question.cancelLabel, "Later");
    EXPECT_EQ(question.confirmLabel, "Install and restart");
    EXPECT_EQ(session().updates().offeredVersion().toStdString(), version);
    // Another check while the question is open does not ask again.
    const int before = lookups;
    runTask(session().check(), 5s);
    EXPECT_EQ(lookups, before);
    // The check is over while the question waits, so the session probes go on under an offer
    // left open.
    EXPECT_TRUE(check.isReady());
    installQuestions.answer(*s.answer);
    WAIT_FOR(!session().updates().asking());
    EXPECT_EQ(session().updates().updating(), *s.answer);
  }
}

class UpdateFlowTest : public UpdateCheckTest {
 protected:
  ReleaseKey key;
  int exits = 0;
  bool helperStarts = true;
  bool helperReports = true;
  std::vector<QString> started;
  // Every status the update went through, in order.
  std::vector<QString> statuses;

  UpdateFlowTest() {
    const QString installation = dir.filePath("install");
    writeBytes(installation + "/windows-update.ps1", "running script");
    UpdateOptions options;
    options.releasePublicKey = key.publicKey();
    options.installation = installation;
    options.readinessTries = 30;
    options.readinessInterval = 10ms;
    auto processes = std::make_shared<RecordingProcesses>();
    processes->onStart = [this](const RecordingProcesses::Start& start) {
      const QString directory = start.workingDirectory;
      started.push_back(directory);
      // A helper that did not start never reports; a late report would bring back the folder the
      // failed attempt removed.
      if (helperStarts && helperReports)
        QTimer::singleShot(300ms, [directory] { writeBytes(directory + "/coordinator-ready", ""); });
      return helperStarts;
    };
    processes->onExit = [this] { ++exits; };
    options.processes = processes;
    updates = options;
  }

  void publish(const QByteArray& archive) {
    const Json payload = releasePayload(server.baseUrl(), "2.1.0", secondsOf(std::chrono::system_clock::now()) + 3600,
                                        sha256Hex(archive).toStdString());
    const Json document = signedOffer(key, payload);
    server.on("GET", "/downloads/windows/latest.json", Reply{200, document});
    server.on("GET", archivePath, Reply::raw(200, archive.toStdString(), "application/zip"));
    offer = Json{{"version", "2.1.0"}, {"signedWindows", document}};
  }

  // Starts signed out; the first check offers the release and the user accepts it.
  void accept() {
    installQuestions.autoAnswer = true;
    startSignedOut();
    QObject::connect(&session().updates(), &UpdateCheck::changed, [this] {
      const QString status = session().updates().status();
      if (!status.isEmpty() && (statuses.empty() || statuses.back() != status)) statuses.push_back(status);
    });
    // The check at start may have come while the restore still ran.
    if (!session().updates().updating()) session().check();
    WAIT_FOR(session().updates().updating());
    installQuestions.autoAnswer.reset();
  }
};

TEST_F(UpdateFlowTest, StagesAndHandsOver) {
  publish(libzipArchive(releaseEntries("2.1.0")));
  auto gate = server.gate();
  const std::string archive = libzipArchive(releaseEntries("2.1.0")).toStdString();
  server.on("GET", archivePath, [gate, archive](const Request&) {
    gate->wait();
    return Reply::raw(200, archive, "application/zip");
  });
  helperReports = false;
  accept();
  EXPECT_EQ(session().updates().status(), "Verifying signed release and installing in your account…");
  // No check runs meanwhile.
  const int before = lookups;
  runTask(session().check(), 5s);
  EXPECT_EQ(lookups, before);

  gate->open();
  WAIT_FOR(!started.empty());
  EXPECT_EQ(session().updates().status(), "Installed. Restarting Orvane Lumetra…");
  EXPECT_EQ(exits, 0);
  writeBytes(started.front() + "/coordinator-ready", "");
  WAIT_FOR(exits == 1);
  // The process would end here, still updating.
  EXPECT_TRUE(session().updates().updating());
  EXPECT_EQ(statuses, (std::vector<QString>{"Verifying signed release and installing in your account…",
                                            "Installed. Restarting Orvane Lumetra…"}));
  EXPECT_TRUE(QFileInfo::exists(started.front() + "/app/VERSION"));
}

// At start, staging left from before goes; one a coordinator may still be using stays.
TEST_F(UpdateFlowTest, StartRemovesTheStagingLeftFromBefore) {
  const QString left = dir.filePath(".orvane-update-left");
  const QString fresh = dir.filePath(".orvane-update-fresh");
  writeBytes(left + "/app/VERSION", "2.0.35");
  ASSERT_TRUE(age(left, 3600s));
  writeBytes(fresh + "/plan.json", "{}");
  startSignedOut();
  WAIT_FOR(!QFileInfo::exists(left));
  EXPECT_TRUE(QFileInfo::exists(fresh + "/plan.json"));
}

TEST_F(UpdateFlowTest, AFailureSaysWhyAndOffersTheReleaseAgain) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString message;
  };
  const std::vector<Case> cases = {
      {"archive of another version", [&] { publish(libzipArchive(releaseEntries("2.1.1"))); },
       onThisPlatform("Windows archive version mismatch.", "Update archive version mismatch.")},
      {"restart helper silent",
       [&] {
         publish(libzipArchive(releaseEntries("2.1.0")));
         helperReports = false;
       },
       onThisPlatform("Could not start Windows restart helper. Your app is still open.",
                      "Could not start the restart helper. Your app is still open.")},
      {"PowerShell missing",
       [&] {
         publish(libzipArchive(releaseEntries("2.1.0")));
         helperStarts = false;
       },
       "Update or restart could not be completed. Your app is still open; please retry."},
      {"archive not a ZIP", [&] { publish("not a zip"); },
       "Update or restart could not be completed. Your app is still open; please retry."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    helperReports = true;
    helperStarts = true;
    c.arrange();
    accept();
    WAIT_FOR(session().noticeText() == c.message);
    EXPECT_FALSE(session().updates().updating());
    EXPECT_EQ(session().updates().offeredVersion(), "");
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(session().busy());
    // Nothing is left beside the installation, also after a failure once staged.
    EXPECT_EQ(QDir(dir.path()).entryList({".orvane-update-*"}, QDir::Dirs | QDir::Hidden), QStringList{});
    // The next check asks again about the release already accepted.
    installQuestions.asked.clear();
    auto check = session().check();
    WAIT_FOR(installQuestions.open());
    EXPECT_EQ(installQuestions.asked.size(), 1u);
    installQuestions.answer(false);
    WAIT_FOR(!session().updates().asking());
    close();
  }
}

}  // namespace
}  // namespace orvane::test
