// The update as the user meets it: the accepted offer, the dialog that stands over the window
// while the release is staged and handed over, and what a failure leaves (the window usable, the
// sentence in the message line).
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "run_task.h"
#include "widget_queries.h"
#include "windows_update_dialog.h"
#include "windows_update_fixture.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

const char* const archivePath = "/downloads/windows/2.1.0/Orvane-Lumetra-2.1.0-windows-x64.zip";

QCoro::Task<std::optional<Json>> answer(const std::optional<Json>* offer) { co_return *offer; }

class UpdateFlowTest : public WorkspaceFixture {
 protected:
  ReleaseKey key;
  std::optional<Json> offer;
  int lookups = 0;
  int exits = 0;
  bool helperStarts = true;
  bool helperReports = true;
  std::vector<QString> started;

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
      if (helperReports) QTimer::singleShot(300ms, [directory] { writeBytes(directory + "/coordinator-ready", ""); });
      return helperStarts;
    };
    processes->onExit = [this] { ++exits; };
    options.processes = processes;
    updates = options;
    releaseOffer = [this] {
      ++lookups;
      return answer(&offer);
    };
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
    start();
    WAIT_FOR(!session().restoring());
    // The check at start may have come while the restore still ran.
    if (!openDialog()) session().check();
    WAIT_FOR(openDialog() != nullptr);
    auto* install = openDialog()->findChild<QPushButton*>("confirmAccept");
    ASSERT_EQ(install->text(), "Install and restart");
    QTest::mouseClick(install, Qt::LeftButton);
  }

  static UpdateDialog* updateDialog() { return qobject_cast<UpdateDialog*>(openDialog("updateDialog")); }
};

TEST_F(UpdateFlowTest, StagesAndHandsOverBehindADialogThatCannotBeDismissed) {
  publish(libzipArchive(releaseEntries("2.1.0")));
  auto gate = server.gate();
  const std::string archive = libzipArchive(releaseEntries("2.1.0")).toStdString();
  server.on("GET", archivePath, [gate, archive](const Request&) {
    gate->wait();
    return Reply::raw(200, archive, "application/zip");
  });
  helperReports = false;
  accept();
  WAIT_FOR(updateDialog() != nullptr);
  UpdateDialog* dialog = updateDialog();
  EXPECT_EQ(dialog->windowTitle(), "Updating Orvane Lumetra");
  EXPECT_EQ(dialog->status(), "Verifying signed release and installing in your account…");
  auto* progress = dialog->findChild<QProgressBar*>("updateProgress");
  EXPECT_EQ(progress->minimum(), 0);
  EXPECT_EQ(progress->maximum(), 0);
  EXPECT_EQ(progress->width(), UpdateDialog::contentWidth);
  EXPECT_TRUE(dialog->isModal());

  // Neither the keys nor closing the window end it.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Back}) QTest::keyClick(dialog, key);
  dialog->close();
  QTest::qWait(50);
  ASSERT_EQ(updateDialog(), dialog);

  gate->open();
  WAIT_FOR(!started.empty());
  EXPECT_EQ(dialog->status(), "Installed. Restarting Orvane Lumetra…");
  EXPECT_EQ(exits, 0);
  writeBytes(started.front() + "/coordinator-ready", "");
  WAIT_FOR(exits == 1);
  // The process would end here, with the dialog still up.
  EXPECT_EQ(updateDialog(), dialog);
  EXPECT_TRUE(QFileInfo::exists(started.front() + "/app/VERSION"));
}

TEST_F(UpdateFlowTest, AFailureClosesTheDialogShowsItsSentenceAndOffersTheReleaseAgain) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString message;
  };
  const std::vector<Case> cases = {
      {"archive of another version", [&] { publish(libzipArchive(releaseEntries("2.1.1"))); },
       "Windows archive version mismatch."},
      {"restart helper silent",
       [&] {
         publish(libzipArchive(releaseEntries("2.1.0")));
         helperReports = false;
       },
       "Could not start Windows restart helper. Your app is still open."},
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
    EXPECT_EQ(updateDialog(), nullptr);
    EXPECT_EQ(texts(&app(), "signInMessage"), std::vector<QString>{c.message});
    EXPECT_EQ(exits, 0);
    // The window is usable.
    EXPECT_TRUE(find<QLineEdit>("organisationField")->isEnabled());
    close();
  }
}

}  // namespace
}  // namespace orvane::test
