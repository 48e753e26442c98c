/*
 * Edits a project record, or adds a project in create mode: its name, Jira keys, client
 * organisation and logo. The constructor copies the record into fields and members and ends with a
 * snapshot(), against which hasChanges() later decides whether closing needs a question.
 * loadOptions() supplies the organisations for chooseClient(), while pickLogo() and
 * useClientLogo() change the logo members; render() draws the result. save() and deleteProject()
 * share one FormSave, so they exclude each other, and both end in finish(), which pops the page
 * with a result.
 */
#include "projects_editor_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <stdexcept>

#include "logo_colour_tile.h"
#include "main_form_field.h"
#include "main_form_save.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_page_frame.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "platform_services_files.h"
#include "projects_access_page.h"
#include "projects_client_dialog.h"
#include "projects_records.h"
#include "refresh_confirm.h"

namespace orvane {
namespace {

const QString saveFailure =
    QStringLiteral("Could not save project. Check permissions, required fields and the SVG/PNG logo (up to 2 MB).");
const QString logoFailure = QStringLiteral("Choose a valid SVG or PNG up to 2 MB.");
// This sentence is also used as a state: loadOptions() compares the message with it, and render()
// shows the retry button when the message contains "load client". A new wording must keep those
// words or change render() too.
const QString optionsFailure = QStringLiteral("Could not load client organisations.");
const QString deleteFailure = QStringLiteral("Could not delete project.");

// The client organisation as a field that opens the chooser instead of a list of its own; the
// theme's drop-down look, focus ring and keys (Space, Alt+Down, F4) come with it.
class ClientField : public QComboBox {
 public:
  std::function<void()> onOpen;
  // The base method is left out on purpose of the field: calling it would drop down the combo
  // box's own list. Without onOpen, opening the field does nothing.
  void showPopup() override {
    if (onOpen) onOpen();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    // The arrow is centred in height and ends 10 pixels from the right edge. In a field of 300 by
    // 40 it starts at x = 300 - 20 - 10 = 270 and y = (40 - 20) / 2 = 10. It is drawn after the
    // base, so it lies on top.
    const int size = 20;
    icon(IconName::arrowDown, ThemeColour::muted)
        .paint(&painter, QRect(width() - size - 10, (height() - size) / 2, size, size), Qt::AlignCenter,
               isEnabled() ? QIcon::Normal : QIcon::Disabled);
  }
  // One entry at most: the wheel has nothing to scroll through.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

QLineEdit* lineField(const char* name, int limit, const QString& value) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  // Typing or pasting beyond the limit is refused by the field itself.
  field->setMaxLength(limit);
  // The limit is already in force here, so a longer stored value is cut to it as well.
  field->setText(value);
  return field;
}

}  // namespace

// options_ starts as an empty array, not as a null pointer, so the chooser gets a list even when
// loading the organisations has failed.
ProjectEditor::ProjectEditor(Api& api, SharedJson user, SharedJson project, PageServices services, QWidget* parent)
    : QWidget(parent),
      api_(api),
      user_(std::move(user)),
      project_(std::move(project)),
      services_(std::move(services)),
      options_(std::make_shared<const Json>(Json::array())),
      saving_(new FormSave(
          this, [this] { render(); }, [this] { return !closed(); })) {
  setObjectName("projectEditor");
  // Without a project the fields are filled from this empty object. It has to outlive record,
  // which refers to it.
  const Json none = Json::object();
  const Json& record = project_ ? *project_ : none;
  if (project_) {
    id_ = text(record, "id");
    const QString code = text(record, "clientCode");
    // An empty code is kept as no value at all, because save() tests clientCode_ to refuse a
    // project without a client.
    if (!code.isEmpty()) clientCode_ = code;
    clientName_ = text(record, "clientName");
    logoType_ = text(record, "logoType");
    logoData_ = text(record, "logoData");
  }

  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);

