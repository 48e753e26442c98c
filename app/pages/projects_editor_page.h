#pragma once
// The project editor page.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_navigator.h"
#include "main_page_services.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvane {

class FormField;
class FormSave;
class TitleBar;

// Creates a project (no project record) or edits one: its name, the two Jira keys, the client
// organisation and an optional logo of its own. Existing projects can be deleted from here and,
// by host staff, their staff access opened. Every request's result is dropped once the page has
// closed, and nothing typed is lost when a request fails.
class ProjectEditor : public QWidget, public CloseGuard {
  Q_OBJECT
  Q_INTERFACES(orvane::CloseGuard)
  Q_PROPERTY(QString projectId READ projectId CONSTANT)
 public:
  // project: the very record of the page that opened the editor; null in create mode.
  ProjectEditor(Api& api, SharedJson user, SharedJson project, PageServices services, QWidget* parent = nullptr);
  ~ProjectEditor() override;

  QCoro::Task<> save();
  QCoro::Task<> deleteProject();
  QCoro::Task<> access();
  QCoro::Task<> pickLogo();
  QCoro::Task<> loadOptions();
  QCoro::Task<> chooseClient();
  // Asks "Discard changes?" when anything differs from what the editor opened with.
  QCoro::Task<bool> mayClose() override;
  bool hasChanges() const;

  // Create mode, or the project's canEdit flag is set.
  bool editable() const;
  // The signed-in user is host staff.
  bool host() const;

  QString projectId() const { return id_.value_or(QString()); }
  bool createMode() const { return !id_; }
  bool busy() const;
  bool loadingOptions() const { return loadingOptions_; }
  // The client chooser is open (or its answer is on its way).
  bool choosing() const { return choosing_; }
  const QString& errorText() const;
  const std::optional<QString>& clientCode() const { return clientCode_; }
  const QString& clientName() const { return clientName_; }
  const QString& logoType() const { return logoType_; }
  const QString& logoData() const { return logoData_; }
  const Json& options() const { return *options_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void showLogo();
  void useClientLogo();
  bool validate();
  // The project's path, with the action's segment when given; the list's in create mode.
  QString projectPath(const QString& action = {}) const;
  // The page was taken off the navigator (it is deleted soon after): results are dropped.
  bool closed() const;
  void finish(std::optional<Json> result = std::nullopt);
  // What the form holds now, to tell whether anything was changed.
  std::vector<QString> snapshot() const;
  // The name the project was opened with, as the server knows it.
  QString projectName() const;

  Api& api_;
  SharedJson user_;
  SharedJson project_;
  PageServices services_;

  std::optional<QString> id_;
  std::optional<QString> clientCode_;
  QString clientName_;
  QString logoType_;
  QString logoData_;
  // The logo of the client chosen here, which a project without its own logo shows.
  std::optional<Json> chosenClientLogo_;
  std::shared_ptr<const Json> options_;
  // The busy flag and the message line of the form.
  FormSave* saving_;
  bool loadingOptions_ = false;
  bool picking_ = false;
  bool choosing_ = false;
  bool shownOnce_ = false;
  std::vector<QString> opened_;

  TitleBar* titleBar_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* softwareKey_ = nullptr;
  QLineEdit* serviceDeskKey_ = nullptr;
  FormField* nameField_ = nullptr;
  FormField* softwareKeyField_ = nullptr;
  FormField* serviceDeskKeyField_ = nullptr;
  QComboBox* client_ = nullptr;
  QLabel* clientReadOnly_ = nullptr;
  QPushButton* retryOptions_ = nullptr;
  QBoxLayout* logoRow_ = nullptr;
  QWidget* logo_ = nullptr;
  // What the preview was made from, so it is decoded again only when that changes.
  Json shownLogo_;
  QPushButton* chooseLogo_ = nullptr;
  QPushButton* clientLogo_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* access_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* close_ = nullptr;
};

// The editor as a full page to push, for the list (create mode, project null) and the project
// page (edit mode).
QWidget* makeProjectEditor(Api& api, SharedJson user, SharedJson project, PageServices services);

}  // namespace orvane
