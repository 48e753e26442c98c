/*
 * Keeps pages as a stack above a root at index 0. push() shows a page and suspends its caller
 * until pageClosed names that page; pop() takes pages off and emits that signal, which carries the
 * result back to the caller.
 */
#include "main_navigator.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDialog>

namespace orvane {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) { setObjectName("navigator"); }

void Navigator::setRoot(QWidget* root) {
  insertWidget(0, root);
  setCurrentIndex(0);
}

QCoro::Task<std::optional<Json>> Navigator::push(QWidget* page) {
  QPointer<Navigator> self(this);
  addWidget(page);
  setCurrentWidget(page);
  QWidget* const awaited = page;
  while (true) {
    auto closed = co_await qCoro(this, &Navigator::pageClosed);
    if (!self) co_return std::nullopt;
    // Waiting push() calls share one signal, so the close of another page sends this one back to
    // waiting.
    if (std::get<0>(closed) == awaited) co_return std::get<1>(closed);
  }
}

void Navigator::pop(QWidget* page, std::optional<Json> result) {
  int index = indexOf(page);
  // Covers the root (0) and a page that is not in the stack (-1).
  if (index <= 0) return;
  // Pages above the closed one go with it, newest first.
  while (count() > index) {
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    top->deleteLater();
    emit pageClosed(top, top == page ? result : std::nullopt);
  }
  setCurrentIndex(count() - 1);
}

void Navigator::closeAllAboveRoot() {
  // Dialogs first: they belong to the pages that are about to go.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && window()->isAncestorOf(dialog->parentWidget()))
      dialog->reject();
  }
  if (count() > 1) pop(widget(1));
}

}  // namespace orvane
