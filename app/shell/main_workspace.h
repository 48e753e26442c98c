#pragma once
// The one root screen: shows, by the session's state, the restore spinner, the signed-out screens
// or the signed-in frame, and holds what the user types into the sign-in fields.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>

#include "main_platform.h"
#include "session.h"

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace orvane {

class SignInCard;
class BrowserWaitScreen;
class SignedInFrame;
class Navigator;
class UpdateDialog;
class UpdateOfferDialog;
class InputIdle;

class Workspace : public QWidget {
  Q_OBJECT
 public:
  // Becomes the root screen of the navigator, which owns it; the session starts at once.
  Workspace(Platform platform, Navigator& navigator);
  ~Workspace() override;

  Session& session() { return *session_; }
  QLineEdit* organisationController() const { return organisationController_; }
  QLineEdit* emailController() const { return emailController_; }
  QLineEdit* passwordController() const { return passwordController_; }
  Navigator& navigator() { return *navigator_; }

  // Brings the widgets in line with the session, keeping fields, focus and scroll alive.
  void render();

 private:
  // The screen, built and added on its first use.
  template <typename Screen, typename... Args>
  Screen* built(Screen*& screen, Args&&... args);
  // Frees the signed-out screens once signed in; the fields they showed stay with the workspace.
  void dropSignedOutScreens();
  void focusCardField(Session::Field field);
  void organisationRestored(const QString& code);
  // Stands over the window while an update runs; goes when it fails.
  void showUpdate();
  QCoro::Task<bool> ask(Question question);
  // The offer of a newer release, shown once input has paused.
  QCoro::Task<bool> offer(Question question);
  QCoro::Task<> presentWhenIdle(UpdateOfferDialog* dialog);

  std::unique_ptr<Session> session_;
  QLineEdit* organisationController_ = nullptr;
  QLineEdit* emailController_ = nullptr;
  QLineEdit* passwordController_ = nullptr;
  // The identity and view generation last rendered: the pages above the root belong to them.
  SharedJson shownUser_;
  int shownGeneration_ = 0;

  Navigator* navigator_ = nullptr;
  QStackedLayout* screens_ = nullptr;
  QWidget* restoringScreen_ = nullptr;
  QLabel* restoringNote_ = nullptr;
  SignInCard* signInCard_ = nullptr;
  BrowserWaitScreen* waitScreen_ = nullptr;
  SignedInFrame* frame_ = nullptr;
  QPointer<UpdateDialog> updateDialog_;
  InputIdle* inputIdle_ = nullptr;
  std::chrono::milliseconds offerIdle_{};
  std::chrono::milliseconds offerArming_{};
};

}  // namespace orvane
