#include "main_navigator.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QShortcut>
#include <utility>

#include "main_reloadable.h"

namespace orvane {

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {
  setObjectName("navigator");
  // Here rather than on the pages: the navigator is always shown, and one owner per key keeps
  // two shortcuts from cancelling each other out as ambiguous.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &Navigator::refreshShown);
  }
}

void Navigator::refreshShown() {
  QWidget* shown = currentWidget();
  if (!shown) return;
  if (depth() > 0) {
    // A pushed page that loads nothing (an editor) has nothing to refresh.
    if (auto* page = qobject_cast<Reloadable*>(shown)) page->reload();
    return;
  }
  for (QWidget* candidate : shown->findChildren<QWidget*>()) {
    auto* page = qobject_cast<Reloadable*>(candidate);
    if (!page || !candidate->isVisible()) continue;
    bool outermost = true;
    for (QWidget* w = candidate->parentWidget(); w && w != shown; w = w->parentWidget())
      outermost = outermost && !qobject_cast<Reloadable*>(w);
    if (outermost) {
      page->reload();
      return;
    }
  }
}

void Navigator::setRoot(QWidget* root) {
  insertWidget(0, root);
  setCurrentIndex(0);
}

QCoro::Task<std::optional<Json>> Navigator::push(QWidget* page) {
  addWidget(page);
  setCurrentWidget(page);
  // One relay per page: it answers when that page closes or when the navigator goes first, so the
  // waiting coroutine always ends.
  auto* relay = new detail::PageResult;
  connect(this, &Navigator::pageClosed, relay, [relay, page](QWidget* closed, std::optional<Json> result) {
    if (closed == page) relay->answer(std::move(result));
  });
  connect(this, &QObject::destroyed, relay, [relay] { relay->answer(std::nullopt); });
  auto result = co_await qCoro(relay, &detail::PageResult::done);
  relay->deleteLater();
  co_return result;
}

void Navigator::pop(QWidget* page, std::optional<Json> result) {
  int index = indexOf(page);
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

void Navigator::requestPop(QWidget* page, std::function<std::optional<Json>()> result) {
  if (asking_ || indexOf(page) <= 0) return;
  if (!qobject_cast<CloseGuard*>(page)) {
    pop(page, result ? result() : std::nullopt);
    return;
  }
  pendingResult_ = std::move(result);
  popWhenAllowed(page);
}

QCoro::Task<> Navigator::popWhenAllowed(QWidget* page) {
  QPointer<Navigator> self(this);
  QPointer<QWidget> target(page);
  asking_ = true;
  bool may = false;
  try {
    may = co_await qobject_cast<CloseGuard*>(page)->mayClose();
  } catch (...) {
    may = false;
  }
  if (!self) co_return;
  asking_ = false;
  const auto result = std::exchange(pendingResult_, {});
  // The page may have gone meanwhile (a save that closed it, a Login-As that closed them all).
  if (!may || !target || indexOf(target) <= 0) co_return;
  pop(target, result ? result() : std::nullopt);
}

void Navigator::closeAllAboveRoot() {
  // Dialogs first: they belong to the pages that are about to go.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(w);
        dialog && dialog->isVisible() && window()->isAncestorOf(dialog->parentWidget()))
      dialog->reject();
  }
  if (count() > 1) pop(widget(1));
}

Navigator* navigatorOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
  return widget ? widget->window()->findChild<Navigator*>() : nullptr;
}

}  // namespace orvane
