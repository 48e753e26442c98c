#pragma once
// The Recent Activity tab: the latest issue-tracker activity across the user's projects, each
// card tinted with its project's logo colour.
#include <QColor>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "api.h"
#include "api_json.h"
#include "main_page_frame.h"

class QToolButton;
class QVBoxLayout;

namespace orvane {

using LogoColourFunction = std::function<QCoro::Task<std::optional<QColor>>(const Json& logo)>;

// One logo's colour computation, finished or still running; shared by the loads that need it.
class LogoColourJob : public QObject, public std::enable_shared_from_this<LogoColourJob> {
  Q_OBJECT
 public:
  LogoColourJob(Json logo, LogoColourFunction colourOf) : logo_(std::move(logo)), colourOf_(std::move(colourOf)) {}
  // Runs the computation; the job keeps itself alive until it is done.
  void start();
  bool done = false;
  std::optional<QColor> colour;

 signals:
  void finished();

 private:
  QCoro::Task<> run();
  Json logo_;
  LogoColourFunction colourOf_;
  std::shared_ptr<LogoColourJob> alive_;
};

// What the page uses from outside, replaceable by tests.
struct ActivityHooks {
  // The colour of a logo map; dominantLogoColour when empty.
  LogoColourFunction colourOf;
  // Opens an issue in the system browser; nothing opens when empty.
  std::function<bool(const QUrl&)> openUrl;
  std::function<std::chrono::system_clock::time_point()> now;
};

class RecentActivityPage : public LoadingPage {
  Q_OBJECT
 public:
  static constexpr std::size_t cacheLimit = 64;

  RecentActivityPage(Api& api, SharedJson user, QWidget* parent = nullptr);
  RecentActivityPage(Api& api, SharedJson user, ActivityHooks hooks, QWidget* parent = nullptr);

  const std::optional<Json>& activity() const { return activity_; }
  const std::map<QString, QColor>& projectColours() const { return colours_; }
  std::size_t cachedLogos() const { return cache_.size(); }
  // Loads that have their answer and wait for logo colours.
  int loadsWaitingForColours() const { return waitingForColours_; }

 protected:
  QString requestPath() const override { return QStringLiteral("/api/v1/jira/activity"); }
  void forget() override { activity_.reset(); }
  QCoro::Task<> receive(const Json& answer) override;
  QWidget* buildContent() override;
  void renderChrome(bool mobile) override;

 private:
  // Built inside column, each widget under its parent from the start: a widget moved into a
  // parent has the style of its whole subtree worked out again.
  QWidget* card(const Json& item, QWidget* column);
  void openIssue(const QUrl& url);

  SharedJson user_;
  ActivityHooks hooks_;
  std::optional<Json> activity_;
  Json projectNames_ = Json::object();
  std::map<QString, QColor> colours_;
  // Keyed by the logo's type and data, so projects sharing a logo share its computation.
  std::map<std::string, std::shared_ptr<LogoColourJob>> cache_;
  int waitingForColours_ = 0;

  QVBoxLayout* content_ = nullptr;
};

}  // namespace orvane
