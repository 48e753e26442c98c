/*
 * Sends a notification in two steps: the target is previewed for its recipients, and only after
 * these are confirmed does a payload go out. The composer's send() coroutine drives this, with
 * FormSave holding the busy flag and the error line, and render() deriving the widgets' state from
 * that flag and from pending_. Once confirmed, the payload and its request id stay in the
 * composer, so a retry skips preview and confirmation and repeats the same request. A 409 from the
 * send call drops both, and the next Send starts again from the preview. Since the dialog can
 * close during an await, send() checks that it still exists before touching members.
 */
#include "notifications_composer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "main_form_field.h"
#include "main_form_save.h"
#include "main_icons.h"
#include "main_notice.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "notifications_list.h"
#include "refresh_confirm.h"

namespace orvane {
namespace {

constexpr int composerWidth = 560;
constexpr int confirmationWidth = 520;

// Also shown when the preview call fails or its answer cannot be read; nothing has been sent then,
// so retrying is just as harmless.
const QString sendFailure = QStringLiteral("Could not confirm sending. Retry safely with the same request.");
// The server's limit on sends per sender: the same request is safe to retry once the minute is up.
const QString sendLimited = QStringLiteral(
    "Too many notifications sent in a short time. Wait a minute, then retry safely with the same request.");

// The lines under the composer's fields stand close to them.
constexpr int footGap = 4;

// Tab leaves the field instead of typing a tab, so the keyboard can reach the buttons. A word
// longer than the line is broken, so it needs no sideways scrolling.
QPlainTextEdit* textArea(const char* name) {
  auto* field = new QPlainTextEdit;
  field->setObjectName(name);
  field->setTabChangesFocus(true);
  field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return field;
}

}  // namespace

// Nothing keeps the pointer: the dialog frees itself on closing, which may happen while its send()
// is suspended.
void openNotificationComposer(QWidget* from, Api& api, const QString& targetType, const QString& targetId,
                              const QString& targetName) {
  auto* composer = new NotificationComposer(api, targetType, targetId, targetName, from);
  composer->setAttribute(Qt::WA_DeleteOnClose);
  composer->open();
}

// FormSave gets two callbacks: one redraws the form, the other tells whether the dialog is still
// open. The closing render() touches the fields, both buttons and the error label, so it must stay
// after they are all created.
NotificationComposer::NotificationComposer(Api& api, const QString& targetType, const QString& targetId,
                                           const QString& targetName, QWidget* parent)
    : FormDialog(parent),
      api_(api),
      targetType_(targetType),
      targetId_(targetId),
      targetName_(targetName),
      saving_(new FormSave(
          this, [this] { render(); }, [this] { return stillOpen(); })) {
  setObjectName("notificationComposer");
  setWindowTitle(QStringLiteral("Notify · ") + targetName_);
  setModal(true);

  auto* column = new QWidget;
  column->setFixedWidth(composerWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* heading = makeLabel(QStringLiteral("Notify · ") + targetName_, {"headline"});
  heading->setObjectName("composerTitle");
  heading->setWordWrap(true);
  layout->addWidget(heading);
  layout->addSpacing(20);

  type_ = new ChoiceBox;
  type_->setObjectName("composerType");
  type_->setIconSize(QSize(20, 20));
  // The lower-case value is kept as the item's data and only the label is capitalised: "warning"
  // is listed as "Warning", while severity() still returns "warning" for the payload.
  for (const char* value : {"neutral", "warning", "alert"}) {
    QString label = QString::fromLatin1(value);
    label[0] = label[0].toUpper();
    type_->addItem(severityIcon(notificationSeverity(QString::fromLatin1(value))), label, QString::fromLatin1(value));
  }
  layout->addWidget(new FormField("Type", type_));
  layout->addSpacing(16);

  title_ = new QLineEdit;
  title_->setObjectName("composerTitleField");
  title_->setMaxLength(titleLimit);
  titleField_ = new FormField("Title", title_);
  titleField_->setGapBelow(footGap);
  titleField_->messageLabel()->setObjectName("composerTitleError");
  titleField_->showCount(title_, titleLimit);
  titleField_->countLabel()->setObjectName("composerTitleCount");
  layout->addWidget(titleField_);
  layout->addSpacing(12);

  message_ = textArea("composerMessage");
  messageField_ = new FormField("Message", message_);
  messageField_->setGapBelow(footGap);
  messageField_->messageLabel()->setObjectName("composerMessageError");
  messageField_->setHelper("Shown in platform notifications, including lock screens.");
  layout->addWidget(messageField_);
  layout->addSpacing(16);

  body_ = textArea("composerBody");
  auto* bodyField = new FormField("Full body (optional)", body_);
  bodyField->setGapBelow(footGap);
  bodyField->setHelper("Only readable in the app.");
  layout->addWidget(bodyField);

  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("composerError");
  errorLabel_->setWordWrap(true);
  layout->addSpacing(12);
  layout->addWidget(errorLabel_);
  layout->addStretch(1);

  setForm(column, composerWidth, "Cancel", "Send", 200);
  // The base class is named explicitly because this class's own cancelButton() hides it and would
  // return cancel_, which is still null here; the same goes for the accept button below.
  cancel_ = FormDialog::cancelButton();
  cancel_->setObjectName("composerCancel");
  send_ = FormDialog::acceptButton();
  send_->setObjectName("composerSend");

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, [this] { send(); });
  // A plain text edit has no maximum length of its own, unlike the title's line edit, so the text
  // is limited after each change, before the dialog is fitted to it.
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    limitText(message_, messageLimit);
    fitToContent();
  });
  connect(body_, &QPlainTextEdit::textChanged, this, [this] {
    limitText(body_, bodyLimit);
    fitToContent();
  });
  render();
}