  name_ = lineField("projectName", projectNameLimit, text(record, "name"));
  softwareKey_ = lineField("jiraSoftwareKey", jiraKeyLimit, text(record, "jiraSoftwareKey"));
  serviceDeskKey_ = lineField("jiraServiceDeskKey", jiraKeyLimit, text(record, "jiraServiceDeskKey"));
  nameField_ = new FormField("Name", name_);
  softwareKeyField_ = new FormField("Jira Software Key", softwareKey_);
  serviceDeskKeyField_ = new FormField("Jira Service Desk Key", serviceDeskKey_);
  nameField_->messageLabel()->setObjectName("projectNameError");
  softwareKeyField_->messageLabel()->setObjectName("jiraSoftwareKeyError");
  serviceDeskKeyField_->messageLabel()->setObjectName("jiraServiceDeskKeyError");
  for (FormField* field : {nameField_, softwareKeyField_, serviceDeskKeyField_}) {
    column->addWidget(field);
    column->addSpacing(16);
  }

  // Only one of the two forms is built, and the choice is made once. render() tests client_ and
  // clientReadOnly_ to learn which one it has; retryOptions_ exists whenever client_ does.
  if (host() && editable()) {
    auto* field = new ClientField;
    field->setObjectName("clientField");
    field->setPlaceholderText("Select client organisation");
    field->onOpen = [this] { chooseClient(); };
    client_ = field;
    column->addWidget(new FormField("Client Organisation", client_));
    retryOptions_ = makeButton("Retry loading organisations", ButtonKind::text);
    retryOptions_->setObjectName("retryOptions");
    connect(retryOptions_, &QPushButton::clicked, this, [this] { loadOptions(); });
    column->addSpacing(4);
    column->addWidget(retryOptions_, 0, Qt::AlignLeft);
  } else {
    auto* row = new QWidget;
    row->setObjectName("clientReadOnly");
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    rowLayout->addWidget(makeLabel("Client Organisation"));
    clientReadOnly_ = makeLabel(clientName_, {"muted"});
    clientReadOnly_->setObjectName("clientName");
    clientReadOnly_->setWordWrap(true);
    rowLayout->addWidget(clientReadOnly_);
    column->addWidget(row);
  }

  column->addSpacing(24);
  column->addWidget(makeLabel("Project Logo (optional)", {"titleMedium"}));
  column->addSpacing(12);
  logoRow_ = new QHBoxLayout;
  logoRow_->setContentsMargins(0, 0, 0, 0);
  // This stretch stays the last item of the row: showLogo() inserts the preview at index 0, in
  // front of it, which keeps the logo at the left.
  logoRow_->addStretch(1);
  column->addLayout(logoRow_);
  column->addSpacing(12);
  auto* about = makeLabel("Uses the client organisation logo unless a project logo is set. SVG or PNG · maximum 2 MB.",
                          {"muted"});
  about->setWordWrap(true);
  column->addWidget(about);
  if (editable()) {
    auto* logoActions = new QWidget;
    auto* flow = new FlowLayout(12, 8, logoActions);
    chooseLogo_ = makeButton("Choose logo", ButtonKind::outlined);
    chooseLogo_->setObjectName("chooseLogo");
    chooseLogo_->setIcon(icon(IconName::upload, ThemeColour::brand));
    connect(chooseLogo_, &QPushButton::clicked, this, [this] { pickLogo(); });
    flow->addWidget(chooseLogo_);
    clientLogo_ = makeButton("Use client logo", ButtonKind::text);
    clientLogo_->setObjectName("useClientLogo");
    connect(clientLogo_, &QPushButton::clicked, this, [this] { useClientLogo(); });
    flow->addWidget(clientLogo_);
    column->addSpacing(12);
    column->addWidget(logoActions);
  }

  column->addSpacing(24);
  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("projectEditorError");
  errorLabel_->setWordWrap(true);
  errorLabel_->setContentsMargins(0, 0, 0, 12);
  column->addWidget(errorLabel_);

