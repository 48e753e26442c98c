#pragma once
// The dashboard's cards: the layout that puts them in columns, and the bold text they show.
#include <QLayout>
#include <QList>

class QLabel;

namespace orvane {

// Lays cards out in columns: 3 from a width of 1000, 2 from 650, else 1 (never more than there
// are cards), each card (W - 16 x (columns - 1)) / columns wide, 16 between cards both ways.
// The cards of a row share the row's height.
class CardsLayout : public QLayout {
 public:
  static constexpr int gap = 16;
  static int columnsFor(int width, int cards);
  static int cardWidth(int width, int columns);

  explicit CardsLayout(QWidget* parent = nullptr);
  ~CardsLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

 private:
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

// Bold, wrapped text of a card at the given pixel size.
QLabel* boldLabel(const QString& value, int pixelSize, QWidget* parent = nullptr);

}  // namespace orvane
