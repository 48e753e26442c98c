/*
 * Two signed-out screens that keep a reference to the workspace, which must outlive them, and
 * redraw from its state when it calls render().
 */
#pragma once
// The signed-out screens: the sign-in card and the browser sign-in waiting screen.
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvane {

class Workspace;

class SignInCard : public QWidget {
  Q_OBJECT
 public:
  explicit SignInCard(Workspace& workspace, QWidget* parent = nullptr);
  void render();

 private:
  Workspace& workspace_;
  // After render() one of these two steps is visible and the other hidden.
  QWidget* organisationStep_ = nullptr;
  QWidget* passwordStep_ = nullptr;
  QPushButton* continueButton_ = nullptr;
  QPushButton* signInButton_ = nullptr;
  QLabel* message_ = nullptr;
};

class BrowserWaitScreen : public QWidget {
  Q_OBJECT
 public:
  explicit BrowserWaitScreen(Workspace& workspace, QWidget* parent = nullptr);
  void render();

 private:
  Workspace& workspace_;
  QLabel* message_ = nullptr;
};

}  // namespace orvane
