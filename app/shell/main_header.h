#pragma once
// The top of the signed-in frame: wordmark, user menu and notification bell.
#include <QWidget>
#include <functional>

#include "api.h"
#include "api_json.h"
#include "notification_platform_native.h"

class QBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace orvane {

// The product wordmark; its drawing follows the theme.
class Wordmark : public QWidget {
  Q_OBJECT
 public:
  explicit Wordmark(bool compact = false, QWidget* parent = nullptr);
  void setCompact(bool compact);
  bool compact() const { return compact_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool compact_;
};

class OrvaneHeader : public QWidget {
  Q_OBJECT
 public:
  // notifications makes the desktop delivery of the user's inbox.
  OrvaneHeader(SharedJson user, std::function<void()> onLogout, Api& api,
               NotificationPlatformFactory notifications = {}, QWidget* parent = nullptr);
  // Below 600 logical pixels the header uses its smaller sizes.
  static bool compactFor(int width) { return width < 600; }
  bool compact() const { return compact_; }
  QToolButton* userMenuButton() const { return menuButton_; }
  QMenu* userMenu() const { return menu_; }
  // Opens the user menu just below its button, right edges aligned.
  void openUserMenu();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applySizes();

  SharedJson user_;
  std::function<void()> onLogout_;
  bool compact_ = false;
  QBoxLayout* layout_ = nullptr;
  Wordmark* wordmark_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QMenu* menu_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* arrow_ = nullptr;
  QLabel* organisation_ = nullptr;
};

}  // namespace orvane
