#pragma once
// The self-update's dialogs: the offer of a newer release, and the dialog that stands over the
// window while an accepted release is installed and handed over.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <chrono>

#include "update_check.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvane {

// "Updating Orvane Lumetra": the running step's status over an indeterminate bar. Neither Escape,
// the back key nor the window's close button closes it; only finish() does (after a failure;
// success ends the process with it still showing).
class UpdateDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int contentWidth = 380;
  explicit UpdateDialog(QWidget* parent);

  void setStatus(const QString& text);
  QString status() const;
  // Closes and deletes it.
  void finish();

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* status_ = nullptr;
  QProgressBar* progress_ = nullptr;
  bool finishing_ = false;
};

// The offer of a newer release: an outlined "Later", the default button, and a filled "Install
// and restart". It is not modal, so the window under it still takes a close request (which a
// window blocked by a modal dialog ignores): closing the window answers "Later". Its buttons ignore
// key presses and clicks for its first moments on screen (arming), so keys meant for something
// else cannot answer it; Enter alone always means "Later".
class UpdateOfferDialog : public QDialog {
  Q_OBJECT
 public:
  UpdateOfferDialog(const Question& question, std::chrono::milliseconds arming, QWidget* parent);

  // Shows it; arming starts now.
  void present();
  // Answered, one way or the other (it may have been before it was ever shown).
  bool answered() const { return answered_; }
  bool armed() const { return armed_; }

  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::chrono::milliseconds arming_;
  QPointer<QWidget> window_;
  QPushButton* later_ = nullptr;
  QPushButton* install_ = nullptr;
  bool armed_ = false;
  bool answered_ = false;
};

// Waits for the offer's answer without showing it: true only for "Install and restart"; "Later",
// Escape, closing it or its window, or the dialog going away unanswered give false.
QCoro::Task<bool> answerOf(UpdateOfferDialog* dialog);

}  // namespace orvane
