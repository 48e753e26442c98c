#include "projects_service_status_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "main_form_dialog.h"
#include "main_icons.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"

namespace orvane {

ServiceStatusEditor::ServiceStatusEditor(Api& api, SharedJson project, QWidget* parent)
    : QDialog(parent), api_(api), project_(std::move(project)) {
  setObjectName("serviceStatusEditor");
  setWindowTitle("Update service status");
  setModal(true);
  if (!project_) project_ = std::make_shared<Json>(Json::object());

  auto* column = column_ = new QWidget;
  column->setFixedWidth(480);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeLabel("Update service status", {"headline"}));
  layout->addSpacing(8);
  auto* name = makeLabel(text(*project_, "name"), {"muted"});
  name->setObjectName("statusProjectName");
  name->setWordWrap(true);
  layout->addWidget(name);
  layout->addSpacing(20);

  auto* statusCaption = makeLabel("Service status", {"muted", "small"});
  layout->addWidget(statusCaption);
  layout->addSpacing(6);
  status_ = new ChoiceBox;
  status_->setObjectName("statusChoice");
  status_->setAccessibleName("Service status");
  statusCaption->setBuddy(status_);
  status_->addItems({"Healthy", "Degraded", "Outage"});
  const QString current = [this] {
    auto it = project_->find("serviceStatus");
    return it != project_->end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                    : QStringLiteral("Healthy");
  }();
  // A status the server does not send is shown as it is, so nothing changes unseen.
  if (status_->findText(current) < 0) status_->addItem(current);
  status_->setCurrentText(current);
  layout->addWidget(status_);
  layout->addSpacing(16);

  auto* messageCaption = makeLabel("Status message (optional)", {"muted", "small"});
  layout->addWidget(messageCaption, 0, Qt::AlignTop);
  layout->addSpacing(6);
  message_ = new QPlainTextEdit;
  message_->setObjectName("statusMessage");
  message_->setAccessibleName("Status message (optional)");
  message_->setTabChangesFocus(true);
  message_->setPlainText(text(*project_, "serviceStatusMessage").left(maxMessageLength));
  messageCaption->setBuddy(message_);
  layout->addWidget(message_);
  layout->addSpacing(6);
  auto* helper = makeLabel("Visible to everyone with access to this project.", {"muted", "small"});
  helper->setWordWrap(true);
  layout->addWidget(helper);
  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("statusError");
  errorLabel_->setWordWrap(true);
  layout->addSpacing(12);
  layout->addWidget(errorLabel_);
  layout->addStretch(1);

  const FormDialogFrame frame = frameFormDialog(this, column, 480, "Cancel", "Save status");
  scroll_ = frame.scroll;
  cancel_ = frame.cancel;
  cancel_->setObjectName("statusCancel");
  save_ = frame.accept;
  save_->setObjectName("statusSave");

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    limitMessage();
    fitMessageHeight();
  });
  render();
}

QString ServiceStatusEditor::status() const { return status_->currentText(); }
QString ServiceStatusEditor::message() const { return message_->toPlainText(); }

void ServiceStatusEditor::reject() {
  // While the status is being sent the dialog stays, so the outcome reaches the project.
  if (saving_) return;
  QDialog::reject();
}

void ServiceStatusEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitMessageHeight();
}

void ServiceStatusEditor::fitToWindow() { fitFormDialog(this, FormDialogFrame{scroll_, cancel_, save_}, column_, 480); }

void ServiceStatusEditor::limitMessage() { limitText(message_, maxMessageLength); }

void ServiceStatusEditor::fitMessageHeight() {
  // Three lines when empty, growing with the text up to six, then scrolling.
  int lines = 0;
  for (QTextBlock block = message_->document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
  lines = std::clamp(lines, 3, 6);
  const int chrome = message_->height() - message_->viewport()->height();
  const int margin = static_cast<int>(message_->document()->documentMargin() * 2);
  message_->setFixedHeight(lines * message_->fontMetrics().lineSpacing() + margin + std::max(chrome, 2));
  fitToWindow();
}

QCoro::Task<> ServiceStatusEditor::save() {
  if (saving_ || message_->toPlainText().size() > maxMessageLength) co_return;
  QPointer<ServiceStatusEditor> self(this);
  saving_ = true;
  error_.clear();
  render();
  const QString chosen = status();
  const QString note = message().trimmed();
  Json body = Json::object();
  body["status"] = chosen.toStdString();
  body["message"] = note.toStdString();
  try {
    co_await api_.request(
        QStringLiteral("/api/v1/projects/") + pathSegment(text(*project_, "id")) + QStringLiteral("/service-status"),
        body);
    if (!self) co_return;
    Json result = Json::object();
    result["serviceStatus"] = chosen.toStdString();
    result["serviceStatusMessage"] = note.toStdString();
    result_ = std::move(result);
    // Closing is the end of the dialog; saving stays on.
    QDialog::accept();
  } catch (...) {
    if (!self) co_return;
    saving_ = false;
    error_ = QStringLiteral("Could not update service status. Check your connection and permissions.");
    render();
    // The button that was pressed lost the focus while it was disabled.
    save_->setFocus();
  }
}

void ServiceStatusEditor::render() {
  status_->setEnabled(!saving_);
  message_->setReadOnly(saving_);
  message_->setEnabled(!saving_);
  cancel_->setEnabled(!saving_);
  save_->setEnabled(!saving_);
  save_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save status"));
  errorLabel_->setText(error_);
  const bool errorChanged = errorLabel_->isVisibleTo(this) != !error_.isEmpty();
  errorLabel_->setVisible(!error_.isEmpty());
  // The sentence appears under the form: the dialog grows to keep it in view.
  if (errorChanged) fitToWindow();
}

}  // namespace orvane
