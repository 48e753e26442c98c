#pragma once
// The page on which host staff choose which staff members may see a project.
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace orvane {

class FormSave;

// "Project staff access": one checkbox row per staff user, checked for those who may see the
// project. Loads once when created and again from "Load staff" after a failure; a confirmed save
// returns to the workspace tabs, since the user may have just removed their own access.
class ProjectAccess : public QWidget {
  Q_OBJECT
 public:
  ProjectAccess(Api& api, QString projectId, QWidget* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> save();
  // Adds the user to the selection (at its end) or removes them from it.
  void setSelected(const QString& userId, bool selected);

  // The staff user records of the last load; absent until one succeeded.
  const std::optional<Json>& staff() const { return staff_; }
  // The selected user ids in the order in which they were added.
  const std::vector<QString>& selected() const { return selected_; }
  bool loading() const { return loading_; }
  bool saving() const;
  const QString& errorText() const;

 private:
  void buildRows();
  void render();
  // The page was taken off the navigator (it is deleted soon after): results are dropped.
  bool closed() const;

  Api& api_;
  QString projectId_;
  std::optional<Json> staff_;
  std::vector<QString> selected_;
  bool loading_ = false;
  // The busy flag of a save and the message line of the page.
  FormSave* saving_;

  QLabel* errorLabel_ = nullptr;
  QPushButton* loadButton_ = nullptr;
  QWidget* spinner_ = nullptr;
  QVBoxLayout* listSlot_ = nullptr;
  QWidget* list_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace orvane
