#pragma once
#include <QTimer>
#include <QWidget>

namespace orvane {

// A turning arc: the circular progress indicator. It turns only while it can be seen: its timer
// stops when it is hidden, scrolled out of view or its window is not exposed (minimised), and its
// next paint starts it again.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  // Read as busy, named "Loading" and what loads ("Loading dashboard").
  explicit Spinner(int diameter = 36, double lineWidth = 4, QWidget* parent = nullptr);
  void setLoading(const QString& what);
  double lineWidth() const { return lineWidth_; }
  // 0..1 draws a still partial ring (a pull in progress); below 0 turns.
  void setProgress(double progress);
  QSize sizeHint() const override { return {diameter_, diameter_}; }
  bool turning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int diameter_;
  double lineWidth_;
  double progress_ = -1;
  int angle_ = 0;
  QTimer timer_;
};

}  // namespace orvane
