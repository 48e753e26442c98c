/*
 * Builds the form for adding or editing one account, and a small dialog that asks for an account's
 * role. The form's text fields come from one list of rules, which the constructor turns into
 * widgets and validate() later walks again, so both work on the same keys. Saving runs through
 * submit(): it validates, stores the payload and only then accepts, so a caller that sees an
 * accepted form finds a payload in it. The role dialog passes its result through a shared string
 * instead, because it deletes itself on closing.
 */
#include "organisations_user_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "main_check_box.h"
#include "main_form_field.h"
#include "main_icons.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "organisations_users_records.h"
#include "refresh_confirm.h"

namespace orvane {
namespace {

constexpr int formWidth = 480;

}  // namespace

OrganisationUserDialog::OrganisationUserDialog(const Json* user, bool readOnly, QWidget* parent, bool own)
    : FormDialog(parent) {
  setObjectName("organisationUserDialog");
  const QString title = user ? QStringLiteral("Edit user") : QStringLiteral("Add user");
  setWindowTitle(title);
  setModal(true);
  // A new account is filled from an empty object, so the code below reads one record in both cases
  // and needs no branch for each field.
  const Json record = user ? *user : Json::object();

  auto* column = new QWidget;
  column->setFixedWidth(formWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* heading = makeLabel(title, {"headline"});
  heading->setObjectName("userDialogTitle");
  layout->addWidget(heading);
  layout->addSpacing(16);
  if (readOnly) {
    auto* note = makeLabel(
        "These changes affect the app only, not Google or OIDC. Names may be refreshed by the provider on next "
        "sign-in. Role and enabled status remain app-managed. Changing email does not relink the provider identity.",
        {"muted"});
    note->setObjectName("userDialogNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addSpacing(16);
  }

  // The key ties three things together: the record's member, the entries in fields_ and shown_,
  // and the object names. validate() and submit() look widgets up by these keys without checking
  // for null, so every rule has to get both widgets here.
  for (const OrganisationUserField& fieldRule : organisationUserFields()) {
    const QString key = QString::fromLatin1(fieldRule.key);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("userField_") + key);
    // This limits typing and also cuts a longer stored value to the limit when it is set below.
    field->setMaxLength(fieldRule.maxLength);
    field->setText(text(record, fieldRule.key));
    field->setInputMethodHints(key == QLatin1String("email") ? Qt::ImhEmailCharactersOnly : Qt::ImhNone);
    auto* shown = new FormField(QString::fromLatin1(fieldRule.label), field);
    shown->messageLabel()->setObjectName(QStringLiteral("userFieldError_") + key);
    // The message right under its field: the gap to the next one sets it apart.
    shown->setGapBelow(0);
    layout->addWidget(shown);
    layout->addSpacing(14);
    fields_[key] = field;
    shown_[key] = shown;
  }

  role_ = new ChoiceBox;
  role_->setObjectName("userRole");
  role_->addItem("User", "user");
  role_->addItem("Administrator", "administrator");
  // Index 1 is the administrator entry added above. Any other stored role, or none, shows as
  // "User" and is sent as "user" when the form is saved.
  role_->setCurrentIndex(text(record, "role") == QLatin1String("administrator") ? 1 : 0);
  layout->addWidget(new FormField("Role", role_));
  layout->addSpacing(8);

  enabled_ = new CheckBox("Enabled", CheckBox::Look::toggle);
  enabled_->setObjectName("userEnabled");
  enabled_->setAccessibleName("Enabled");
  const auto given = record.find("enabled");
  // Only an explicit false switches the toggle off: a missing member, or a value such as the
  // string "no", leaves it on. The is_boolean() test comes first because get<bool>() throws on
  // other types.
  enabled_->setChecked(given == record.end() || !given->is_boolean() || given->get<bool>());
  layout->addWidget(enabled_);
  layout->addSpacing(8);
  if (own) {
    // The server refuses both for one's own account.
    role_->setEnabled(false);
    enabled_->setEnabled(false);
    auto* note = makeLabel(
        "This is your own account: saving ends all your sessions, this one included, and you will need to sign in "
        "again. You cannot change your own role or disable your own account.",
        {"error"});
    note->setObjectName("ownAccountNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addSpacing(8);
  }
  // A new account of a password organisation gets a set-password link, shown once it is added.
  auto* saving = makeLabel(user ? "Saving edits invalidates existing sessions. No invitation or email will be sent."
                                : "No email will be sent. If the organisation signs in with a password, you get a "
                                  "link for the new user to set theirs, to pass on.",
                           {"muted", "small"});
  saving->setWordWrap(true);
  layout->addWidget(saving);
  layout->addStretch(1);

  setForm(column, formWidth, "Cancel", "Save user");
  cancelButton()->setObjectName("userCancel");
  acceptButton()->setObjectName("userSave");

  connect(cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
  // The save button goes to submit() and not straight to accept(), so an invalid form stays open.
  connect(acceptButton(), &QPushButton::clicked, this, &OrganisationUserDialog::submit);
}

// Looks the key up with find() because operator[] would add a null entry for an unknown key; such
// a key gives nullptr here.
QLineEdit* OrganisationUserDialog::field(const QString& key) const {
  const auto it = fields_.find(key);
  return it == fields_.end() ? nullptr : it->second;
}

// An unknown key gives an empty text, the same as a field without a message.
QString OrganisationUserDialog::fieldError(const QString& key) const {
  const auto it = shown_.find(key);
  return it == shown_.end() ? QString() : it->second->message();
}

QString OrganisationUserDialog::role() const { return role_->currentData().toString(); }
bool OrganisationUserDialog::enabled() const { return enabled_->isChecked(); }

// Checks every field instead of stopping at the first bad one, so that all messages show together
// and those of corrected fields are cleared. With two bad fields both get a message, and the one
// that comes first in the rules takes the focus.
bool OrganisationUserDialog::validate() {
  QLineEdit* firstInvalid = nullptr;
  for (const OrganisationUserField& fieldRule : organisationUserFields()) {
    const QString key = QString::fromLatin1(fieldRule.key);
    const QString message = organisationUserFieldError(key, fields_[key]->text());
    shown_[key]->setMessage(message);
    if (!message.isEmpty() && !firstInvalid) firstInvalid = fields_[key];
  }
  // Messages that came or went can change the height of the form, so it is refitted before the
  // scroll to the invalid field.
  fitToContent();
  if (firstInvalid) {
    firstInvalid->setFocus();
    formScroll()->ensureWidgetVisible(firstInvalid);
  }
  return !firstInvalid;
}

void OrganisationUserDialog::submit() {
  if (!validate()) return;
  // The payload is stored before accept(), since the waiting caller reads it once the dialog has
  // finished. The four keys must exist among the field rules: operator[] would yield a null
  // pointer for a missing one.
  payload_ = organisationUserPayload(fields_["firstName"]->text(), fields_["lastName"]->text(),
                                     fields_["email"]->text(), fields_["position"]->text(), role(), enabled());
  accept();
}

namespace {
// Builds the dialog; a chosen option leaves its value in `choice`, which outlives the dialog.
QDialog* clientRoleDialog(QWidget* parent, bool admin, const std::shared_ptr<QString>& choice) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName("clientRoleDialog");
  // Qt deletes the dialog once it has closed, so its pointer must not be used after the wait.
  // OrganisationUserDialog has no such attribute, because its caller still reads the payload and
  // then deletes it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle("Client access");
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(8);
  layout->addWidget(makeLabel("Client access", {"headline"}));
  auto* body =
      makeLabel(QStringLiteral("Choose this user’s application role. They will need to sign in again."), {"muted"});
  body->setObjectName("clientRoleText");
  body->setWordWrap(true);
  body->setMinimumWidth(320);
  body->setMaximumWidth(440);
  layout->addWidget(body);
  struct Option {
    const char* label;
    const char* value;
    const char* name;
  };
  // The order matters: the label of the current role is picked by index, 0 for a normal user and 1
  // for an administrator.
  const Option options[] = {Option{"Normal user", "user", "roleOptionUser"},
                            Option{"Client Admin", "administrator", "roleOptionAdministrator"}};
  auto* now =
      makeLabel(QStringLiteral("Current role: ") + QString::fromLatin1(options[admin ? 1 : 0].label), {"small"});
  now->setObjectName("clientRoleCurrent");
  layout->addWidget(now);
  layout->addSpacing(8);
  for (const Option& option : options) {
    auto* button = makeButton(option.label, ButtonKind::text);
    button->setObjectName(option.name);
    button->setProperty("option", true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then pick a
    // role nobody chose.
    button->setAutoDefault(false);
    // The current role is ticked; the other keeps the room of the tick, so both labels line up.
    const bool current = (QLatin1String(option.value) == QLatin1String("administrator")) == admin;
    QPixmap room(20, 20);
    room.fill(Qt::transparent);
    button->setIcon(current ? icon(IconName::checkCircle, ThemeColour::brand) : QIcon(room));
    button->setIconSize(QSize(20, 20));
    button->setProperty("current", current);
    // The lambda runs long after this function has returned, so it holds its own copy of the value
    // and a share of `choice`. The value is written before accept() ends the wait.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, choice, value = QString(option.value)] {
      *choice = value;
      dialog->accept();
    });
    layout->addWidget(button);
  }
  layout->addSpacing(8);
  auto* cancel = makeButton("Cancel", ButtonKind::text);
  cancel->setObjectName("clientRoleCancel");
  cancel->setAutoDefault(false);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  // The options read as list rows in the text colour, not as the muted text buttons of a form.
  dialog->setStyleSheet(QStringLiteral("QPushButton[option=\"true\"] { color: %1; text-align: left; "
                                       "padding: 10px 12px; font-size: 15px; }")
                            .arg(activeTheme().onSurface.name()));
  return dialog;
}
}  // namespace

QCoro::Task<std::optional<QString>> chooseClientRole(QWidget* parent, bool administrator) {
  auto choice = std::make_shared<QString>();
  const bool chosen = co_await showDialog(clientRoleDialog(parent, administrator, choice));
  // Choosing the role the account already has counts as a choice and is returned like the other
  // one.
  if (!chosen || choice->isEmpty()) co_return std::nullopt;
  co_return *choice;
}

}  // namespace orvane
