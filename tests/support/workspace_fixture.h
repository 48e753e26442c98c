#pragma once
// A workspace on the offscreen platform, talking to an in-process server, with an in-memory
// vault, preferences in a temporary file, and recorded browser, clipboard and app links.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "main.h"
#include "main_navigator.h"
#include "main_page_services.h"
#include "main_signed_in_frame.h"
#include "main_workspace.h"
#include "memory_vault.h"
#include "recording_desktop.h"
#include "recording_processes.h"
#include "test_server.h"

// Waits on a condition while the event loop runs; fails the test when it does not come.
#define WAIT_FOR(condition) \
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 5000)) << "waited for: " #condition

namespace orvane::test {

// A vault whose reads, or writes, wait until released, as the system keyring does while it shows
// its own prompt: the restore, or the sign-in, is still running while it waits.
class HeldVault : public MemoryVault {
 public:
  enum class Hold { reads, writes };
  explicit HeldVault(Hold hold = Hold::reads) : hold_(hold) {}
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  void release();
  // An operation is held.
  bool holding() const { return held_ > 0; }

 private:
  QCoro::Task<> waitForRelease();

  Hold hold_;
  bool released_ = false;
  int held_ = 0;
};

class WorkspaceFixture : public ::testing::Test {
 protected:
  WorkspaceFixture();
  ~WorkspaceFixture() override;

  // Makes the window and its workspace; the restore starts at once.
  Workspace& start(int width = 1280, int height = 720);
  // Ends the workspace as closing the window does.
  void close();

  Platform platform();
  Workspace& ws() { return app_->workspace(); }
  OrvaneApp& app() { return *app_; }
  SignedInFrame* frame() const;
  template <typename T = QWidget>
  T* find(const char* name) const {
    return app_ ? app_->findChild<T*>(name) : nullptr;
  }
  // Visible to the user: the widget and all its ancestors are shown.
  bool shown(const QWidget* widget) const;
  void click(const char* buttonName);
  void type(QLineEdit* field, const QString& text);
  static Json grant(const Json& user, const char* token = "token-1", Json expiresIn = 3600);
  static Json user(const char* id, const char* organisation = "northwind", const char* role = "user",
                   const char* type = "client");

  TestServer server;
  std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
  QTemporaryDir dir;
  std::shared_ptr<QSettings> preferences;
  // The desktop, file picker and app links every platform() shares; the names below are theirs.
  std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
  std::shared_ptr<AnsweringFilePicker> files = std::make_shared<AnsweringFilePicker>();
  std::shared_ptr<RecordingLinks> links = std::make_shared<RecordingLinks>();
  std::vector<QUrl>& opened = desktop->opened;
  bool& browserOpens = desktop->browserOpens;
  std::vector<QString>& copied = desktop->copied;
  bool& clipboardWorks = desktop->clipboardWorks;
  // What the file picker answers: the path of a file (write one in dir), none for a cancel.
  std::optional<QString>& pickedFile = files->answer;
  std::vector<AnsweringFilePicker::Request>& picks = files->requests;
  // The services handed to pages, as the signed-in frame makes them from this platform.
  PageServices services();
  std::function<void(const QString&)>& linkReceiver = links->receiver;
  // The release source of the periodic check; unset, there is no offer (the build's own source
  // would ask its download server).
  std::function<QCoro::Task<std::optional<Json>>()> releaseOffer;
  // How an accepted offer is installed; unset, the platform's own limits, but nothing is started
  // and a test fails instead of ending when it would exit.
  std::optional<UpdateOptions> updates;
  Timings timings;
  // What the restore waits for before it reads the vault; unset, nothing.
  std::function<QCoro::Task<>()> firstFrame;
  // The workspace's client options; unset, the server's with a 5 s limit.
  std::optional<ApiOptions> apiOptions;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

 private:
  std::unique_ptr<OrvaneApp> app_;
};

}  // namespace orvane::test
