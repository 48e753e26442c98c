#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

namespace orvane {

// A column of cards made in order as they come within a screen of the scroll view: a list of
// thousands makes the few that can be seen. Below the made ones, a space as high as the rest are
// likely to be keeps the scroll bar's range about right.
class LazyColumn : public QWidget {
 public:
  // make builds card index inside the column given to it; the first cards are made at once.
  LazyColumn(int count, int spacing, std::function<QWidget*(int index, QWidget* column)> make, int first);
  // Makes cards as that view (whose content the column is) comes near them.
  void follow(QScrollArea* scroll);
  int made() const { return static_cast<int>(cards_.size()); }
  int count() const { return count_; }
  // Makes the cards before index upTo that are not made yet: the keyboard goes past the made ones.
  void makeUpTo(int upTo) { build(upTo); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int typical() const;
  void build(int upTo);
  void fill();
  void schedule();

  int count_;
  int spacing_;
  std::function<QWidget*(int, QWidget*)> make_;
  QVBoxLayout* layout_ = nullptr;
  QSpacerItem* tail_ = nullptr;
  std::vector<QWidget*> cards_;
  QPointer<QWidget> viewport_;
  bool pending_ = false;
};

}  // namespace orvane
