#include "notifications_composer.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "main_form_dialog.h"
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

// Between min and max lines tall as the text grows, then it scrolls.
void fitLines(QPlainTextEdit* field, int minLines, int maxLines) {
  int lines = 0;
  for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
  lines = std::clamp(lines, minLines, maxLines);
  const int chrome = field->height() - field->viewport()->height();
  const int margin = static_cast<int>(field->document()->documentMargin() * 2);
  field->setFixedHeight(lines * field->fontMetrics().lineSpacing() + margin + std::max(chrome, 2));
}

QLabel* caption(const QString& value) { return makeLabel(value, {"muted", "small"}); }

QLabel* fieldError(const char* name) {
  QLabel* label = makeLabel({}, {"error", "small"});
  label->setObjectName(name);
  label->setWordWrap(true);
  label->hide();
  return label;
}

QPlainTextEdit* textArea(const char* name, const QString& accessible) {
  auto* field = new QPlainTextEdit;
  field->setObjectName(name);
  field->setAccessibleName(accessible);
  field->setTabChangesFocus(true);
  field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return field;
}

}  // namespace

void openNotificationComposer(QWidget* from, Api& api, const QString& targetType, const QString& targetId,
                              const QString& targetName) {
  auto* composer = new NotificationComposer(api, targetType, targetId, targetName, from);
  composer->setAttribute(Qt::WA_DeleteOnClose);
  composer->open();
}

NotificationComposer::NotificationComposer(Api& api, const QString& targetType, const QString& targetId,
                                           const QString& targetName, QWidget* parent)
    : QDialog(parent), api_(api), targetType_(targetType), targetId_(targetId), targetName_(targetName) {
  setObjectName("notificationComposer");
  setWindowTitle(QStringLiteral("Notify · ") + targetName_);
  setModal(true);

  auto* column = column_ = new QWidget;
  column->setFixedWidth(composerWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* heading = makeLabel(QStringLiteral("Notify · ") + targetName_, {"headline"});
  heading->setObjectName("composerTitle");
  heading->setWordWrap(true);
  layout->addWidget(heading);
  layout->addSpacing(20);

  QLabel* typeCaption = caption("Type");
  layout->addWidget(typeCaption);
  layout->addSpacing(6);
  type_ = new ChoiceBox;
  type_->setObjectName("composerType");
  type_->setAccessibleName("Type");
  type_->setIconSize(QSize(20, 20));
  for (const char* value : {"neutral", "warning", "alert"}) {
    QString label = QString::fromLatin1(value);
    label[0] = label[0].toUpper();
    type_->addItem(severityIcon(notificationSeverity(QString::fromLatin1(value))), label, QString::fromLatin1(value));
  }
  typeCaption->setBuddy(type_);
  layout->addWidget(type_);
  layout->addSpacing(16);

  QLabel* titleCaption = caption("Title");
  layout->addWidget(titleCaption);
  layout->addSpacing(6);
  title_ = new QLineEdit;
  title_->setObjectName("composerTitleField");
  title_->setAccessibleName("Title");
  title_->setMaxLength(titleLimit);
  titleCaption->setBuddy(title_);
  layout->addWidget(title_);
  auto* titleFoot = new QHBoxLayout;
  titleFoot->setContentsMargins(0, 4, 0, 0);
  titleError_ = fieldError("composerTitleError");
  titleFoot->addWidget(titleError_, 1);
  titleFoot->addStretch(0);
  titleCount_ = makeLabel(QStringLiteral("0/%1").arg(titleLimit), {"muted", "small"});
  titleCount_->setObjectName("composerTitleCount");
  titleFoot->addWidget(titleCount_, 0, Qt::AlignRight | Qt::AlignTop);
  layout->addLayout(titleFoot);
  layout->addSpacing(12);

  QLabel* messageCaption = caption("Message");
  layout->addWidget(messageCaption);
  layout->addSpacing(6);
  message_ = textArea("composerMessage", "Message");
  messageCaption->setBuddy(message_);
  layout->addWidget(message_);
  layout->addSpacing(4);
  messageError_ = fieldError("composerMessageError");
  layout->addWidget(messageError_);
  auto* messageHelp = caption("Shown in platform notifications, including lock screens.");
  messageHelp->setWordWrap(true);
  layout->addWidget(messageHelp);
  layout->addSpacing(16);

  QLabel* bodyCaption = caption("Full body (optional)");
  layout->addWidget(bodyCaption);
  layout->addSpacing(6);
  body_ = textArea("composerBody", "Full body (optional)");
  bodyCaption->setBuddy(body_);
  layout->addWidget(body_);
  layout->addSpacing(4);
  auto* bodyHelp = caption("Only readable in the app.");
  layout->addWidget(bodyHelp);

  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("composerError");
  errorLabel_->setWordWrap(true);
  layout->addSpacing(12);
  layout->addWidget(errorLabel_);
  layout->addStretch(1);

  const FormDialogFrame frame = frameFormDialog(this, column, composerWidth, "Cancel", "Send");
  scroll_ = frame.scroll;
  cancel_ = frame.cancel;
  cancel_->setObjectName("composerCancel");
  send_ = frame.accept;
  send_->setObjectName("composerSend");

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(send_, &QPushButton::clicked, this, [this] { send(); });
  connect(title_, &QLineEdit::textChanged, this, [this](const QString& value) {
    titleCount_->setText(QStringLiteral("%1/%2").arg(value.size()).arg(titleLimit));
  });
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    limitText(message_, messageLimit);
    fitHeights();
  });
  connect(body_, &QPlainTextEdit::textChanged, this, [this] {
    limitText(body_, bodyLimit);
    fitHeights();
  });
  render();
}