  auto* buttons = new QWidget;
  auto* buttonFlow = new FlowLayout(12, 12, buttons);
  save_ = makeButton("Save project", ButtonKind::filled);
  save_->setObjectName("saveProject");
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  access_ = makeButton("Manage staff access", ButtonKind::outlined);
  access_->setObjectName("manageAccess");
  connect(access_, &QPushButton::clicked, this, [this] { access(); });
  delete_ = makeButton("Delete project", ButtonKind::outlined);
  delete_->setObjectName("deleteProject");
  delete_->setProperty("danger", true);
  connect(delete_, &QPushButton::clicked, this, [this] { deleteProject(); });
  close_ = makeButton("Close", ButtonKind::text);
  close_->setObjectName("closeEditor");
  connect(close_, &QPushButton::clicked, this, [this] {
    if (Navigator* navigator = navigatorOf(this)) navigator->requestPop(this);
  });
  for (QPushButton* button : {save_, access_, delete_, close_}) {
    button->setAutoDefault(false);
    buttonFlow->addWidget(button);
  }
  // Visibility is settled once here, while render() only enables and disables these buttons.
  // Access and deletion need a project that is already stored, and access also needs a host user.
  save_->setVisible(editable());
  access_->setVisible(!createMode() && editable() && host());
  delete_->setVisible(!createMode() && editable());
  column->addWidget(buttons);
  column->addStretch(1);

  auto* canvas = new QWidget;
  auto* centred = new CentredLayout(780, canvas);
  centred->addWidget(form);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  titleBar_ = new TitleBar(this);
  titleBar_->setTitle(createMode() ? "Add project" : "Project details");
  outer->addWidget(titleBar_);
  outer->addWidget(listScroll(canvas, "projectEditorScroll"), 1);

  render();
  // Taken from the filled fields and not from the record, so a stored value that a field has cut
  // doesn't count as a change by the user.
  opened_ = snapshot();
  // The same condition as for building the chooser, the one place where the options are used.
  if (host() && editable()) loadOptions();
}

// The values that decide whether the form has changed. The client's name is left out because it
// follows the code, and a missing code compares as empty. Only values are compared, so a name
// changed from Alpha to Beta and back counts as unchanged.
std::vector<QString> ProjectEditor::snapshot() const {
  return {name_->text(), softwareKey_->text(), serviceDeskKey_->text(), clientCode_.value_or(QString()), logoType_,
          logoData_};
}

QString ProjectEditor::projectName() const { return project_ ? text(*project_, "name") : QString(); }

bool ProjectEditor::hasChanges() const { return snapshot() != opened_; }

QCoro::Task<bool> ProjectEditor::mayClose() {
  if (!hasChanges()) co_return true;
  const bool discard = co_await confirmDiscard(this);
  co_return discard;
}

void ProjectEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The form starts at its first field; the navigator hands the focus to it when the page shows.
  if (!shownOnce_ && editable()) name_->setFocus(Qt::OtherFocusReason);
  // Later showings leave the focus alone, so a page that is shown again doesn't jump back to the
  // name.
  shownOnce_ = true;
}

ProjectEditor::~ProjectEditor() {
  // What was typed goes with the page.
  for (QLineEdit* field : {name_, softwareKey_, serviceDeskKey_}) field->clear();
}

// A new project can be edited by whoever has the page open, a stored one only if its record
// carries canEdit. The actions test this again for themselves and don't rely on their buttons
// being hidden.
bool ProjectEditor::editable() const { return createMode() || (project_ && flag(*project_, "canEdit")); }

bool ProjectEditor::host() const { return user_ && isHostUser(*user_); }

// Catches the time in which the page has left the navigator but is not yet deleted, when a
// QPointer is still set. Without a navigator the page counts as open.
bool ProjectEditor::closed() const {
  auto* self = const_cast<ProjectEditor*>(this);
  const Navigator* navigator = navigatorOf(self);
  return navigator && navigator->indexOf(self) < 0;
}

// Callers make this their last step, since the page is on its way out afterwards. Without a
// navigator nothing happens and the page stays.
void ProjectEditor::finish(std::optional<Json> result) {
  if (Navigator* navigator = navigatorOf(this)) navigator->pop(this, std::move(result));
}

bool ProjectEditor::busy() const { return saving_->busy(); }

const QString& ProjectEditor::errorText() const { return saving_->message(); }

