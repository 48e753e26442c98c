#pragma once
// The Users tab of the organisation editor: the accounts of one organisation.
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_page_services.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace orvane {

class FormSave;

// Who is looking at the accounts: what the server always refuses them is not offered.
struct UsersViewer {
  // The signed-in administrator's own account: nobody changes their own role, deletes their own
  // account or logs in as themselves.
  QString ownId;
  // The accounts are host staff: nobody logs in as a colleague.
  bool hostOrganisation = false;
};

// Lists the accounts with what the server allows for each: add, edit, change the client role,
// delete, end all sessions and Login-As. Loads when created.
class OrganisationUsers : public QWidget {
  Q_OBJECT
 public:
  // onChange runs after every successful change; locked disables every action (the editor is
  // saving or has an unsaved change of authentication). services copy the link a new account
  // sets its password with.
  OrganisationUsers(Api& api, QString code, std::function<void()> onChange, bool locked, UsersViewer viewer = {},
                    PageServices services = {}, QWidget* parent = nullptr);

  QCoro::Task<> load();
  // Opens the form for the account, or for a new one without a record, and sends its result.
  QCoro::Task<> edit(const SharedJson& user);
  QCoro::Task<> changeRole(const SharedJson& user);
  // Asks before deleting the account (remove) or ending its sessions, and sends it on yes.
  QCoro::Task<> confirm(const SharedJson& user, bool remove);
  // Sends one change and reloads after it; an empty path fails it. An answer that carries an
  // invitation link (an added account) shows it once, after the reload.
  QCoro::Task<> perform(const QString& path, const Json& body);
  QCoro::Task<> loginAs(const SharedJson& user);

  // None until the first load has succeeded.
  const std::optional<std::vector<SharedJson>>& users() const { return users_; }
  bool readOnly() const { return readOnly_; }
  bool mayChangeRoles() const { return mayChangeRoles_; }
  bool mayDelete() const { return mayDelete_; }
  bool mayEdit() const { return mayEdit_; }
  bool busy() const;
  bool locked() const { return locked_; }
  const QString& errorText() const;
  const QString& code() const { return code_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The users path followed by "/" + the account's id and the action's own segment, if any;
  // empty when the id can be no path segment.
  QString pathOf(const Json& user, const char* action = nullptr) const;
  bool own(const Json& user) const;
  void render();
  void buildCards();
  QWidget* card(const SharedJson& user);
  // Keeps the button that started an action, to give it the focus back once it is usable.
  void rememberFocus(const Json& user);
  void restoreFocus();

  Api& api_;
  QString code_;
  std::function<void()> onChange_;
  bool locked_;
  UsersViewer viewer_;
  PageServices services_;

  std::optional<std::vector<SharedJson>> users_;
  bool readOnly_ = true;
  bool mayChangeRoles_ = false;
  bool mayDelete_ = false;
  bool mayEdit_ = false;
  // The busy flag of a change and the message line of the view.
  FormSave* saving_;
  int loads_ = 0;
  int listVersion_ = 0;
  int builtVersion_ = -1;
  QString focusUser_;
  QString focusButton_;

  QToolButton* refresh_ = nullptr;
  QToolButton* add_ = nullptr;
  QLabel* lockText_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QWidget* spinner_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* cards_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
};

}  // namespace orvane
