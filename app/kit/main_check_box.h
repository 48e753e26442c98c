#pragma once
// The one drawn check box of the forms, with a switch look: the style sheet has neither.
#include <QCheckBox>
#include <QString>

namespace orvane {

// Painted from the theme in use, so it follows a change of theme; a press anywhere on it toggles,
// and its ring shows while it has the focus. The box look puts the box before the label; with a
// detail it stands as a list row: taller, the detail muted under the label, a ground under the
// pointer. The switch look puts the label at the start and the track at the end.
class CheckBox : public QCheckBox {
  Q_OBJECT
 public:
  enum class Look { box, toggle };

  explicit CheckBox(const QString& text, Look look = Look::box, QWidget* parent = nullptr);
  Look look() const { return look_; }
  // A second line under the label (box look only); it is also the accessible description.
  void setDetail(const QString& detail);
  const QString& detail() const { return detail_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void paintEvent(QPaintEvent*) override;

 private:
  bool row() const { return look_ == Look::box && !detail_.isEmpty(); }
  void paintBox(QPainter& painter);
  void paintToggle(QPainter& painter);

  Look look_;
  QString detail_;
};

}  // namespace orvane
