#pragma once
// The signed-in frame: header, Login-As banner, message line, tab bar and the shown tab page.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QShortcut;
class QPushButton;
class QTabBar;
class QVBoxLayout;

namespace orvane {

class Session;
class OrvaneHeader;
struct Tab;

class SignedInFrame : public QWidget {
  Q_OBJECT
 public:
  explicit SignedInFrame(Session& session, QWidget* parent = nullptr);
  ~SignedInFrame() override;
  // Rebuilds the header and tabs when the identity or view generation changed; refreshes the rest.
  void render();
  void clear();

  QTabBar* tabBar() const { return tabBar_; }
  QWidget* currentPage() const { return page_; }
  OrvaneHeader* header() const { return header_; }
  QWidget* banner() const { return banner_; }
  QLabel* messageLine() const { return message_; }
  QLabel* offlineLine() const { return offline_; }

 private:
  void showTab(int index);
  // Ctrl+digit: the tab, after closing the pages above the frame if the user lets them go.
  QCoro::Task<> chooseTab(int index);
  // The server went out of reach or came back: the line says so; on the return the page shown
  // loads again.
  void reachabilityChanged(bool reachable);
  // Header, banner, tab bar, page: the order Tab walks them in.
  void orderTabStops();

  Session& session_;
  QVBoxLayout* layout_ = nullptr;
  OrvaneHeader* header_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QPushButton* returnButton_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* offline_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QWidget* pageArea_ = nullptr;
  QWidget* page_ = nullptr;
  const void* builtFor_ = nullptr;
  int builtGeneration_ = -1;
  // The tabs the signed-in user sees, in the order of the bar.
  std::vector<const Tab*> tabs_;
  // Held by the navigator, so they act while a full page covers the frame; they go with the frame.
  std::vector<QPointer<QShortcut>> tabKeys_;
};

}  // namespace orvane
