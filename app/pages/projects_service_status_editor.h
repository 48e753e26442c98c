#pragma once
// The dialog that sets a project's service status, opened from the project page.
#include <QCoro/QCoroTask>
#include <optional>

#include "api.h"
#include "main_form_dialog.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

class FormSave;

// "Update service status" for one project: a status and an optional message. Accepted after a
// successful save, with result() holding serviceStatus and serviceStatusMessage.
class ServiceStatusEditor : public FormDialog {
  Q_OBJECT
 public:
  static constexpr int maxMessageLength = 2000;
  ServiceStatusEditor(Api& api, SharedJson project, QWidget* parent = nullptr);

  QCoro::Task<> save();
  const std::optional<Json>& result() const { return result_; }
  bool saving() const;
  QString status() const;
  QString message() const;
  const QString& errorText() const;

  void reject() override;

 protected:
  void fitFields() override;

 private:
  void render();

  Api& api_;
  SharedJson project_;
  FormSave* saving_;
  std::optional<Json> result_;
  QComboBox* status_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace orvane