// Redraws from the members and leaves the contents of the three text fields alone, so it may run
// while the user is in the middle of typing.
void ProjectEditor::render() {
  const bool saving = busy();
  const QString& message = errorText();
  const bool edit = editable() && !saving;
  for (QLineEdit* field : {name_, softwareKey_, serviceDeskKey_}) field->setEnabled(edit);
  if (client_) {
    {
      // The box holds just the chosen name and is emptied and refilled at each redraw; the blocker
      // keeps these passing states from being signalled. Index -1 makes the placeholder text
      // appear.
      QSignalBlocker quiet(client_);
      client_->clear();
      if (!clientName_.isEmpty()) client_->addItem(clientName_);
      client_->setCurrentIndex(clientName_.isEmpty() ? -1 : 0);
    }
    client_->setEnabled(!saving && !loadingOptions_);
    retryOptions_->setVisible(message.contains(QStringLiteral("load client")));
    retryOptions_->setEnabled(!loadingOptions_);
  }
  if (clientReadOnly_) clientReadOnly_->setText(clientName_);
  showLogo();
  if (chooseLogo_) chooseLogo_->setEnabled(!saving);
  if (clientLogo_) {
    // With empty logoData_ there is no project logo to give up, so the button has nothing to do.
    clientLogo_->setVisible(!logoData_.isEmpty());
    clientLogo_->setEnabled(!saving);
  }
  errorLabel_->setText(message);
  errorLabel_->setVisible(!message.isEmpty());
  save_->setText(saving ? QStringLiteral("Please wait…") : QStringLiteral("Save project"));
  for (QPushButton* button : {save_, access_, delete_, close_}) button->setEnabled(!saving);
}

// The preview follows an order of precedence: the project's own logo, then that of a client chosen
// on this page, then the client logo in the stored record.
void ProjectEditor::showLogo() {
  Json shown = Json::object();
  if (!logoData_.isEmpty()) {
    shown["logoType"] = logoType_.toStdString();
    shown["logoData"] = logoData_.toStdString();
  } else if (chosenClientLogo_) {
    // A chosen client without a logo leaves the record empty and still ends the search here.
    // Otherwise the last branch would bring back the logo of the former client.
    if (!text(*chosenClientLogo_, "logoData").isEmpty()) shown = *chosenClientLogo_;
  } else if (project_) {
    // Without a logo of its own the project shows its client's.
    for (const auto& [from, to] : {std::pair{"clientLogoType", "logoType"}, std::pair{"clientLogoData", "logoData"}})
      if (auto it = project_->find(from); it != project_->end()) shown[to] = *it;
  }
  // Redraws are frequent, so the preview is rebuilt only for a different logo. logo_ is tested
  // too, because at the first call there is no preview yet, whatever the records say.
  if (logo_ && shown == shownLogo_) return;
  // Deleting the widget also takes it out of the row, so the new one can go in at index 0 again.
  delete logo_;
  logo_ = new OrganisationLogo(shown);
  logo_->setObjectName("projectLogoPreview");
  logo_->setAccessibleName(logoAccessibleName(name_ ? name_->text().trimmed() : QString()));
  shownLogo_ = std::move(shown);
  logoRow_->insertWidget(0, logo_);
  // A widget added to a page already on screen stays hidden until told otherwise.
  logo_->show();
}

// Empty logoData_ means that the project has no logo of its own. The type is cleared with it, so
// that save() doesn't send a type without data.
void ProjectEditor::useClientLogo() {
  if (busy()) return;
  logoType_.clear();
  logoData_.clear();
  render();
}

// All three fields are checked even after one has failed, so the messages appear together, and an
// empty message clears an old one. If the name and the service desk key fail, both are marked and
// the focus goes to the name.
bool ProjectEditor::validate() {
  struct Check {
    ProjectField field;
    QLineEdit* edit;
    FormField* shown;
  };
  QLineEdit* firstFailed = nullptr;
  for (const Check& check : {Check{ProjectField::name, name_, nameField_},
                             Check{ProjectField::jiraSoftwareKey, softwareKey_, softwareKeyField_},
                             Check{ProjectField::jiraServiceDeskKey, serviceDeskKey_, serviceDeskKeyField_}}) {
    const QString message = projectFieldError(check.field, check.edit->text());
    check.shown->setMessage(message);
    if (!message.isEmpty() && !firstFailed) firstFailed = check.edit;
  }
  if (firstFailed) firstFailed->setFocus(Qt::OtherFocusReason);
  return !firstFailed;
}

