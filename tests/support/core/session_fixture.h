#pragma once
// The platform a session runs on in tests: an in-process server, an in-memory vault, preferences
// in a temporary file, and recorded browser, clipboard, file picker and app links. SessionFixture
// runs a session on it without any screen.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "main_platform.h"
#include "memory_vault.h"
#include "recording_desktop.h"
#include "recording_processes.h"
#include "session.h"
#include "test_server.h"

// Waits on a condition while the event loop runs; fails the test when it does not come. The
// bound only ends a test that fails: it is wide, as a busy machine runs a test several times slower.
#define WAIT_FOR(condition) \
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 20000)) << "waited for: " #condition

namespace orvane::test {

// A vault whose reads, or writes, wait until released, as the system keyring does while it shows
// its own prompt: the restore, or the sign-in, is still running while it waits.
class HeldVault : public MemoryVault {
 public:
  enum class Hold { reads, writes };
  explicit HeldVault(Hold hold = Hold::reads) : hold_(hold) {}
  // A held read is a prompt on screen: the vault is locked, and a peek cannot tell.
  QCoro::Task<VaultPeek> peek(QString key) override;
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

class PlatformDoubles {
 public:
  PlatformDoubles();
  virtual ~PlatformDoubles() = default;

  Platform platform();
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
  std::function<void(const QString&)>& linkReceiver = links->receiver;
  // The release source of the periodic check; unset, there is no offer (the build's own source
  // would ask its download server).
  std::function<QCoro::Task<std::optional<Json>>()> releaseOffer;
  // How an accepted offer is installed; unset, the platform's own, but a test fails instead of
  // ending when it would exit.
  std::optional<UpdateOptions> updates;
  Timings timings;
  // What the restore waits for before it reads the vault; unset, nothing.
  std::function<QCoro::Task<>()> firstFrame;
  // The client options; unset, the server's with a 5 s limit.
  std::optional<ApiOptions> apiOptions;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

// The questions a session asks, answered by the test: each waits until answer() is called, or is
// answered at once with `autoAnswer` when that is set.
class Questions {
 public:
  Ask asker();
  // Answers the open question; false when none is open.
  bool answer(bool yes);
  bool open() const { return !pending_.empty(); }
  // Answers every open question with no.
  void declineAll();
  std::vector<Question> asked;
  std::optional<bool> autoAnswer;

 private:
  QCoro::Task<bool> wait(std::shared_ptr<std::optional<bool>> answer);
  std::vector<std::shared_ptr<std::optional<bool>>> pending_;
};

class SessionFixture : public ::testing::Test, public PlatformDoubles {
 protected:
  SessionFixture() = default;
  ~SessionFixture() override;

  // Makes the session and starts it, as the workspace does: the restore starts at once.
  Session& start();
  // Ends the session as closing the window does.
  void close();
  Session& session() { return *session_; }
  bool started() const { return session_ != nullptr; }

  // Login-As and update offers, asked of the test.
  Questions loginAsQuestions;
  Questions installQuestions;
  // Emissions of the signals the screens follow.
  int passwordTakenCount = 0;
  int signedOutCount = 0;
  int identityEndingCount = 0;
  std::vector<Session::Field> focusRequests;
  std::vector<QString> restoredCodes;

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace orvane::test