QString NotificationComposer::severity() const { return type_->currentData().toString(); }

void NotificationComposer::done(int result) {
  // Closed in any way: whatever is still on its way is no longer shown.
  closed_ = true;
  QDialog::done(result);
}

void NotificationComposer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitHeights();
}

void NotificationComposer::fitHeights() {
  fitLines(message_, 2, 4);
  fitLines(body_, 6, 12);
  fitToWindow();
}

void NotificationComposer::fitToWindow() {
  fitFormDialog(this, FormDialogFrame{scroll_, cancel_, send_}, column_, composerWidth, 200);
}

void NotificationComposer::render() {
  // A pending payload matches what the form shows: the form is locked until it is sent or dropped.
  const bool locked = busy_ || pending_.has_value();
  type_->setEnabled(!locked);
  title_->setEnabled(!locked);
  message_->setEnabled(!locked);
  body_->setEnabled(!locked);
  cancel_->setEnabled(!busy_);
  send_->setEnabled(!busy_);
  send_->setText(busy_      ? QStringLiteral("Please wait…")
                 : pending_ ? QStringLiteral("Retry send")
                            : QStringLiteral("Send"));
  titleError_->setText(titleProblem_);
  titleError_->setVisible(!titleProblem_.isEmpty());
  messageError_->setText(messageProblem_);
  messageError_->setVisible(!messageProblem_.isEmpty());
  errorLabel_->setText(error_);
  errorLabel_->setVisible(!error_.isEmpty());
  if (isVisible()) fitToWindow();
}

