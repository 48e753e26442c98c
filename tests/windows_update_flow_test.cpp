// The update as the user meets it: the offer, which waits for a pause in the typing and cannot be
// answered by keys meant for something else, the dialog that stands over the window while the
// release is staged and handed over, and what a failure leaves (the window usable, the sentence
// in the message line).
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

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

const Json someOffer = {{"version", "2.1.0"},
                        {"signedWindows", {{"payload", "cGF5bG9hZA=="}, {"signature", "c2lnbmF0dXJl"}}}};

UpdateOfferDialog* offerDialog() { return qobject_cast<UpdateOfferDialog*>(openDialog("updateOfferDialog")); }

// The offer as it comes up over the sign-in card, while the user types the organisation code.
class UpdateOfferTest : public WorkspaceFixture {
 protected:
  std::optional<Json> offer = someOffer;

  UpdateOfferTest() {
    releaseOffer = [this] { return answer(&offer); };
  }

  // Signed out, with "blue" typed into the organisation field, which keeps the keyboard.
  void startTyping(std::chrono::milliseconds idle, std::chrono::milliseconds arming) {
    UpdateOptions options;
    options.offerIdle = idle;
    options.offerArming = arming;
    updates = options;
    start();
    WAIT_FOR(!session().restoring());
    type(ws().organisationController(), "blue");
  }
  // The check at start may have come while the restore still ran.
  void offerArrives() {
    session().check();
    WAIT_FOR(session().updates().asking());
  }
  // What the title bar's close button and Alt+F4 do to the window.
  void closeWindow() { app().windowHandle()->close(); }
  bool answeredLater() { return !session().updates().asking() && !session().updates().updating(); }
};

TEST_F(UpdateOfferTest, AnOfferArrivingWhileTheUserTypesWaitsAndTheKeysStayInTheField) {
  startTyping(std::chrono::minutes(10), 0ms);
  QLineEdit* field = ws().organisationController();
  offerArrives();
  QTest::keyClicks(field, "peak");
  QTest::keyClick(field, Qt::Key_Down);
  QTest::qWait(0);
  EXPECT_EQ(offerDialog(), nullptr);
  EXPECT_EQ(openDialog(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->text(), "bluepeak");
  EXPECT_TRUE(session().updates().asking());

  // Closing the window with the offer still waiting answers it with "Later".
  closeWindow();
  WAIT_FOR(!app().isVisible());
  WAIT_FOR(answeredLater());
  EXPECT_EQ(offerDialog(), nullptr);
}

TEST_F(UpdateOfferTest, TheOfferComesUpInAPauseWithLaterAsDefaultAndNoKeyOrClickAnswersItAtFirst) {
  startTyping(1ms, std::chrono::minutes(10));
  offerArrives();
  WAIT_FOR(offerDialog() != nullptr);
  UpdateOfferDialog* dialog = offerDialog();
  EXPECT_EQ(dialog->windowTitle(), "Orvane Lumetra 2.1.0");
  EXPECT_EQ(dialog->findChild<QLabel*>("offerTitle")->text(), "Orvane Lumetra 2.1.0");
  EXPECT_EQ(dialog->findChild<QLabel*>("offerText")->text(),
            "Download, verify the release signature and restart? Updates install in your user account without an "
            "administrator password.");
  auto* later = dialog->findChild<QPushButton*>("offerLater");
  auto* install = dialog->findChild<QPushButton*>("offerInstall");
  EXPECT_EQ(later->text(), "Later");
  EXPECT_EQ(later->property("kind").toString(), "outlined");
  EXPECT_TRUE(later->isDefault());
  EXPECT_EQ(install->text(), "Install and restart");
  EXPECT_EQ(install->property("kind").toString(), "filled");
  WAIT_FOR(QApplication::focusWidget() == later);

  // Keys that were meant for the field, and clicks, in its first moments.
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape})
    QTest::keyClick(QApplication::focusWidget(), key);
  QTest::mouseClick(install, Qt::LeftButton);
  QTest::mouseClick(later, Qt::LeftButton);
  QTest::qWait(0);
  EXPECT_EQ(offerDialog(), dialog);
  EXPECT_FALSE(dialog->answered());
  EXPECT_TRUE(session().updates().asking());
  EXPECT_FALSE(session().updates().updating());

  // Nothing blocks the window (a blocked window ignores the close request); closing it is "Later".
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  closeWindow();
  WAIT_FOR(!app().isVisible());
  WAIT_FOR(answeredLater());
  WAIT_FOR(offerDialog() == nullptr);
}

TEST_F(UpdateOfferTest, OnceArmedEnterAndEscapeStillMeanLater) {
  struct Case {
    const char* name;
    std::vector<Qt::Key> keys;
  };
  const std::vector<Case> cases = {
      {"Escape", {Qt::Key_Escape}},
      {"Enter", {Qt::Key_Return}},
      // Enter on a focused "Install and restart" is still the default "Later".
      {"Tab then Enter", {Qt::Key_Tab, Qt::Key_Return}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startTyping(0ms, 0ms);
    offerArrives();
    WAIT_FOR(offerDialog() != nullptr);
    UpdateOfferDialog* dialog = offerDialog();
    WAIT_FOR(QApplication::focusWidget() == dialog->findChild<QPushButton*>("offerLater"));
    for (Qt::Key key : c.keys) QTest::keyClick(QApplication::focusWidget(), key);
    WAIT_FOR(answeredLater());
    EXPECT_EQ(offerDialog(), nullptr);
    EXPECT_EQ(session().updates().offeredVersion(), "2.1.0");
    close();
  }
}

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
    options.offerIdle = 0ms;
    options.offerArming = 0ms;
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
    if (!session().updates().asking()) session().check();
    WAIT_FOR(offerDialog() != nullptr);
    auto* install = offerDialog()->findChild<QPushButton*>("offerInstall");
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
