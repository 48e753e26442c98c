#pragma once
#include <QWidget>

namespace orvane {

// A thin indeterminate progress bar. All bars share one timer, and only those on screen are
// redrawn, so a page may hold thousands of them. The timer runs only while a bar can be seen: it
// stops when none is left on a window that is shown and exposed, and a bar's next paint (the
// window exposed again, the bar shown or scrolled back into view) starts it again.
class LoadingBar : public QWidget {
  Q_OBJECT
 public:
  // Read as busy, named "Loading" and what loads ("Loading the next release").
  explicit LoadingBar(QWidget* parent = nullptr);
  void setLoading(const QString& what);
  ~LoadingBar() override;
  QSize sizeHint() const override { return {120, 4}; }
  // Whether the bars' shared timer is running.
  static bool animating();

 protected:
  void paintEvent(QPaintEvent*) override;
  void hideEvent(QHideEvent*) override;
};

}  // namespace orvane
