#pragma once
#include <QLayout>
#include <QList>

namespace orvane {

// Lays its items out left to right and wraps to new rows; each row's items are centred
// vertically in it. Reports its height for a width, so wrapped rows push what follows.
class FlowLayout : public QLayout {
 public:
  FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;
  // Spreads the items of a row over its width, the first at the start and the last at the end.
  void setJustified(bool justified) { justified_ = justified; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int horizontal_;
  int vertical_;
  bool justified_ = false;
};

}  // namespace orvane
