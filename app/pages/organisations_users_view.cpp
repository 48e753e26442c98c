/*
 * Shows the accounts of one organisation as cards and sends the changes made to them. An action
 * asks through a dialog where it needs to, then goes through perform(), which sends the request,
 * tells the owner, reloads the list and gives the focus back; Login-As has its own shorter path.
 * load() replaces the list and the rights together and raises a version number, by which render()
 * knows when the cards must be rebuilt. The methods that wait are coroutines that can outlive the
 * view, so after a wait they check a QPointer to it before touching a member.
 */
#include "organisations_users_view.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

#include "main_form_save.h"
#include "main_icons.h"
#include "main_page_widgets.h"
#include "main_widgets.h"
#include "organisations_saved_dialog.h"
#include "organisations_user_dialog.h"
#include "organisations_users_records.h"
#include "refresh_area.h"
#include "refresh_confirm.h"

namespace orvane {

// No method changes locked_ or the viewer later, so a different lock state needs a new view. The
// callback given to saving_ calls render(), which uses the widgets created below.
OrganisationUsers::OrganisationUsers(Api& api, QString code, std::function<void()> onChange, bool locked,
                                     UsersViewer viewer, PageServices services, QWidget* parent)
    : QWidget(parent),
      api_(api),
      code_(std::move(code)),
      onChange_(std::move(onChange)),
      locked_(locked),
      viewer_(std::move(viewer)),
      services_(std::move(services)),
      saving_(new FormSave(this, [this] { render(); })) {
  setObjectName("organisationUsers");

  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  // Room for the list's focus ring around the cards.
  layout->setContentsMargins(4, 16, 4, 16);
  layout->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  auto* title = makeLabel("Users", {"titleLarge"});
  title->setObjectName("usersTitle");
  header->addWidget(title, 1);
  refresh_ = makeIconButton(IconName::refresh, "Refresh users");
  refresh_->setObjectName("usersRefresh");
  // The returned task is dropped here. A QCoro task starts at once and runs on without its Task
  // object, so load() has to notice by itself when the view has gone.
  connect(refresh_, &QToolButton::clicked, this, [this] { load(); });
  header->addWidget(refresh_);
  add_ = makeIconButton(IconName::add, "Add user", true);
  add_->setObjectName("addUserButton");
  // A null record means a new account.
  connect(add_, &QToolButton::clicked, this, [this] { edit(nullptr); });
  header->addWidget(add_);
  layout->addLayout(header);

  lockText_ = makeLabel("Save authentication changes before managing users.", {"muted"});
  lockText_->setObjectName("usersLockText");
  lockText_->setWordWrap(true);
  layout->addWidget(lockText_);
  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("usersError");
  errorLabel_->setWordWrap(true);
  layout->addWidget(errorLabel_);
  spinner_ = centredSpinner("usersLoading");
  layout->addWidget(spinner_);
  empty_ = makeLabel("No users yet.", {"muted"});
  empty_->setObjectName("usersEmpty");
  layout->addWidget(empty_);
  cards_ = new QWidget;
  cardsLayout_ = new QVBoxLayout(cards_);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(10);
  layout->addWidget(cards_);
  layout->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new RefreshArea([this] { return load(); }, listScroll(column, "usersList")));
  // Drawn once before loading: users_ is still empty, so the spinner shows until the first answer.
  render();
  load();
}

void OrganisationUsers::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The refresh button comes and goes with the mobile layout.
  render();
}

QString OrganisationUsers::pathOf(const Json& user, const char* action) const {
  // For an id of 42 and the action "role" the path ends in "/42/role"; without an action it ends
  // in "/42", which is where edits go.
  try {
    QString path = organisationUsersPath(code_) + QLatin1Char('/') + pathSegment(text(user, "id"));
    if (action) path += QLatin1Char('/') + QLatin1String(action);
    return path;
  } catch (const std::invalid_argument&) {
    // Callers pass the empty path on unchecked, and perform() turns it into a failure.
    return {};
  }
}

namespace {
// The account as a person reads it: its name, else its address.
QString nonEmptyName(const Json& user) {
  const QString name = text(user, "displayName");
  return name.isEmpty() ? text(user, "email") : name;
}
}  // namespace

bool OrganisationUsers::own(const Json& user) const {
  // Without the first test, an account whose id reads as empty would match a viewer without an id.
  return !viewer_.ownId.isEmpty() && text(user, "id") == viewer_.ownId;
}

