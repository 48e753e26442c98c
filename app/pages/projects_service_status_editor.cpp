#include "projects_service_status_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "main_form_field.h"
#include "main_form_save.h"
#include "main_notice.h"
#include "main_page_widgets.h"
#include "main_widgets.h"

namespace orvane {

ServiceStatusEditor::ServiceStatusEditor(Api& api, SharedJson project, QWidget* parent)
    : FormDialog(parent), api_(api), project_(std::move(project)), saving_(new FormSave(this, [this] { render(); })) {
  setObjectName("serviceStatusEditor");
  setWindowTitle("Update service status");
  setModal(true);
  if (!project_) project_ = std::make_shared<Json>(Json::object());

  auto* column = new QWidget;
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

  status_ = new ChoiceBox;
  status_->setObjectName("statusChoice");
  status_->addItems({"Healthy", "Degraded", "Outage"});
  const QString current = [this] {
    auto it = project_->find("serviceStatus");
    return it != project_->end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                    : QStringLiteral("Healthy");
  }();
  // A status the server does not send is shown as it is, so nothing changes unseen.
  if (status_->findText(current) < 0) status_->addItem(current);
  status_->setCurrentText(current);
  layout->addWidget(new FormField("Service status", status_));
  layout->addSpacing(16);

  message_ = new QPlainTextEdit;
  message_->setObjectName("statusMessage");
  message_->setTabChangesFocus(true);
  message_->setPlainText(text(*project_, "serviceStatusMessage").left(maxMessageLength));
  auto* messageField = new FormField("Status message (optional)", message_);
  messageField->setHelper("Visible to everyone with access to this project.");
  layout->addWidget(messageField);
  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("statusError");
  errorLabel_->setWordWrap(true);
  layout->addSpacing(12);
  layout->addWidget(errorLabel_);
  layout->addStretch(1);

  setForm(column, 480, "Cancel", "Save status");
  cancel_ = cancelButton();
  cancel_->setObjectName("statusCancel");
  save_ = acceptButton();
  save_->setObjectName("statusSave");
  // Enter on the status choice saves; in the message it is a line break, on Cancel it cancels.
  save_->setDefault(true);

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    limitText(message_, maxMessageLength);
    fitToContent();
  });
  render();
}

QString ServiceStatusEditor::status() const { return status_->currentText(); }
QString ServiceStatusEditor::message() const { return message_->toPlainText(); }

bool ServiceStatusEditor::saving() const { return saving_->busy(); }

const QString& ServiceStatusEditor::errorText() const { return saving_->message(); }

void ServiceStatusEditor::reject() {
  // While the status is being sent the dialog stays, so the outcome reaches the project.
  if (saving()) return;
  QDialog::reject();
}

// Three lines when empty, growing with the text up to six, then scrolling.
void ServiceStatusEditor::fitFields() { fitTextLines(message_, 3, 6); }

QCoro::Task<> ServiceStatusEditor::save() {
  if (saving() || message_->toPlainText().size() > maxMessageLength) co_return;
  QPointer<ServiceStatusEditor> self(this);
  if (!saving_->begin()) co_return;
  const QString chosen = status();
  const QString note = message().trimmed();
  Json body = Json::object();
  body["status"] = chosen.toStdString();
  body["message"] = note.toStdString();
  const SavePath path([this] {
    return QStringLiteral("/api/v1/projects/") + pathSegment(text(*project_, "id")) + QStringLiteral("/service-status");
  });
  const QString failure = QStringLiteral("Could not update service status. Check your connection and permissions.");
  const bool saved = co_await saving_->send(api_, path, body, failure, save_);
  if (!self || !saved) co_return;
  Json result = Json::object();
  result["serviceStatus"] = chosen.toStdString();
  result["serviceStatusMessage"] = note.toStdString();
  result_ = std::move(result);
  // Closing is the end of the dialog; saving stays on. The notice goes to the window under it.
  QDialog::accept();
  showTransientNotice(this, QStringLiteral("Service status saved"));
}

void ServiceStatusEditor::render() {
  const bool busy = saving();
  status_->setEnabled(!busy);
  message_->setReadOnly(busy);
  message_->setEnabled(!busy);
  cancel_->setEnabled(!busy);
  save_->setEnabled(!busy);
  save_->setText(busy ? QStringLiteral("Saving…") : QStringLiteral("Save status"));
  errorLabel_->setText(errorText());
  const bool errorChanged = errorLabel_->isVisibleTo(this) != !errorText().isEmpty();
  errorLabel_->setVisible(!errorText().isEmpty());
  // The sentence appears under the form: the dialog grows to keep it in view.
  if (errorChanged) fitToContent();
}

}  // namespace orvane