QCoro::Task<> NotificationComposer::send() {
  if (busy_ || closed_) co_return;
  titleProblem_ = titleProblem(title_->text());
  messageProblem_ = messageProblem(message_->toPlainText());
  if (!titleProblem_.isEmpty() || !messageProblem_.isEmpty()) {
    render();
    // The keyboard goes to the first field to fix.
    if (!titleProblem_.isEmpty())
      title_->setFocus(Qt::OtherFocusReason);
    else
      message_->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  QPointer<NotificationComposer> self(this);
  busy_ = true;
  error_.clear();
  render();
  // Only the send call's 409 means that the confirmed recipients are out of date.
  bool sending = false;
  try {
    if (!pending_) {
      Json target = Json::object();
      target["targetType"] = targetType_.toStdString();
      target["targetId"] = targetId_.toStdString();
      std::optional<Json> answer = co_await api_.request(QStringLiteral("/api/v1/notifications/preview"), target);
      if (!self || !stillOpen()) co_return;
      if (!answer) throw ApiFormatError("The preview is empty");
      const NotificationPreview preview = notificationPreview(*answer);
      if (preview.recipients.empty()) {
        error_ = QStringLiteral("There are no enabled recipients for this target.");
      } else {
        const bool confirmed = co_await confirmRecipients(preview);
        if (!self || !stillOpen()) co_return;
        if (confirmed) {
          std::vector<QString> ids;
          ids.reserve(preview.recipients.size());
          for (const Json& recipient : preview.recipients) ids.push_back(text(recipient, "id"));
          requestId_ = notificationRequestId();
          pending_ = notificationPayload(targetType_, targetId_, severity(), title_->text(), message_->toPlainText(),
                                         body_->toPlainText(), ids, *requestId_);
        }
      }
    }
    if (pending_) {
      sending = true;
      co_await api_.request(QStringLiteral("/api/v1/notifications/send"), *pending_);
      if (!self || !stillOpen()) co_return;
      QWidget* from = parentWidget();
      accept();
      if (from) showTransientNotice(from, QStringLiteral("Notification sent to the confirmed recipients."));
      co_return;
    }
  } catch (const ApiException& failure) {
    if (!self || !stillOpen()) co_return;
    if (sending && failure.statusCode == 409) {
      // The recipients changed since they were confirmed: the next Send previews them again.
      pending_.reset();
      requestId_.reset();
      error_ = QStringLiteral("Recipients changed. Click Send to review the updated full list.");
    } else {
      error_ = QStringLiteral("Could not confirm sending. Retry safely with the same request.");
    }
  } catch (...) {
    if (!self || !stillOpen()) co_return;
    error_ = QStringLiteral("Could not confirm sending. Retry safely with the same request.");
  }
  busy_ = false;
  render();
  // The pressed button lost the focus while it was disabled.
  send_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> NotificationComposer::confirmRecipients(const NotificationPreview& preview) {
  auto* dialog = new RecipientConfirmation(preview, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  co_return co_await showDialog(dialog);
}

RecipientConfirmation::RecipientConfirmation(const NotificationPreview& preview, QWidget* parent) : QDialog(parent) {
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
  QTextBlockFormat second;
  for (std::size_t i = 0; i < preview.recipients.size(); ++i) {
    const Json& recipient = preview.recipients[i];
    cursor.insertBlock(i == 0 ? first : next, name);
    cursor.insertText(text(recipient, "name"), name);
    cursor.insertBlock(second, detail);
    cursor.insertText(text(recipient, "email") + QStringLiteral(" · ") + text(recipient, "organisation"), detail);
  }
  text_->moveCursor(QTextCursor::Start);
  outer->addWidget(text_, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = makeButton("Cancel", ButtonKind::text);
  cancel->setObjectName("confirmationCancel");
  cancel->setAutoDefault(false);
  auto* accept = makeButton("Confirm send", ButtonKind::filled);
  accept->setObjectName("confirmationAccept");
  accept->setAutoDefault(false);
  actions->addWidget(cancel);
  actions->addWidget(accept);
  outer->addLayout(actions);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(accept, &QPushButton::clicked, this, &QDialog::accept);
}

void RecipientConfirmation::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  QWidget* main = host && host->parentWidget() ? host->parentWidget()->window() : host;
  const int room = main ? std::max(160, main->height() * 7 / 10) : 480;
  text_->document()->setTextWidth(text_->viewport()->width());
  const int wanted = static_cast<int>(text_->document()->size().height()) + 4;
  text_->setFixedHeight(std::clamp(wanted, 60, room));
  adjustSize();
}

}  // namespace orvane
