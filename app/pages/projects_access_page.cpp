/*
 * Lets staff be ticked for access to one project and sends the ticked ids as one complete list.
 * The constructor builds the frame and starts load(), which fills staff_ and selected_ and has
 * buildRows() turn them into check boxes. A tick goes through setSelected() into selected_, and
 * save() sends that list once the user has confirmed. render() draws the page from staff_,
 * loading_ and the FormSave. After a wait the coroutines first check that the page still exists.
 */
#include "projects_access_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "main_check_box.h"
#include "main_form_save.h"
#include "main_navigator.h"
#include "main_page_frame.h"
#include "main_page_widgets.h"
#include "main_widgets.h"
#include "refresh_confirm.h"

namespace orvane {
ProjectAccess::ProjectAccess(Api& api, QString projectId, QWidget* parent)
    : QWidget(parent),
      api_(api),
      projectId_(std::move(projectId)),
      saving_(new FormSave(
          this, [this] { render(); }, [this] { return !closed(); })) {
  setObjectName("projectAccess");

  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Only the list and the filler at the end may grow: the list up to the height of its rows, the
  // filler takes the rest, so the button stays under a short list and in view under a long one.
  auto fixedHeight = [](QWidget* widget) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    widget->setSizePolicy(policy);
  };
  auto* intro = makeLabel(
      "Grant access to Orvane staff. Clients automatically see projects linked to their organisation. Administrator "
      "status does not bypass project access.");
  intro->setObjectName("accessIntro");
  intro->setWordWrap(true);
  intro->setContentsMargins(24, 24, 24, 24);
  fixedHeight(intro);
  layout->addWidget(intro);
  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("accessError");
  errorLabel_->setWordWrap(true);
  errorLabel_->setContentsMargins(24, 0, 24, 12);
  fixedHeight(errorLabel_);
  layout->addWidget(errorLabel_);

  loadButton_ = makeButton("Load staff", ButtonKind::text);
  loadButton_->setObjectName("loadStaff");
  // The returned task is dropped, and a QCoro task runs on without its handle. That is why load()
  // itself has to watch for the end of the page.
  connect(loadButton_, &QPushButton::clicked, this, [this] { load(); });
  auto* loadRow = new QHBoxLayout;
  loadRow->setContentsMargins(16, 0, 24, 0);
  loadRow->addWidget(loadButton_);
  loadRow->addStretch(1);
  layout->addLayout(loadRow);
  spinner_ = centredSpinner("accessLoading", "staff access");
  fixedHeight(spinner_);
  layout->addWidget(spinner_);
  listSlot_ = new QVBoxLayout;
  listSlot_->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(listSlot_, 1);

  save_ = makeButton("Save access", ButtonKind::filled);
  save_->setObjectName("saveAccess");
  // Inside a dialog push buttons are auto-default, and Enter could then press this one.
  save_->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  auto* saveRow = new QHBoxLayout;
  saveRow->setContentsMargins(24, 24, 24, 24);
  saveRow->addWidget(save_);
  saveRow->addStretch(1);
  layout->addLayout(saveRow);
  auto* filler = new QWidget;
  filler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  layout->addWidget(filler);

  auto* body = new QWidget;
  auto* centred = new CentredLayout(780, body);
  centred->addWidget(column);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* titleBar = new TitleBar(this);
  titleBar->setTitle("Project staff access");
  outer->addWidget(titleBar);
  outer->addWidget(body, 1);

  // load() runs at once up to its first wait, so the widgets that render() touches must exist by
  // now.
  render();
  load();
}

// A page outside a navigator counts as open; inside one it is closed as soon as its index is below
// 0. A QPointer can't tell this, because it stays set until the page is deleted.
bool ProjectAccess::closed() const {
  auto* self = const_cast<ProjectAccess*>(this);
  const Navigator* navigator = navigatorOf(self);
  return navigator && navigator->indexOf(self) < 0;
}

// An id is held at most once. With a and b selected, adding a changes nothing, adding c gives a,
// b, c, and removing a then gives b, c.
void ProjectAccess::setSelected(const QString& userId, bool selected) {
  auto it = std::find(selected_.begin(), selected_.end(), userId);
  if (selected && it == selected_.end()) selected_.push_back(userId);
  if (!selected && it != selected_.end()) selected_.erase(it);
}

