#pragma once
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace orvane {

// Holds one widget at most maxWidth wide, centred in the space given to it.
class CentredLayout : public QLayout {
 public:
  explicit CentredLayout(int maxWidth, QWidget* parent = nullptr);
  ~CentredLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return item_ ? 1 : 0; }
  QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  bool hasHeightForWidth() const override { return item_ && item_->hasHeightForWidth(); }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  // Centres on the middle of this ancestor instead, as far as the space allows: in a scroll area
  // the content then stays put when the scroll bar comes and goes.
  void centreOn(QWidget* ancestor) { centreOn_ = ancestor; }

 private:
  int maxWidth_;
  QLayoutItem* item_ = nullptr;
  QPointer<QWidget> centreOn_;
};

}  // namespace orvane