QCoro::Task<> OrganisationUsers::load() {
  QPointer<OrganisationUsers> self(this);
  // Numbers this load so that only the latest one counts. If a refresh starts load 5 while load 4
  // is waiting, the answer to 4 finds loads_ at 5 and is dropped, whether it succeeded or failed.
  const int mine = ++loads_;
  try {
    const QString path = organisationUsersPath(code_);
    std::optional<Json> answer = co_await api_.request(path);
    // The order of the tests matters: loads_ is a member and may be read only while the view
    // exists.
    if (!self || mine != loads_) co_return;
    if (!answer) throw ApiFormatError("The answer is empty");
    // Parsed into a local first, so an answer that cannot be read leaves the previous list and
    // rights in place.
    OrganisationUserList list = organisationUserList(*answer);
    users_ = std::move(list.users);
    readOnly_ = list.readOnly;
    mayChangeRoles_ = list.mayChangeRoles;
    mayDelete_ = list.mayDelete;
    mayEdit_ = list.mayEdit;
    // Without a new version render() would keep the old cards. It is raised before the message is
    // set, so a redraw from there finds the new list and rights.
    ++listVersion_;
    saving_->setMessage({});
  } catch (...) {
    if (!self || mine != loads_) co_return;
    // A list loaded earlier stays on screen below this message; without one, the message takes the
    // place of the spinner.
    saving_->setMessage(QStringLiteral("Could not load users. Check connection and permissions."));
  }
}

QCoro::Task<> OrganisationUsers::edit(const SharedJson& user) {
  // A copy, because the parameter is a reference and may name a temporary, as in edit(nullptr),
  // that is gone once this coroutine waits.
  const SharedJson record = user;
  QPointer<OrganisationUsers> self(this);
  // Must come before the dialog opens, since the dialog takes the focus.
  if (record) rememberFocus(*record);
  QPointer<OrganisationUserDialog> dialog =
      new OrganisationUserDialog(record.get(), readOnly_, this, record && own(*record));
  const bool saved = co_await showDialog(dialog);
  if (!self) co_return;
  std::optional<Json> payload;
  // The dialog is a child of this view and could be deleted during the wait, hence the QPointer.
  // It does not delete itself on closing, so that is done here after the payload has been copied.
  if (dialog) {
    if (saved) payload = dialog->payload();
    dialog->deleteLater();
  }
  if (!payload) co_return;
  // A new account is posted to the list's own path, an existing one to the path of its id.
  const QString path = record ? pathOf(*record) : organisationUsersPath(code_);
  co_await perform(path, *payload);
}

QCoro::Task<> OrganisationUsers::changeRole(const SharedJson& user) {
  const SharedJson record = user;
  if (!record) co_return;
  QPointer<OrganisationUsers> self(this);
  rememberFocus(*record);
  const bool administrator = text(*record, "role") == QLatin1String("administrator");
  const std::optional<QString> role = co_await chooseClientRole(this, administrator);
  // Leaving here sends nothing, and the view stays as it was.
  if (!self || !role) co_return;
  Json body = Json::object();
  body["role"] = role->toStdString();
  const QString path = pathOf(*record, "role");
  co_await perform(path, body);
}

QCoro::Task<> OrganisationUsers::confirm(const SharedJson& user, bool remove) {
  const SharedJson record = user;
  if (!record) co_return;
  QPointer<OrganisationUsers> self(this);
  rememberFocus(*record);
  const QString email = text(*record, "email");
  // The title names the account the answer acts on.
  const QString who = nonEmptyName(*record);
  Confirmation question = remove ? Confirmation{QStringLiteral("Delete user ") + who + QLatin1Char('?'),
                                                deleteUserQuestion(email), "Delete user"}
                                 : Confirmation{QStringLiteral("End all sessions of ") + who + QLatin1Char('?'),
                                                endSessionsQuestion(email), "End Session"};
  question.destructive = remove;
  // Enter keeps the account as it is: ending its sessions signs the user out everywhere.
  question.cancelIsDefault = true;
  // Qualified, because the member function of the same name hides the free one.
  const bool yes = co_await orvane::confirm(this, question);
  if (!self || !yes) co_return;
  const QString path = pathOf(*record, remove ? "delete" : "end-session");
  // The path already names the account and the action, so the body is an empty object.
  co_await perform(path, Json::object());
}

