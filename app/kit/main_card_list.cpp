/*
 * Answers the list queries from the widget's direct children, looked up anew each time, so that no
 * separate list of cards can go stale.
 */
#include "main_card_list.h"

namespace orvane {

CardList::CardList(QWidget* parent) : QWidget(parent) { renewAccessible(this); }

QList<QWidget*> CardList::cards() const { return findChildren<QWidget*>(Qt::FindDirectChildrenOnly); }

int CardList::accessibleItemCount() const { return static_cast<int>(cards().size()); }

QWidget* CardList::accessibleItem(int index) {
  const QList<QWidget*> all = cards();
  return index >= 0 && index < all.size() ? all[index] : nullptr;
}

int CardList::accessibleIndexOf(const QWidget* item) const {
  // Gives -1 for a widget that is no direct child.
  return static_cast<int>(cards().indexOf(const_cast<QWidget*>(item)));
}

}  // namespace orvane
