#pragma once
#include <QWidget>

namespace orvane {

// A thin indeterminate progress bar. All bars share one timer, and only those on screen are
// redrawn, so a page may hold thousands of them.
class LoadingBar : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingBar(QWidget* parent = nullptr);
  ~LoadingBar() override;
  QSize sizeHint() const override { return {120, 4}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace orvane
