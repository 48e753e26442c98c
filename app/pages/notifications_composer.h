#pragma once
// The composer that host staff send a notification with, after previewing and confirming its
// recipients; a failed send is retried with the same payload and request id.
#include <QCoro/QCoroTask>
#include <optional>

#include "api.h"
#include "api_json.h"
#include "main_form_dialog.h"
#include "notifications_records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

namespace orvane {

class FormField;
class FormSave;

// Opens a composer for the target over `from` and leaves it to close and delete itself; what the
// shell hands to NotifyButton.
void openNotificationComposer(QWidget* from, Api& api, const QString& targetType, const QString& targetId,
                              const QString& targetName);

// A modal dialog for one target ("project" with the project's id, "organisation" with the
// organisation's code). A new state every time it opens; closing it forgets a pending payload.
class NotificationComposer : public FormDialog {
  Q_OBJECT
 public:
  NotificationComposer(Api& api, const QString& targetType, const QString& targetId, const QString& targetName,
                       QWidget* parent = nullptr);

  // The main button: validates, previews and confirms the recipients (unless a payload is pending),
  // then sends.
  QCoro::Task<> send();

  const QString& targetType() const { return targetType_; }
  const QString& targetId() const { return targetId_; }
  const QString& targetName() const { return targetName_; }
  QString severity() const;
  bool busy() const;
  const QString& errorText() const;
  const std::optional<QString>& requestId() const { return requestId_; }
  const std::optional<Json>& pending() const { return pending_; }

  QComboBox* typeField() const { return type_; }
  QLineEdit* titleField() const { return title_; }
  QPlainTextEdit* messageField() const { return message_; }
  QPlainTextEdit* bodyField() const { return body_; }
  QPushButton* sendButton() const { return send_; }
  QPushButton* cancelButton() const { return cancel_; }

  void done(int result) override;

 protected:
  void fitFields() override;

 private:
  QCoro::Task<bool> confirmRecipients(const NotificationPreview& preview);
  bool stillOpen() const { return !closed_; }
  // Shows the message of every field; true when none has one.
  bool validate();
  void render();

  Api& api_;
  QString targetType_;
  QString targetId_;
  QString targetName_;
  bool closed_ = false;
  // The busy flag of a send and the message line of the dialog.
  FormSave* saving_;
  std::optional<QString> requestId_;
  std::optional<Json> pending_;

  QComboBox* type_ = nullptr;
  QLineEdit* title_ = nullptr;
  FormField* titleField_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  FormField* messageField_ = nullptr;
  QPlainTextEdit* body_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* send_ = nullptr;
};

// The question before sending: every recipient of the preview, in its order.
class RecipientConfirmation : public DocumentDialog {
  Q_OBJECT
 public:
  RecipientConfirmation(const NotificationPreview& preview, QWidget* parent);
  QTextEdit* recipientsView() const { return text_; }

 private:
  QTextEdit* text_ = nullptr;
};

}  // namespace orvane