QCoro::Task<> OrganisationUsers::perform(const QString& path, const Json& body) {
  QPointer<OrganisationUsers> self(this);
  // Copies: the caller's values may be gone by the time the request is made.
  const QString target = path;
  const Json sent = body;
  if (!saving_->begin()) co_return;
  // The path is handed over as a function that may throw, so an unusable id is reported through
  // the same failure handling as a failed request.
  const SavePath where([target] {
    if (target.isEmpty()) throw std::invalid_argument("The account has no usable id");
    return target;
  });
  // Only an ApiException carries a status code. Everything else, the invalid_argument from above
  // included, gets the message for no status.
  const SaveFailure failure([](const std::exception_ptr& failed) {
    try {
      std::rethrow_exception(failed);
    } catch (const ApiException& e) {
      return userChangeFailure(e.statusCode);
    } catch (...) {
      return userChangeFailure(std::nullopt);
    }
  });
  const bool done = co_await saving_->send(api_, where, sent, failure, nullptr);
  if (!self) co_return;
  std::optional<QString> invitation;
  QString invited;
  // The link and the name are copied out before the reload and finish(), so the dialog below does
  // not depend on the stored answer. The name stays empty when the answer has no user object.
  if (done && saving_->answer()) {
    const Json& answer = *saving_->answer();
    invitation = invitationLink(answer);
    const auto user = answer.find("user");
    if (invitation && user != answer.end() && user->is_object()) invited = nonEmptyName(*user);
  }
  if (done) {
    if (onChange_) onChange_();
    // The callback belongs to the owner and may have removed this view.
    if (!self) co_return;
    co_await load();
    if (!self) co_return;
    // Comes after the reload, so the buttons stay disabled until the cards show the new state.
    saving_->finish();
  }
  if (invitation) {
    // Over the reloaded list, which shows the new account.
    QPointer<InvitationLinkDialog> dialog = new InvitationLinkDialog(*invitation, invited, services_, this);
    co_await showDialog(dialog);
    if (dialog) dialog->deleteLater();
    if (!self) co_return;
  }
  restoreFocus();
}

QCoro::Task<> OrganisationUsers::loginAs(const SharedJson& user) {
  const SharedJson record = user;
  // A copy: the call may replace the session, and with it whatever set the callback.
  const auto callback = api_.loginAs;
  // card() offers no Login-As button without the callback either.
  if (!record || !callback) co_return;
  QPointer<OrganisationUsers> self(this);
  rememberFocus(*record);
  if (!saving_->begin()) co_return;
  const QString failure = QStringLiteral("Could not log in as this user. Check permissions and retry.");
  const bool done =
      co_await saving_->run(callback(code_, text(*record, "id"), nonEmptyName(*record)), failure, nullptr);
  // A Login-As that went through has closed the editor, and this view with it.
  if (!self) co_return;
  if (done) saving_->finish();
  restoreFocus();
}

void OrganisationUsers::rememberFocus(const Json& user) {
  focusUser_ = text(user, "id");
  QWidget* focused = focusWidget();
  // Buttons for the same action share an object name across the cards, so the name is kept
  // together with the account's id. A focus outside the cards gives an empty name, and
  // restoreFocus() then does nothing.
  focusButton_ = focused && cards_->isAncestorOf(focused) ? focused->objectName() : QString();
}

void OrganisationUsers::restoreFocus() {
  // Taken and cleared in one step, so a remembered button is used once at most.
  const QString button = std::exchange(focusButton_, {});
  if (button.isEmpty()) return;
  // Only when nothing else took the focus meanwhile (the button lost it while disabled).
  QWidget* focused = QApplication::focusWidget();
  if (focused && focused->isVisible() && focused->isEnabled() && focused->window() == window()) return;
  // A reload may have replaced the cards, so the button is searched for again by id and name
  // instead of by a kept pointer. If the account or its button has gone, the focus stays where it
  // is.
  for (QWidget* card : cards_->findChildren<QWidget*>("userCard", Qt::FindDirectChildrenOnly)) {
    if (card->property("userId").toString() != focusUser_) continue;
    if (auto* target = card->findChild<QPushButton*>(button); target && target->isEnabled()) target->setFocus();
    return;
  }
}

bool OrganisationUsers::busy() const { return saving_->busy(); }