QString NotificationComposer::severity() const { return type_->currentData().toString(); }

// Both accept() and reject() end here, so closed_ is set whichever way the dialog goes.
void NotificationComposer::done(int result) {
  // Closed in any way: whatever is still on its way is no longer shown.
  closed_ = true;
  QDialog::done(result);
}

bool NotificationComposer::busy() const { return saving_->busy(); }

const QString& NotificationComposer::errorText() const { return saving_->message(); }

void NotificationComposer::fitFields() {
  fitTextLines(message_, 2, 4);
  fitTextLines(body_, 6, 12);
}

// There are three states. While busy, everything is disabled and the button reads "Please wait…";
// with a payload pending, the fields stay locked but both buttons work and it reads "Retry send";
// otherwise all is enabled and it reads "Send".
void NotificationComposer::render() {
  const bool busy = this->busy();
  // A pending payload matches what the form shows: the form is locked until it is sent or dropped.
  const bool locked = busy || pending_.has_value();
  type_->setEnabled(!locked);
  title_->setEnabled(!locked);
  message_->setEnabled(!locked);
  body_->setEnabled(!locked);
  cancel_->setEnabled(!busy);
  send_->setEnabled(!busy);
  send_->setText(busy       ? QStringLiteral("Please wait…")
                 : pending_ ? QStringLiteral("Retry send")
                            : QStringLiteral("Send"));
  errorLabel_->setText(errorText());
  errorLabel_->setVisible(!errorText().isEmpty());
  // The constructor also calls this, before the dialog is shown; fitting waits until it is
  // visible.
  if (isVisible()) fitToContent();
}

bool NotificationComposer::validate() {
  const QString titleMessage = titleProblem(title_->text());
  const QString messageMessage = messageProblem(message_->toPlainText());
  // Both messages are set before either is judged, so two bad fields are marked at once and a
  // corrected one loses its old message.
  titleField_->setMessage(titleMessage);
  messageField_->setMessage(messageMessage);
  if (titleMessage.isEmpty() && messageMessage.isEmpty()) return true;
  render();
  // The keyboard goes to the first field to fix.
  if (!titleMessage.isEmpty())
    title_->setFocus(Qt::OtherFocusReason);
  else
    message_->setFocus(Qt::OtherFocusReason);
  return false;
}

