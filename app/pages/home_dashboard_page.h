#pragma once
// The Dashboard tab: service status of every project and each project's next release.
#include <QCoro/QCoroTask>
#include <QFrame>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "main_page_frame.h"
#include "projects_loading_page.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace orvane {

class Navigator;

// Colour of a service status in the active theme; an unknown status has the healthy colour.
QColor serviceStatusColour(const QString& status);

// Lays cards out in columns: 3 from a width of 1000, 2 from 650, else 1 (never more than there
// are cards), each card (W - 16 x (columns - 1)) / columns wide, 16 between cards both ways.
// The cards of a row share the row's height.
class CardsLayout : public QLayout {
 public:
  static constexpr int gap = 16;
  static int columnsFor(int width, int cards);
  static int cardWidth(int width, int columns);

  explicit CardsLayout(QWidget* parent = nullptr);
  ~CardsLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

 private:
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

// The status of one project: icon, name, status text and the optional message.
class ServiceStatusCard : public QFrame {
  Q_OBJECT
 public:
  explicit ServiceStatusCard(const Json& project, QWidget* parent = nullptr);
};

// How many projects are healthy, as one expandable card holding what `makeContent` builds. The
// content is built when first expanded: a collapsed summary of thousands of projects costs nothing.
class ServiceStatusSummary : public QFrame {
  Q_OBJECT
 public:
  ServiceStatusSummary(const std::vector<SharedJson>& projects, std::function<QWidget*()> makeContent,
                       QWidget* parent = nullptr);
  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  QString title() const;
  // "healthy", "degraded" or "outage": which icon and colour the summary shows.
  const QString& tone() const { return tone_; }

 private:
  std::function<QWidget*()> makeContent_;
  QWidget* content_ = nullptr;
  QToolButton* toggle_ = nullptr;
  QLabel* title_ = nullptr;
  QString tone_;
  bool expanded_ = false;
};

// One project's next release for one dashboard load: it loads whether its card is built or not,
// and keeps what it got across rebuilds of the card.
class NextReleaseState : public QObject {
  Q_OBJECT
 public:
  // identity names the project and the load, as "p1-3".
  NextReleaseState(Api& api, SharedJson project, QString identity);
  QCoro::Task<> load();
  bool loading() const { return loading_; }
  const QString& errorText() const { return error_; }
  const std::optional<Json>& release() const { return release_; }
  const SharedJson& project() const { return project_; }
  const QString& identity() const { return identity_; }

 signals:
  void changed();

 private:
  Api& api_;
  SharedJson project_;
  QString identity_;
  bool loading_ = true;
  QString error_;
  std::optional<Json> release_;
};

// The card of one next release: it shows its state and follows it.
class NextReleaseCard : public QFrame {
  Q_OBJECT
 public:
  NextReleaseCard(NextReleaseState& state, std::function<void()> open, QWidget* parent = nullptr);
  QCoro::Task<> load() { return state_.load(); }
  bool loading() const { return state_.loading(); }
  const QString& errorText() const { return state_.errorText(); }
  const std::optional<Json>& release() const { return state_.release(); }

 private:
  void render();

  NextReleaseState& state_;
  std::function<void()> open_;
  // Holds what the state shows; see StateSlot.
  QWidget* slot_ = nullptr;
};

// The next-release cards of one load in columns (see CardsLayout). Every project's release loads
// at once, but a card is built only when its row comes within a screen of the scroll view: a
// dashboard of thousands of projects builds the few that can be seen. Rows are built in order
// from the top, so every row above the built ones is exact; those below count as the last built
// row's height until they are built.
class NextReleaseGrid : public QWidget {
  Q_OBJECT
 public:
  NextReleaseGrid(Api& api, const std::vector<SharedJson>& projects, int loadCounter,
                  std::function<void(const SharedJson&)> open, QWidget* parent = nullptr);
  ~NextReleaseGrid() override;
  const std::vector<std::unique_ptr<NextReleaseState>>& states() const { return states_; }
  int builtCards() const { return static_cast<int>(cards_.size()); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Builds the rows that can be seen, and with ahead those within a screen below them too.
  void fill(bool ahead);
  // Builds rows from the top while they start above reach, for a grid of that width.
  void build(int width, int reach);
  // Fills ahead once what is seen has been drawn.
  void scheduleFill();
  // The part of the grid inside the scroll view, or all of it outside any scroll view.
  QRect shownArea() const;

  std::vector<std::unique_ptr<NextReleaseState>> states_;
  std::vector<NextReleaseCard*> cards_;
  std::function<void(const SharedJson&)> open_;
  CardsLayout* layout_ = nullptr;
  QPointer<QWidget> viewport_;
  bool fillPending_ = false;
};

class DashboardPage : public ProjectsLoadingPage {
  Q_OBJECT
 public:
  DashboardPage(Api& api, SharedJson user, PageServices services = {}, QWidget* parent = nullptr);

  // Pushes the project's page; reloads once it has closed.
  QCoro::Task<> open(const SharedJson& project);

 protected:
  QWidget* buildContent() override;
  void renderChrome(bool mobile) override;

 private:
  QLayout* outerColumn_ = nullptr;
  // Where the body is shown.
  QWidget* column_ = nullptr;
};

}  // namespace orvane