const QString& OrganisationUsers::errorText() const { return saving_->message(); }

void OrganisationUsers::render() {
  const bool busy = this->busy();
  const QString& error = errorText();
  const bool mobile = mobileLayout(this);
  refresh_->setVisible(!mobile);
  refresh_->setEnabled(!busy);
  add_->setVisible(!readOnly_);
  add_->setEnabled(!busy && !locked_);
  lockText_->setVisible(locked_);
  errorLabel_->setText(error);
  errorLabel_->setVisible(!error.isEmpty());
  spinner_->setVisible(!users_ && error.isEmpty());
  empty_->setVisible(users_ && users_->empty());
  // Resizing and changes of the busy state also end up here; with an unchanged version they keep
  // the existing cards and the focus inside them.
  if (builtVersion_ != listVersion_) buildCards();
  // Follows the rebuild, because new buttons start out enabled.
  for (QPushButton* button : cards_->findChildren<QPushButton*>()) button->setEnabled(!busy && !locked_);
}

void OrganisationUsers::buildCards() {
  builtVersion_ = listVersion_;
  // takeAt() hands over the item but deletes neither it nor its widget. The widget is deleted at
  // once and not later, so searches among the children of cards_ cannot find an old card.
  while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!users_) return;
  for (const SharedJson& user : *users_) {
    QWidget* made = card(user);
    cardsLayout_->addWidget(made);
    // At once rather than on the next turn of the event loop, like the rest of the view.
    made->show();
  }
}

QWidget* OrganisationUsers::card(const SharedJson& user) {
  const Json& record = *user;
  auto* card = new QFrame;
  card->setObjectName("userCard");
  card->setProperty("card", true);
  // restoreFocus() finds the card again by this property.
  card->setProperty("userId", text(record, "id"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(18, 16, 18, 12);
  layout->setSpacing(4);
  auto* name = makeLabel(text(record, "displayName"), {"titleMedium"});
  name->setObjectName("userName");
  name->setWordWrap(true);
  layout->addWidget(name);
  auto* email = makeLabel(text(record, "email"));
  email->setObjectName("userEmail");
  email->setTextInteractionFlags(Qt::TextSelectableByMouse);
  email->setWordWrap(true);
  layout->addWidget(email);
  auto* status = makeLabel(organisationUserStatusLine(record), {"muted"});
  status->setObjectName("userStatus");
  status->setWordWrap(true);
  layout->addWidget(status);
  const QString position = text(record, "position");
  if (!position.isEmpty()) {
    auto* line = makeLabel(position, {"muted"});
    line->setObjectName("userPosition");
    line->setWordWrap(true);
    layout->addWidget(line);
  }

  auto* actions = new QWidget;
  auto* row = new FlowLayout(4, 4, actions);
  row->setContentsMargins(0, 6, 0, 0);
  // Each action captures the shared record, which keeps the account's data alive even after a
  // reload has replaced the list.
  const auto add = [&](const char* label, const char* objectName, auto act) {
    auto* button = makeButton(label, ButtonKind::text);
    button->setObjectName(objectName);
    connect(button, &QPushButton::clicked, this, act);
    row->addWidget(button);
  };
  const bool mine = own(record);
  // Four conditions must hold: the account is enabled, the application supplies the callback, the
  // account is not the viewer's own and it is not host staff.
  if (flag(record, "enabled") && api_.loginAs && !mine && !viewer_.hostOrganisation)
    add("Login As", "loginAsButton", [this, user] { loginAs(user); });
  if (mayChangeRoles_ && !mine) add("Change client role", "changeRoleButton", [this, user] { changeRole(user); });
  // Offered for the viewer's own account too; the dialog then locks the role and the enabled
  // state.
  if (mayEdit_) add("Edit user", "editUserButton", [this, user] { edit(user); });
  if (mayDelete_ && !mine) {
    add("Delete user", "deleteUserButton", [this, user] { confirm(user, true); });
    // The helper returns nothing, so the button just added is looked up by its name.
    actions->findChild<QPushButton*>("deleteUserButton")->setProperty("danger", true);
  }
  // The one action that depends on no right and is offered on every card, the viewer's own
  // included.
  add("End Session", "endSessionButton", [this, user] { confirm(user, false); });
  layout->addWidget(actions);
  return card;
}

}  // namespace orvane
