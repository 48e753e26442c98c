#pragma once
// The form for adding or editing one account of an organisation, and the choice of an account's
// client role.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <map>
#include <optional>

#include "api_json.h"
#include "main_form_dialog.h"

class QComboBox;
class QLineEdit;

namespace orvane {

class CheckBox;
class FormField;

// "Add user" (no record) or "Edit user". "Save user" accepts only a valid form; payload() then
// holds what is to be sent. Cancel, Escape or closing leave no payload.
class OrganisationUserDialog : public FormDialog {
  Q_OBJECT
 public:
  // own: the account is the signed-in administrator's, whose role and enabled status stay as they
  // are and whose saved edit ends their own session.
  OrganisationUserDialog(const Json* user, bool readOnly, QWidget* parent = nullptr, bool own = false);

  const std::optional<Json>& payload() const { return payload_; }
  // Shows the message of every field; true when none has one.
  bool validate();
  void submit();
  QLineEdit* field(const QString& key) const;
  QString fieldError(const QString& key) const;
  QString role() const;
  bool enabled() const;

 private:
  std::map<QString, QLineEdit*> fields_;
  std::map<QString, FormField*> shown_;
  QComboBox* role_ = nullptr;
  CheckBox* enabled_ = nullptr;
  std::optional<Json> payload_;
};

// Asks for an account's application role in a dialog titled "Client access", which shows the
// current one (administrator or not): "user" or "administrator", none when it was cancelled or
// dismissed.
QCoro::Task<std::optional<QString>> chooseClientRole(QWidget* parent, bool administrator);

}  // namespace orvane
