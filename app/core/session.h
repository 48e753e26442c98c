#pragma once
// The session of the running application: the restore at start, the ways of signing in, the
// periodic check, sign-out and Login-As, and the state the screens show. Screens call it with
// what the user typed and redraw on changed(); every outcome is one sentence in noticeText().
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "api.h"
#include "api_json.h"
#include "main_platform.h"
#include "organisation_store.h"
#include "session_store.h"
#include "update_check.h"

class QTimer;

namespace orvane {

class Session : public QObject {
  Q_OBJECT
 public:
  // The sign-in fields an operation may hand the keyboard back to.
  enum class Field { organisation, email, password };

  explicit Session(Platform platform, QObject* parent = nullptr);
  ~Session() override;

  // Starts the restore and the organisation prefill, listens for app links and returns to the
  // foreground, and starts the periodic check with a first run on the next turn of the loop.
  void start();

  // The operations take what the user typed as it stands; the password only for the call.
  QCoro::Task<> restoreOrganisation();
  // "Continue"; in the password step it signs in with the email and password instead.
  QCoro::Task<> continueOrganisation(QString code, QString email = {}, QString password = {});
  QCoro::Task<> localLogin(QString organisation, QString email, QString password);
  QCoro::Task<> startSso(QString code);
  void cancelSignIn();
  // Throws when the grant's token is not a string or its user not an object.
  QCoro::Task<> acceptSession(Json grant);
  QCoro::Task<> restoreSession();
  // "Try again" after the keyring's unlock was dismissed at the restore: asks the vault once more
  // and, once it opens, restores the kept session.
  QCoro::Task<> retryRestore();
  QCoro::Task<> check();
  QCoro::Task<> logout();
  // Throws when it refuses or the request fails; a declined question ends it normally.
  // The question names the user by displayName, when there is one.
  QCoro::Task<> loginAs(QString organisation, QString userId, QString displayName = {});
  QCoro::Task<> returnToOriginal();
  // The organisation code was edited: back to the organisation step.
  void organisationEdited();
  // The waiting screen's "Open again" and "Copy link".
  void openSignInLinkAgain();
  void copySignInLink();

  // Shows a text in the message line (while the session lives).
  void notice(const QString& text);
  // Runs on the application's return to the foreground.
  void resumed();
  // Opens a sign-in or download URL in the system browser when it is trusted.
  bool openBrowser(const QString& url);

  Api& api() { return *api_; }
  Platform& platform() { return platform_; }
  UpdateCheck& updates() { return *updates_; }
  const SharedJson& currentUser() const { return currentUser_; }
  const QString& noticeText() const { return noticeText_; }
  const QString& signInLink() const { return signInLink_; }
  // While a browser sign-in waits: the organisation it is for and when it expires.
  const QString& signInOrganisation() const { return signInOrganisation_; }
  std::chrono::system_clock::time_point signInDeadline() const { return signInDeadline_; }
  // The last try to open the sign-in link in the browser failed.
  bool browserFailed() const { return browserFailed_; }
  bool restoring() const { return restoring_; }
  // The restore has waited on the vault for longer than it should (it may show its own prompt).
  bool waitingForKeyring() const { return waitingForKeyring_; }
  // The restore found the keyring locked and its unlock dismissed; the kept session waits for
  // retryRestore.
  bool keyringLocked() const { return keyringLocked_; }
  bool busy() const { return busy_; }
  bool passwordStep() const { return passwordStep_; }
  bool impersonating() const { return originalToken_.has_value(); }
  int viewGeneration() const { return viewGeneration_; }

  // Asks before Login-As; unset, the answer is no.
  Ask confirmLoginAs;

 signals:
  // Anything the screens show changed.
  void changed();
  // An operation ended where typing goes on in this field (when the sign-in card is shown).
  void focusRequested(Session::Field field);
  // The password left the session's hands: its field is to be emptied.
  void passwordTaken();
  // Signed out on this device: the email and password fields are to be emptied.
  void signedOut();
  // The identity shown is about to end: what was opened for it must close before anything acts
  // with the identity that follows.
  void identityEnding();
  // The remembered organisation code, for a field that is still empty.
  void organisationRestored(const QString& code);

 private:
  void dispose();
  // A started single-shot timer that runs show once the vault has kept the user waiting too long.
  QTimer* keyringWait(std::function<void()> show);
  // The one the restore starts: the restoring screen then says it waits for the keyring.
  QTimer* restoreKeyringWait();
  // The restore itself, with what the vault told without a prompt; anything else is read, which
  // may prompt, so only once the window is shown.
  QCoro::Task<> restoreStored(SessionStore::Peeked peeked = {});
  QCoro::Task<> probeSession();
  QCoro::Task<> poll(int attempt, QString proof, Json id, std::chrono::system_clock::time_point deadline);

  Platform platform_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<SessionStore> store_;
  OrganisationStore organisationStore_;
  UpdateCheck* updates_ = nullptr;
  SharedJson currentUser_;
  std::optional<QString> originalToken_;
  int viewGeneration_ = 0;
  QTimer* checkTimer_ = nullptr;
  QTimer* pollTimer_ = nullptr;
  std::function<void()> pollNow_;
  QString noticeText_;
  QString signInLink_;
  QString signInOrganisation_;
  std::chrono::system_clock::time_point signInDeadline_;
  bool browserFailed_ = false;
  bool restoring_ = true;
  bool waitingForKeyring_ = false;
  bool keyringLocked_ = false;
  bool busy_ = false;
  bool passwordStep_ = false;
  bool checking_ = false;
  bool polling_ = false;
  int signInAttempt_ = 0;
  bool disposed_ = false;
  bool seenInactive_ = false;
};

}  // namespace orvane
