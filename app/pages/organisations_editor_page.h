#pragma once
// The organisation editor: details, authentication, users and, for the host organisation, the
// platform settings, as one full page with a tab per part.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "logo_colour_tile.h"
#include "main_navigator.h"
#include "main_page_services.h"
#include "organisations_records.h"
#include "organisations_users_view.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabBar;
class QVBoxLayout;

namespace orvane {

class FormField;
class FormSave;
class OrganisationLogo;
class OrganisationUsers;
class TitleBar;

class OrganisationEditor : public QWidget, public CloseGuard {
  Q_OBJECT
  Q_INTERFACES(orvane::CloseGuard)
 public:
  enum Tab { details = 0, authentication = 1, users = 2, settings = 3 };

  // organisation: null to add a client organisation. user: the signed-in administrator.
  OrganisationEditor(Api& api, SharedJson organisation, PageServices services = {}, SharedJson user = nullptr,
                     QWidget* parent = nullptr);

  QCoro::Task<> save();
  QCoro::Task<> pickLogo();
  // Asks "Discard changes?" when the form differs from what was loaded or last saved.
  QCoro::Task<bool> mayClose() override;
  bool hasChanges() const;

  // The organisation's code once it exists: created here, else the record's.
  std::optional<QString> code() const;
  bool host() const;
  bool editing() const;
  bool changed() const { return changed_; }
  bool saving() const;
  int selectedTab() const { return selected_; }
  void selectTab(int index);
  const QString& errorText() const;
  // The form as it would be saved now.
  OrganisationForm form() const;
  // The text field of a key of the form, with its caption and message; null for another key.
  FormField* fieldOf(const char* key) const;
  QLineEdit* editOf(const char* key) const;
  // The users view of the Users tab (null while there is no code) and the lock it was given.
  OrganisationUsers* usersView() const { return usersView_; }
  bool usersLocked() const { return usersLocked_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct TextField {
    const char* key;
    FormField* field;
    QLineEdit* edit;
    int tab;  // the tab it stands on
  };

  FormField* field(const char* key, const QString& label, bool optional = false, bool secret = false);
  const TextField* textField(const char* key) const;
  QLabel* heading(const QString& title);
  QWidget* buildDetails();
  QWidget* buildAuthentication();
  QComboBox* choice(const QString& label, const std::vector<std::pair<QString, QString>>& items, const QString& value,
                    QVBoxLayout* layout);
  bool optional(const TextField& field) const;
  // The field is part of the form as it stands: those of the method not chosen are not.
  bool inForm(const TextField& field) const;
  // Validates the fields the form shows; on a failure shows the first tab with a message.
  bool validate();
  void render();
  void renderLogo();
  void renderUsers();
  void close();
  // Puts the focus on the first control of the tab shown.
  void focusTab();

  Api& api_;
  SharedJson organisation_;
  SharedJson user_;
  bool shownOnce_ = false;
  bool tabClicked_ = false;
  PageServices services_;
  OrganisationForm form_;
  // The form as loaded or as last saved.
  OrganisationForm unchanged_;
  int selected_ = details;
  bool changed_ = false;
  // The busy flag of a save and the message line of the form.
  FormSave* saving_;
  bool picking_ = false;
  // A secret was saved in this editor, so a blank one keeps it from now on.
  bool secretSaved_ = false;
  std::optional<QString> createdCode_;
  std::optional<QString> savedAuthentication_;
  bool mobile_ = false;

  TitleBar* titleBar_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* tabsLayout_ = nullptr;
  std::vector<QWidget*> tabs_;
  std::vector<TextField> fields_;
  std::map<std::string, bool> optionalFields_;
  QComboBox* authenticationChoice_ = nullptr;
  QComboBox* methodChoice_ = nullptr;
  QWidget* ssoGroup_ = nullptr;
  QWidget* googleGroup_ = nullptr;
  QHBoxLayout* logoRow_ = nullptr;
  QPointer<OrganisationLogo> logoPreview_;
  QString previewedLogo_;
  QPushButton* logoButton_ = nullptr;
  QWidget* usersTab_ = nullptr;
  QPointer<QWidget> usersContent_;
  QPointer<OrganisationUsers> usersView_;
  bool usersLocked_ = false;
  std::optional<std::tuple<QString, QString, bool>> usersKey_;
  bool usersBuilt_ = false;
  QLabel* errorLabel_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace orvane