QCoro::Task<> ProjectAccess::load() {
  // Only while the list is absent: a second list would undo what was checked in the first.
  if (loading_ || staff_) co_return;
  QPointer<ProjectAccess> self(this);
  // Set before the first wait, so that a second call stops at the test above, and before the
  // message, so that a redraw caused by it can show the spinner.
  loading_ = true;
  saving_->setMessage({});
  try {
    const QString path = QStringLiteral("/api/v1/projects/") + pathSegment(projectId_) + QStringLiteral("/access");
    const std::optional<Json> answer = co_await api_.request(path);
    if (!self || self->closed()) co_return;
    if (!answer) throw ApiFormatError("The answer is empty");
    const Json& users = listIn(*answer, "users");
    // staff_ takes its own copy, as the answer ends with this coroutine. The selection is filled
    // next and the rows come last, because buildRows() reads both.
    staff_ = users;
    for (const Json& user : *staff_)
      if (flag(user, "granted")) setSelected(text(user, "id"), true);
    buildRows();
  } catch (...) {
    if (!self || self->closed()) co_return;
    // Reset before the message is set, so that a redraw caused by it offers the button again
    // instead of the spinner.
    loading_ = false;
    saving_->setMessage(QStringLiteral("Could not load staff access."));
    co_return;
  }
  loading_ = false;
  render();
}

// Needs staff_ to be set, as it is read unchecked. Deleting list_ does nothing while there is no
// list yet.
void ProjectAccess::buildRows() {
  delete list_;
  auto* column = new QWidget;
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(8, 0, 8, 0);
  rows->setSpacing(2);
  for (const Json& user : *staff_) {
    const QString id = text(user, "id");
    auto* row = new CheckBox(text(user, "name"));
    row->setDetail(text(user, "email"));
    row->setObjectName("staffRow");
    row->setProperty("userId", id);
    // Checked before the signal is connected, so the initial state doesn't run back into
    // setSelected().
    row->setChecked(std::find(selected_.begin(), selected_.end(), id) != selected_.end());
    connect(row, &CheckBox::toggled, this, [this, id](bool on) { setSelected(id, on); });
    rows->addWidget(row);
  }
  rows->addStretch(1);
  list_ = listScroll(column, "staffList");
  // As tall as its rows, no taller: the space below goes to the page's filler.
  list_->setMaximumHeight(column->sizeHint().height());
  listSlot_->addWidget(list_);
}

bool ProjectAccess::saving() const { return saving_->busy(); }

const QString& ProjectAccess::errorText() const { return saving_->message(); }

void ProjectAccess::render() {
  const bool saving = this->saving();
  errorLabel_->setText(errorText());
  errorLabel_->setVisible(!errorText().isEmpty());
  // One of three is shown in this place: the button without staff and without a load, the spinner
  // without staff during a load, and the list once staff_ is set.
  loadButton_->setVisible(!staff_ && !loading_);
  spinner_->setVisible(!staff_ && loading_);
  if (list_) {
    list_->setVisible(staff_.has_value());
    // The rows are found by the object name that buildRows() gives them; the two names must stay
    // the same.
    for (CheckBox* row : list_->findChildren<CheckBox*>("staffRow")) row->setEnabled(!saving);
  }
  save_->setEnabled(staff_.has_value() && !saving);
  save_->setText(saving ? QStringLiteral("Saving…") : QStringLiteral("Save access"));
}

QCoro::Task<> ProjectAccess::save() {
  // Without a loaded list selected_ may be empty, and sending it would leave nobody selected.
  if (!staff_ || saving()) co_return;
  QPointer<ProjectAccess> self(this);
  // A local, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
  const Confirmation question{"Save staff access?",
                              "Only selected staff will see this project. If you remove yourself, you will lose "
                              "access immediately, even if you created the project or are an administrator.",
                              "Save"};
  const bool yes = co_await confirm(this, question);
  // The page may have been closed while the question was open. begin() stands last, so the page
  // turns busy only when the list is really going to be sent.
  if (!yes || !self || self->closed() || !saving_->begin()) co_return;
  Json ids = Json::array();
  for (const QString& id : selected_) ids.push_back(id.toStdString());
  Json body = Json::object();
  body["userIds"] = std::move(ids);
  // The path is passed as a function, so it is worked out when it is asked for, and an id that
  // pathSegment() refuses throws there and not here.
  const SavePath path(
      [this] { return QStringLiteral("/api/v1/projects/") + pathSegment(projectId_) + QStringLiteral("/access"); });
  const QString failure = QStringLiteral("Could not save staff access.");
  const bool saved = co_await saving_->send(api_, path, body, failure, save_);
  // After a failure the rows keep their ticks, so the user can try again.
  if (!self || !saved) co_return;
  saving_->finish();
  // Back to the tabs: the editor and the project page below may show a project the user can no
  // longer see.
  if (Navigator* navigator = navigatorOf(this)) navigator->closeAllAboveRoot();
}

}  // namespace orvane