QCoro::Task<> NotificationComposer::send() {
  // A second click during a send, or a call after closing, does nothing.
  if (busy() || closed_) co_return;
  if (!validate()) co_return;
  // Becomes null if the dialog is deleted during an await. After each await it has to be tested
  // before any member is used.
  QPointer<NotificationComposer> self(this);
  if (!saving_->begin()) co_return;
  if (!pending_) {
    Json target = Json::object();
    target["targetType"] = targetType_.toStdString();
    target["targetId"] = targetId_.toStdString();
    const QString previewPath = QStringLiteral("/api/v1/notifications/preview");
    const bool previewed = co_await saving_->send(api_, previewPath, target, sendFailure, send_);
    if (!self || !previewed) co_return;
    std::optional<NotificationPreview> preview;
    // A missing answer and a malformed one end in the same catch, and both leave pending_ empty,
    // so the next Send previews again.
    try {
      const std::optional<Json>& answer = saving_->answer();
      if (!answer) throw ApiFormatError("The preview is empty");
      preview = notificationPreview(*answer);
    } catch (...) {
      saving_->fail(sendFailure, send_);
      co_return;
    }
    if (preview->recipients.empty()) {
      saving_->fail(QStringLiteral("There are no enabled recipients for this target."), send_);
      co_return;
    }
    const bool confirmed = co_await confirmRecipients(*preview);
    // The dialog can be closed without being deleted yet, so both are tested, the pointer first
    // because stillOpen() reads a member.
    if (!self || !stillOpen()) co_return;
    if (!confirmed) {
      // Ends the busy state before the focus is set, since a disabled button cannot take it.
      // pending_ is still empty, so the fields can be edited again.
      saving_->finish();
      // The pressed button lost the focus while it was disabled.
      send_->setFocus(Qt::OtherFocusReason);
      co_return;
    }
    // The ids come from the very preview that was confirmed, so the payload names exactly the
    // people who were listed.
    std::vector<QString> ids;
    ids.reserve(preview->recipients.size());
    for (const Json& recipient : preview->recipients) ids.push_back(text(recipient, "id"));
    // Made once for each confirmed payload and kept with it; a new id on a retry would make it a
    // different request.
    requestId_ = notificationRequestId();
    pending_ = notificationPayload(targetType_, targetId_, severity(), title_->text(), message_->toPlainText(),
                                   body_->toPlainText(), ids, *requestId_);
  }
  const QString sendPath = QStringLiteral("/api/v1/notifications/send");
  // A copy, because the handler below may reset pending_ while the call that was given the payload
  // is still being awaited.
  const Json payload = *pending_;
  // Only the send call's 409 means that the confirmed recipients are out of date.
  const SaveFailure failure([this](const std::exception_ptr& failed) {
    // Rethrown to sort the failure by type and status. A 429, any other status but 409, and errors
    // that are not an ApiException all return early, leaving pending_ set for "Retry send".
    try {
      std::rethrow_exception(failed);
    } catch (const ApiException& e) {
      if (e.statusCode == 429) return sendLimited;
      if (e.statusCode != 409) return sendFailure;
    } catch (...) {
      return sendFailure;
    }
    // The recipients changed since they were confirmed: the next Send previews them again.
    pending_.reset();
    requestId_.reset();
    return QStringLiteral("Recipients changed. Click Send to review the updated full list.");
  });
  const bool sent = co_await saving_->send(api_, sendPath, payload, failure, send_);
  if (!self || !sent) co_return;
  // Read before accept() closes this dialog, as the notice appears on the widget beneath it.
  // Without a parent there is no notice.
  QWidget* from = parentWidget();
  accept();
  if (from) showTransientNotice(from, QStringLiteral("Notification sent to the confirmed recipients."));
}

// The preview is a reference into send()'s suspended frame, which outlives this await.
QCoro::Task<bool> NotificationComposer::confirmRecipients(const NotificationPreview& preview) {
  auto* dialog = new RecipientConfirmation(preview, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  co_return co_await showDialog(dialog);
}

RecipientConfirmation::RecipientConfirmation(const NotificationPreview& preview, QWidget* parent)
    : DocumentDialog(parent) {
  setObjectName("recipientConfirmation");
  const QString title = QStringLiteral("Send to %1 people?").arg(preview.recipients.size());
  setWindowTitle(title);
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 20);
  outer->setSpacing(16);
  auto* heading = makeLabel(title, {"headline"});
  heading->setObjectName("confirmationTitle");
  outer->addWidget(heading);

  // One selectable document, however many recipients there are: no widget per person.
  text_ = makeReadOnlyDocument("confirmationRecipients", confirmationWidth);
  // insertText() takes the server's texts as plain text, so markup in a name is shown as written.
  QTextCursor cursor(text_->document());
  cursor.insertText(QStringLiteral("All recipients for ") + preview.targetName +
                    QStringLiteral(". The title and message may appear on lock screens; the optional body stays in "
                                   "the app."));
  QTextCharFormat name;
  name.setFontWeight(QFont::Bold);
  QTextCharFormat detail;
  detail.setForeground(activeTheme().muted);
  QTextBlockFormat first;
  first.setTopMargin(16);
  QTextBlockFormat next;
  next.setTopMargin(12);
  // Left without a margin, so the detail line sits close under its name. Each recipient takes two
  // blocks: with two recipients the document has five, counting the introduction.
  QTextBlockFormat second;
  for (std::size_t i = 0; i < preview.recipients.size(); ++i) {
    const Json& recipient = preview.recipients[i];
    cursor.insertBlock(i == 0 ? first : next, name);
    cursor.insertText(text(recipient, "name"), name);
    cursor.insertBlock(second, detail);
    cursor.insertText(text(recipient, "email") + QStringLiteral(" · ") + text(recipient, "organisation"), detail);
  }
  // Text inserted at the view's own cursor pushes it along, so it goes back to the start and a
  // long list opens at its top.
  text_->moveCursor(QTextCursor::Start);
  setDocumentView(text_);
  outer->addWidget(text_, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = makeButton("Cancel", ButtonKind::text);
  cancel->setObjectName("confirmationCancel");
  // What is sent cannot be taken back: Enter leaves the list to be read, it never sends.
  cancel->setDefault(true);
  auto* accept = makeButton("Confirm send", ButtonKind::filled);
  accept->setObjectName("confirmationAccept");
  // An auto-default button becomes the default while it has the focus, and Enter would then
  // confirm.
  accept->setAutoDefault(false);
  actions->addWidget(cancel);
  actions->addWidget(accept);
  outer->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(accept, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace orvane
