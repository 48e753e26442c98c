#pragma once
#include <QWidget>

#include "main_accessibility.h"

namespace orvane {

// A container of cards made all at once, its direct children in the order they were made; it
// reads as a list of them, so each card is read with its place in the list.
class CardList : public QWidget, public AccessibleList {
 public:
  explicit CardList(QWidget* parent = nullptr);
  int accessibleItemCount() const override;
  QWidget* accessibleItem(int index) override;
  int accessibleIndexOf(const QWidget* item) const override;

 private:
  QList<QWidget*> cards() const;
};

}  // namespace orvane
