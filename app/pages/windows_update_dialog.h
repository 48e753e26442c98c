#pragma once
// The dialog that stands over the window while an accepted release is installed and handed over.
#include <QDialog>

class QLabel;
class QProgressBar;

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

}  // namespace orvane
