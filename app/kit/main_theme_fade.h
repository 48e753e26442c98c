#pragma once
// The 200 ms change from one theme to the other.
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <chrono>

namespace orvane {

// A picture of a window, laid over it, that fades out. Made before a theme is applied and
// started after, it shows the change as a cross-fade from the old look to the new one. It lets
// every input through to the window beneath and removes itself when it ends, or at once when the
// window is resized (the picture no longer fits).
class ThemeFade : public QWidget {
  Q_OBJECT
 public:
  ThemeFade(QWidget* window, std::chrono::milliseconds duration);
  void start();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPixmap picture_;
  QVariantAnimation animation_;
  double opacity_ = 1.0;
};

}  // namespace orvane