// For the id 42 this gives /api/v1/projects/42, and with the action "delete"
// /api/v1/projects/42/delete. Without an id it is /api/v1/projects, to which a new project is
// sent.
QString ProjectEditor::projectPath(const QString& action) const {
  // Throws for an id that is no path segment, which fails the request.
  QString path = id_ ? QStringLiteral("/api/v1/projects/") + pathSegment(*id_) : QStringLiteral("/api/v1/projects");
  if (!action.isEmpty()) path += QLatin1Char('/') + action;
  return path;
}

QCoro::Task<> ProjectEditor::save() {
  if (busy() || !editable()) co_return;
  if (!validate()) co_return;
  // The client has no place for a message at its field in validate(), so this one goes to the
  // page's message line. It comes before begin(), so the page doesn't turn busy for a form that
  // can't be sent.
  if (!clientCode_) {
    saving_->setMessage(QStringLiteral("Select a client organisation."));
    co_return;
  }
  QPointer<ProjectEditor> self(this);
  if (!saving_->begin()) co_return;
  // The body is used twice: it is sent, and after a success its values go into the shared record.
  // The record therefore shows what was sent and not the raw text of the fields.
  const Json body = projectPayload(
      ProjectForm{name_->text(), softwareKey_->text(), serviceDeskKey_->text(), *clientCode_, logoType_, logoData_});
  const SavePath path([this] { return projectPath(); });
  const bool saved = co_await saving_->send(api_, path, body, saveFailure, save_);
  if (!self || !saved) co_return;
  saving_->finish();
  // The record is the very one the project page and the list show: they show the edit at once.
  if (project_) {
    Json& record = *project_;
    for (const char* key : {"name", "jiraSoftwareKey", "jiraServiceDeskKey", "clientCode", "logoType", "logoData"})
      record[key] = body[key];
    record["clientName"] = clientName_.toStdString();
    // The client's logo is not among the keys copied from the body. It is replaced only if a
    // client was chosen on this page; otherwise the one in the record still applies.
    if (chosenClientLogo_) {
      record["clientLogoType"] = chosenClientLogo_->value("logoType", "");
      record["clientLogoData"] = chosenClientLogo_->value("logoData", "");
    }
  }
  // Popping comes after the record is updated, so whoever receives the result already finds the
  // new values in it.
  finish(Json{{"saved", true}});
}

QCoro::Task<> ProjectEditor::deleteProject() {
  // Without an id the path would become /api/v1/projects/delete, which names no project.
  if (busy() || !id_ || !editable()) co_return;
  QPointer<ProjectEditor> self(this);
  // A local, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
  Confirmation question{
      projectName().isEmpty() ? QStringLiteral("Delete project?")
                              : QStringLiteral("Delete project ") + projectName() + QLatin1Char('?'),
      "This permanently deletes the project and its access grants. It does not delete anything in Jira.", "Delete"};
  question.destructive = true;
  const bool yes = co_await confirm(this, question);
  // While the question was open the page may have been closed or another action may have begun, so
  // both are tested again. begin() is last, so that a declined question doesn't leave the page
  // busy.
  if (!yes || !self || self->closed() || !saving_->begin()) co_return;
  const SavePath path([this] { return projectPath(QStringLiteral("delete")); });
  const Json body = Json::object();
  const bool deleted = co_await saving_->send(api_, path, body, deleteFailure, delete_);
  if (!self || !deleted) co_return;
  saving_->finish();
  // The page that opened the editor shows a project that is gone now: it is told so.
  finish(Json{{"deleted", true}});
}

QCoro::Task<> ProjectEditor::access() {
  if (busy() || !id_ || !editable() || !host()) co_return;
  // Looked up before the access page is created; otherwise a missing navigator would leave behind
  // a widget that nobody owns.
  Navigator* navigator = navigatorOf(this);
  if (!navigator) co_return;
  // Nothing to do afterwards: a saved access closes this page along with the access page.
  co_await navigator->push(new ProjectAccess(api_, *id_));
}

