#include "main_navigator.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QScrollArea>
#include <QShortcut>
#include <utility>
#include <vector>

#include "main_page_frame.h"
#include "main_reloadable.h"

namespace orvane {

namespace {
bool takesFocus(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible(); }

// The first control inside root that Tab stops at.
QWidget* firstStopIn(QWidget* root) {
  if (takesFocus(root)) return root;
  for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
    if (root->isAncestorOf(w) && takesFocus(w)) return w;
  return nullptr;
}

void focusInView(QWidget* target) {
  target->setFocus(Qt::OtherFocusReason);
  for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      scroll->ensureWidgetVisible(target, 0, 16);
      break;
    }
}
}  // namespace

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
  dropFocusReturn();
  Opener opener;
  QWidget* below = currentWidget();
  QWidget* focused = QApplication::focusWidget();
  if (below && focused && below->isAncestorOf(focused)) {
    opener.widget = focused;
    opener.name = focused->objectName();
    for (QWidget* w = focused; w && w != below; w = w->parentWidget()) {
      if (opener.record.isEmpty()) opener.record = w->property(recordIdProperty).toString();
      if (!opener.page && qobject_cast<LoadingPage*>(w)) opener.page = w;
    }
    if (!opener.page) opener.page = below;
    openers_.insert(page, opener);
  }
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
  const std::optional<Opener> opener =
      openers_.contains(page) ? std::optional<Opener>(openers_.value(page)) : std::nullopt;
  // Pages above the closed one go with it, newest first.
  while (count() > index) {
    QWidget* top = widget(count() - 1);
    openers_.remove(top);
    removeWidget(top);
    top->deleteLater();
    emit pageClosed(top, top == page ? result : std::nullopt);
  }
  setCurrentIndex(count() - 1);
  if (opener) returnFocus(*opener);
}

void Navigator::returnFocus(const Opener& opener) {
  dropFocusReturn();
  if (opener.widget && takesFocus(opener.widget)) focusInView(opener.widget);
  auto* page = qobject_cast<LoadingPage*>(opener.page.data());
  if (!page) {
    if (!opener.widget && opener.page)
      if (QWidget* first = firstStopIn(opener.page)) focusInView(first);
    return;
  }
  // The page may be loading again (a list does when what it opened closes), or start to once the
  // page's waiter runs: the control comes back with the load's end.
  waiting_ = opener;
  waitingLoad_ = connect(page, &LoadingPage::loadEnded, this, &Navigator::settleFocus);
  qApp->installEventFilter(this);
  if (!opener.widget && page->loaded()) settleFocus();
}

void Navigator::settleFocus() {
  if (!waiting_) return;
  const Opener opener = *waiting_;
  dropFocusReturn();
  QWidget* page = opener.page;
  if (!page || !page->isVisible()) return;
  QWidget* target = opener.widget && takesFocus(opener.widget) ? opener.widget.data() : nullptr;
  if (!target && !opener.record.isEmpty()) {
    for (QWidget* card : page->findChildren<QWidget*>()) {
      if (card->property(recordIdProperty).toString() != opener.record || !card->isVisible()) continue;
      std::vector<QWidget*> named = {card};
      for (QWidget* w : card->findChildren<QWidget*>()) named.push_back(w);
      for (QWidget* w : named)
        if (!target && !opener.name.isEmpty() && w->objectName() == opener.name && takesFocus(w)) target = w;
      if (!target) target = firstStopIn(card);
      if (target) break;
    }
  }
  if (!target) target = firstStopIn(page);
  if (target) focusInView(target);
}

void Navigator::dropFocusReturn() {
  if (!waiting_) return;
  waiting_.reset();
  disconnect(waitingLoad_);
  qApp->removeEventFilter(this);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
      // The user has gone on: the focus is theirs.
      if (waiting_) dropFocusReturn();
      break;
    default:
      break;
  }
  return QStackedWidget::eventFilter(watched, event);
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

QCoro::Task<bool> Navigator::requestPopAll() {
  if (asking_) co_return false;
  QPointer<Navigator> self(this);
  std::vector<QPointer<QWidget>> pages;
  for (int i = count() - 1; i >= 1; --i) pages.emplace_back(widget(i));
  asking_ = true;
  for (const QPointer<QWidget>& page : pages) {
    auto* guard = page ? qobject_cast<CloseGuard*>(page.data()) : nullptr;
    if (!guard) continue;
    bool may = false;
    try {
      may = co_await guard->mayClose();
    } catch (...) {
      may = false;
    }
    if (!self) co_return false;
    if (!may) {
      asking_ = false;
      co_return false;
    }
  }
  asking_ = false;
  if (count() > 1) pop(widget(1));
  co_return true;
}

Navigator* navigatorOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
  return widget ? widget->window()->findChild<Navigator*>() : nullptr;
}

}  // namespace orvane
