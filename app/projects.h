#pragma once
// The Projects tab, the page of one project with its releases, and the release progress bar.
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

#include "api.h"
#include "json.h"
#include "projects_records.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvane {

class FlowLayout;
class Navigator;
class NotifyButton;

// A release's issues as one bar (done, in progress, remaining) with a legend below it.
class ReleaseProgress : public QWidget {
  Q_OBJECT
 public:
  ReleaseProgress(int totalIssues, int done, int inProgress, QWidget* parent = nullptr);
  const ReleaseCounts& counts() const { return counts_; }

 private:
  ReleaseCounts counts_;
};

// The project editor, creating a project (project null) or editing one. A stand-in page until
// the editor exists; it is given the same values.
QWidget* makeProjectEditor(Api& api, SharedJson user, SharedJson project);

class ProjectsPage : public QWidget {
  Q_OBJECT
 public:
  ProjectsPage(Api& api, SharedJson user, QWidget* parent = nullptr);

  QCoro::Task<> load();
  // Opens the project's page, or the editor to add a project when project is null; reloads
  // the list once that page has closed.
  QCoro::Task<> open(const SharedJson& project);

  const std::optional<std::vector<SharedJson>>& projects() const { return projects_; }
  const QString& errorText() const { return error_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  QWidget* buildBody();

  Api& api_;
  SharedJson user_;
  std::optional<std::vector<SharedJson>> projects_;
  QString error_;
  int state_ = 0;
  int rendered_ = -1;
  bool mobile_ = false;

  QVBoxLayout* content_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QWidget* body_ = nullptr;
};

class ProjectPage : public QWidget {
  Q_OBJECT
 public:
  // project: the very record of the list that opened the page.
  ProjectPage(Api& api, SharedJson user, SharedJson project, QWidget* parent = nullptr);

  QCoro::Task<> load();
  QCoro::Task<> edit();
  QCoro::Task<> updateStatus();
  void setShowReleased(bool on);

  bool showReleased() const { return showReleased_; }
  const std::optional<Json>& releases() const { return releases_; }
  const QString& errorText() const { return error_; }
  const SharedJson& project() const { return project_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  QWidget* buildBody();

  Api& api_;
  SharedJson user_;
  SharedJson project_;
  bool showReleased_ = false;
  int loadCounter_ = 0;
  QString error_;
  std::optional<Json> releases_;
  int state_ = 0;
  int rendered_ = -1;
  bool mobile_ = false;

  QLabel* title_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QPushButton* chip_ = nullptr;
  QVBoxLayout* content_ = nullptr;
  QWidget* body_ = nullptr;
};

}  // namespace orvane
