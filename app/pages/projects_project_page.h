/*
 * Declares a loading page that keeps a shared project record and the releases last received for
 * it, and draws both again after an edit or a status change.
 */
#pragma once
// The page of one project with its releases.
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "api.h"
#include "api_json.h"
#include "main_page_frame.h"
#include "main_page_services.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace orvane {

class ProjectPage : public LoadingPage {
  Q_OBJECT
 public:
  // project: the very record of the list that opened the page.
  ProjectPage(Api& api, SharedJson user, SharedJson project, PageServices services = {}, QWidget* parent = nullptr);

  QCoro::Task<> edit();
  QCoro::Task<> updateStatus();
  // Starts a new load even when the value is unchanged.
  void setShowReleased(bool on);

  bool showReleased() const { return showReleased_; }
  const std::optional<Json>& releases() const { return releases_; }
  const SharedJson& project() const { return project_; }

 protected:
  QString requestPath() const override;
  void forget() override { releases_.reset(); }
  QCoro::Task<> receive(const Json& answer) override;
  QWidget* buildContent() override;
  void renderChrome(bool mobile) override;

 private:
  SharedJson user_;
  // Never null once the constructor has run.
  SharedJson project_;
  PageServices services_;
  bool showReleased_ = false;
  // Empty until an answer arrives and again after forget().
  std::optional<Json> releases_;

  TitleBar* titleBar_ = nullptr;
  QBoxLayout* heading_ = nullptr;
  QWidget* logoTile_ = nullptr;
  // The logo the current tile was made from, compared in renderChrome() to avoid making the tile
  // again.
  Json shownLogo_;
  QLabel* keyLine_ = nullptr;
  QPushButton* chip_ = nullptr;
  QVBoxLayout* content_ = nullptr;
};

}  // namespace orvane
