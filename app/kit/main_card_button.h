#pragma once
#include <QFrame>
#include <QPoint>

namespace orvane {

// A card that acts as one button: a click (press and release on it) or Enter/Space emits
// clicked. Not clickable until setClickable(true).
class CardButton : public QFrame {
  Q_OBJECT
 public:
  explicit CardButton(QWidget* parent = nullptr);
  void setClickable(bool clickable);
  bool clickable() const { return clickable_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool clickable_ = false;
  bool pressed_ = false;
  QPoint pressedAt_;
};

}  // namespace orvane
