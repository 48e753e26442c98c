#pragma once
// The one root screen: owns the session state of the running application and shows, by that
// state, the restore spinner, the signed-out screens or the signed-in frame.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "api.h"
#include "api_json.h"
#include "main_platform.h"
#include "organisation_store.h"
#include "session_store.h"

class QLabel;
class QLineEdit;
class QStackedLayout;
class QTimer;

namespace orvane {

class SignInCard;
class BrowserWaitScreen;
class SignedInFrame;
class Navigator;

class Workspace : public QWidget {
  Q_OBJECT
 public:
  // Becomes the root screen of the navigator, which owns it.
  Workspace(Platform platform, Navigator& navigator);
  ~Workspace() override;

  // Session operations; each reports its outcome in the message line.
  QCoro::Task<> restoreOrganisation();
  QCoro::Task<> continueOrganisation();
  QCoro::Task<> localLogin();
  QCoro::Task<> startSso();
  void cancelSignIn();
  // Throws when the grant's token is not a string.
  QCoro::Task<> acceptSession(Json grant);
  QCoro::Task<> restoreSession();
  QCoro::Task<> check();
  QCoro::Task<> logout();
  QCoro::Task<> loginAs(QString organisation, QString userId);
  QCoro::Task<> returnToOriginal();
  // Downloads, installs and restarts into an offered release.
  QCoro::Task<> update();

  // Shows a text in the message line (when still shown).
  void notice(const QString& text);
  // Runs on the application's return to the foreground.
  void resumed();
  // Opens a sign-in or download URL in the system browser when it is trusted.
  bool openBrowser(const QString& url);

  // Read by screens and tests.
  Api& api() { return *api_; }
  const SharedJson& currentUser() const { return currentUser_; }
  const QString& noticeText() const { return noticeText_; }
  const QString& signInLink() const { return signInLink_; }
  bool restoring() const { return restoring_; }
  bool busy() const { return busy_; }
  bool passwordStep() const { return passwordStep_; }
  bool impersonating() const { return originalToken_.has_value(); }
  int viewGeneration() const { return viewGeneration_; }
  QLineEdit* organisationController() const { return organisationController_; }
  QLineEdit* emailController() const { return emailController_; }
  QLineEdit* passwordController() const { return passwordController_; }
  Navigator& navigator() { return *navigator_; }
  Platform& platform() { return platform_; }

  // Brings the widgets in line with the state, keeping fields, focus and scroll alive.
  void render();

 private:
  void initState();
  void dispose();
  void organisationEdited();
  // Gives the sign-in card's field the focus, when the card is what is shown.
  void focusCardField(QLineEdit* field);
  // A started single-shot timer that runs show once the vault has kept the screen waiting too long.
  QTimer* keyringWait(std::function<void()> show);
  // The screen, built and added on its first use.
  template <typename Screen>
  Screen* built(Screen*& screen);
  // Frees the signed-out screens once signed in; the fields they showed stay with the workspace.
  void dropSignedOutScreens();
  QCoro::Task<> probeSession();
  QCoro::Task<> offerRelease();
  QCoro::Task<> poll(int attempt, QString proof, Json id, std::chrono::system_clock::time_point deadline);

  Platform platform_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<SessionStore> store_;
  OrganisationStore organisationStore_;
  QLineEdit* organisationController_ = nullptr;
  QLineEdit* emailController_ = nullptr;
  QLineEdit* passwordController_ = nullptr;
  SharedJson currentUser_;
  std::optional<QString> originalToken_;
  int viewGeneration_ = 0;
  QTimer* checkTimer_ = nullptr;
  QTimer* pollTimer_ = nullptr;
  std::function<void()> pollNow_;
  QString noticeText_;
  QString signInLink_;
  QString offeredVersion_;
  bool restoring_ = true;
  bool busy_ = false;
  bool passwordStep_ = false;
  bool checking_ = false;
  bool polling_ = false;
  bool updating_ = false;
  int signInAttempt_ = 0;
  // The identity and view generation last rendered: the pages above the root belong to them.
  SharedJson shownUser_;
  int shownGeneration_ = 0;
  bool disposed_ = false;
  bool seenInactive_ = false;

  Navigator* navigator_ = nullptr;
  QStackedLayout* screens_ = nullptr;
  QWidget* restoringScreen_ = nullptr;
  QLabel* restoringNote_ = nullptr;
  SignInCard* signInCard_ = nullptr;
  BrowserWaitScreen* waitScreen_ = nullptr;
  SignedInFrame* frame_ = nullptr;
};

}  // namespace orvane