QCoro::Task<> ProjectEditor::pickLogo() {
  if (busy() || picking_ || !editable()) co_return;
  QPointer<ProjectEditor> self(this);
  // Keeps a second file chooser from opening during the wait. It is reset below after a failure
  // too, or the button would stay without effect.
  picking_ = true;
  std::optional<QString> path;
  bool failed = false;
  try {
    // Built before the wait: g++ 12 cannot keep a braced list of literals inside a co_await.
    const QString label = QStringLiteral("SVG or PNG");
    QStringList extensions;
    extensions << QStringLiteral("svg") << QStringLiteral("png");
    path = co_await services_.pickFile(this, label, extensions);
  } catch (...) {
    failed = true;
  }
  if (!self || self->closed()) co_return;
  picking_ = false;
  // A cancelled chooser gives no path and no error, and the page stays as it was. A chooser that
  // threw goes on to the failure message.
  if (!failed && !path) co_return;
  if (!failed) {
    const FileRead file = readUserFile(*path, projectLogoFileLimit);
    // An empty file would read as "no own logo": the choice would silently undo itself.
    if (file.outcome == FileRead::Outcome::read && !file.bytes.isEmpty()) {
      // The logo is kept as Base64 text, which fits into JSON: 4 characters for each group of up
      // to 3 bytes, so 5 bytes become 8 characters. Base64 is plain ASCII, so the Latin-1
      // conversion loses nothing.
      logoData_ = QString::fromLatin1(file.bytes.toBase64());
      logoType_ = logoTypeForFile(*path);
      render();
      co_return;
    }
  }
  // Reached when the chooser threw, the file could not be read or it was empty. The previous logo
  // members are untouched.
  saving_->setMessage(logoFailure);
}

QCoro::Task<> ProjectEditor::loadOptions() {
  if (loadingOptions_) co_return;
  QPointer<ProjectEditor> self(this);
  // Set before the redraw below, so that the client field and the retry button are disabled while
  // the request runs.
  loadingOptions_ = true;
  // A retry takes its own failure sentence away; any other message stays.
  if (errorText() == optionsFailure)
    saving_->setMessage({});
  else
    render();
  try {
    const QString path = QStringLiteral("/api/v1/projects/options");
    const std::optional<Json> answer = co_await api_.request(path);
    if (!self || self->closed()) co_return;
    if (!answer) throw ApiFormatError("The answer is empty");
    // The array is replaced and not altered, so a dialog that still shares the old one keeps its
    // records intact.
    options_ = std::make_shared<const Json>(listIn(*answer, "organisations"));
  } catch (...) {
    if (!self || self->closed()) co_return;
    // Cleared before the message is set, so that a redraw caused by it shows a retry button that
    // can be pressed. options_ keeps what it held before.
    loadingOptions_ = false;
    saving_->setMessage(optionsFailure);
    co_return;
  }
  loadingOptions_ = false;
  render();
}

QCoro::Task<> ProjectEditor::chooseClient() {
  if (busy() || loadingOptions_ || choosing_ || !host() || !editable()) co_return;
  QPointer<ProjectEditor> self(this);
  choosing_ = true;
  // The dialog is a child of this page and may be deleted during the wait, hence a QPointer for it
  // as well as for the page.
  QPointer<ClientOrganisationDialog> dialog = new ClientOrganisationDialog(options_, this);
  co_await showDialog(dialog);
  if (!self) co_return;
  // Reset before the result is looked at, so the field can be opened again after a cancelled
  // choice.
  choosing_ = false;
  std::optional<Json> chosen;
  if (dialog) {
    // The choice is copied out before the dialog is given up for deletion.
    chosen = dialog->chosen();
    dialog->deleteLater();
  }
  if (!chosen || self->closed()) co_return;
  const QString code = text(*chosen, "code");
  // An organisation without a code counts as none chosen, and save() then asks for a client.
  clientCode_ = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
  clientName_ = text(*chosen, "name");
  // Filled in even if the organisation has no logo, with two empty strings. showLogo() and save()
  // can thus tell a chosen client without a logo from no choice at all.
  chosenClientLogo_ = Json{{"logoType", text(*chosen, "logoType").toStdString()},
                           {"logoData", text(*chosen, "logoData").toStdString()}};
  render();
  // client_ needs no test here: host() and editable(), checked at the start, are the conditions
  // under which the constructor builds it.
  client_->setFocus();
}

// The editor comes back without a parent, so the caller has to place it somewhere or delete it.
QWidget* makeProjectEditor(Api& api, SharedJson user, SharedJson project, PageServices services) {
  return new ProjectEditor(api, std::move(user), std::move(project), std::move(services));
}

}  // namespace orvane
