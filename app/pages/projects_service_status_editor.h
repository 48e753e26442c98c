#pragma once
// The dialog that sets a project's service status, opened from the project page.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

#include "api.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace orvane {

// "Update service status" for one project: a status and an optional message. Accepted after a
// successful save, with result() holding serviceStatus and serviceStatusMessage.
class ServiceStatusEditor : public QDialog {
  Q_OBJECT
 public:
  static constexpr int maxMessageLength = 2000;
  ServiceStatusEditor(Api& api, SharedJson project, QWidget* parent = nullptr);

  QCoro::Task<> save();
  const std::optional<Json>& result() const { return result_; }
  bool saving() const { return saving_; }
  QString status() const;
  QString message() const;
  const QString& errorText() const { return error_; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void limitMessage();
  void fitMessageHeight();
  void fitToWindow();

  Api& api_;
  SharedJson project_;
  bool saving_ = false;
  QString error_;
  std::optional<Json> result_;
  QComboBox* status_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QWidget* column_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace orvane
