#pragma once
// The layout rule of every page and pull-to-refresh.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace orvane {

// Narrower than 600 logical pixels on a desktop; always on phone and tablet platforms.
bool mobileLayout(const QWidget* context);

class Spinner;

// Pull-to-refresh around a page's content. On a mobile layout a downward pull that starts at
// the top of the area's own surface or of a scrollable directly inside the content (not one
// nested deeper) runs onRefresh and shows the indicator until it finishes; this works however
// short the content is, since the content always fills the area. Otherwise the content is
// shown as it is, without the gesture.
class RefreshArea : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<>()>;
  // How far a pull must travel before letting go refreshes.
  static constexpr int pullDistance = 80;

  RefreshArea(Action onRefresh, QWidget* child, QWidget* parent = nullptr);
  ~RefreshArea() override;
  QWidget* child() const { return child_; }
  bool pullEnabled() const { return pullEnabled_; }
  bool refreshing() const { return refreshing_; }
  Spinner* indicator() const { return indicator_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateMode();
  // Whether a press on `target` may start a pull: on the area's own surface, or in a
  // scrollable one level inside the content that is scrolled to its top.
  bool pullSource(QWidget* target) const;
  void placeIndicator(int offset);
  void showRefreshing();
  QCoro::Task<> refresh();

  Action onRefresh_;
  QPointer<QWidget> child_;
  Spinner* indicator_ = nullptr;
  bool pullEnabled_ = false;
  bool refreshing_ = false;
  bool tracking_ = false;
  bool pressSeen_ = false;
  int pressY_ = 0;
  int pulled_ = 0;
};

}  // namespace orvane
