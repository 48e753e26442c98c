#pragma once
// The signed-out screens: the sign-in card and the browser sign-in waiting screen.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace orvane {

class Session;

// The fields the card shows; they belong to the workspace and outlive the card.
struct SignInFields {
  QLineEdit* organisation;
  QLineEdit* email;
  QLineEdit* password;
};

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
};

class BrowserWaitScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserWaitScreen(Session& session, QWidget* parent = nullptr);
  void render();

 private:
  Session& session_;
  QLabel* message_ = nullptr;
};

}  // namespace orvane
