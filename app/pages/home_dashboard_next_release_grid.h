#pragma once
// The next-release cards of one dashboard load, built as they come into view.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "api.h"
#include "api_json.h"
#include "home_dashboard_cards_layout.h"
#include "home_dashboard_next_release_card.h"
#include "home_dashboard_next_release_queue.h"
#include "home_dashboard_next_release_state.h"
#include "main_accessibility.h"

namespace orvane {

// The next-release cards of one load in columns (see CardsLayout). Every project's release loads,
// a few at a time and those near the view first (see NextReleaseQueue), but a card is built only
// when its row comes within a screen of the scroll view: a dashboard of thousands of projects
// builds the few that can be seen. Rows are built in order
// from the top, so every row above the built ones is exact; those below count as the last built
// row's height until they are built.
// It reads as a list of every project's card; a card asked for by assistive technology is built
// then, with the rows above it.
class NextReleaseGrid : public QWidget, public AccessibleList {
  Q_OBJECT
 public:
  NextReleaseGrid(Api& api, const std::vector<SharedJson>& projects, int loadCounter,
                  std::function<void(const SharedJson&)> open, QWidget* parent = nullptr,
                  int inFlight = NextReleaseQueue::defaultInFlight);
  ~NextReleaseGrid() override;
  const std::vector<std::unique_ptr<NextReleaseState>>& states() const { return states_; }
  int builtCards() const { return static_cast<int>(cards_.size()); }
  const NextReleaseQueue& queue() const { return *queue_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

  int accessibleItemCount() const override { return static_cast<int>(states_.size()); }
  QWidget* accessibleItem(int index) override;
  int accessibleIndexOf(const QWidget* item) const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Builds the rows that can be seen, and with ahead those within a screen below them too.
  void fill(bool ahead);
  // Builds rows from the top while they start above reach, for a grid of that width, and at
  // least those that hold the first atLeast cards.
  void build(int width, int reach, int atLeast = 0);
  // Fills ahead once what is seen has been drawn.
  void scheduleFill();
  // The part of the grid inside the scroll view, or all of it outside any scroll view.
  QRect shownArea() const;
  // Tells the queue which cards are within a screen of the view.
  void preferShown();

  std::vector<std::unique_ptr<NextReleaseState>> states_;
  std::vector<NextReleaseCard*> cards_;
  std::function<void(const SharedJson&)> open_;
  NextReleaseQueue* queue_ = nullptr;
  CardsLayout* layout_ = nullptr;
  QPointer<QWidget> viewport_;
  bool fillPending_ = false;
};

}  // namespace orvane
