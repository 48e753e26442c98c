#pragma once
// The signed-out screens: the sign-in card and the browser sign-in waiting screen.
#include <QWidget>
#include <chrono>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace orvane {

class Session;

// The fields the card shows; they belong to the workspace and outlive the card.
struct SignInFields {
  QLineEdit* organisation;
  QLineEdit* email;
  QLineEdit* password;
};

// Starts decoding the card's icon on a worker, so that the start's first card does not wait for
// it; later calls do nothing. Without it, the first card decodes the icon itself.
void prepareSignInIcon();

class SignInCard : public QWidget {
  Q_OBJECT
 public:
  SignInCard(Session& session, SignInFields fields, QWidget* parent = nullptr);
  void render();

 private:
  void submitOrganisation();
  void submitPassword();

  Session& session_;
  SignInFields fields_;
  QWidget* organisationStep_ = nullptr;
  QWidget* passwordStep_ = nullptr;
  QPushButton* continueButton_ = nullptr;
  QPushButton* signInButton_ = nullptr;
  QLabel* message_ = nullptr;
  // Asks the keyring again when its unlock was dismissed at the restore.
  QPushButton* retryRestore_ = nullptr;
};

// The wait for a browser sign-in: the organisation, a spinner and the time left until the
// attempt expires, shown anew once a tick (a second) from the session's clock.
class BrowserWaitScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserWaitScreen(Session& session, QWidget* parent = nullptr);
  void render();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void showTimeLeft();

  Session& session_;
  QLabel* organisation_ = nullptr;
  QLabel* timeLeft_ = nullptr;
  QPushButton* copy_ = nullptr;
  QLabel* message_ = nullptr;
  QTimer* tick_ = nullptr;
};

// The time left as minutes and seconds, "2:59"; a part of a second counts as a whole one, so the
// text reads 0:00 only once the time is up.
QString timeLeftText(std::chrono::milliseconds left);

}  // namespace orvane
