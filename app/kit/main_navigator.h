#pragma once
// The stack of full pages above the root screen, owned by the main window.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <optional>

#include "api_json.h"

namespace orvane {

namespace detail {
class PageResult : public QObject {
  Q_OBJECT
 public:
  // Answers once: the page closing and the navigator going can both happen before the waiter runs.
  void answer(std::optional<orvane::Json> result) {
    if (answered_) return;
    answered_ = true;
    emit done(std::move(result));
  }
 signals:
  void done(std::optional<orvane::Json> result);

 private:
  bool answered_ = false;
};
}  // namespace detail

// A page that may hold what the user has not saved. The navigator asks it before the user closes
// it (back, Escape, Alt+Left, the page's own Close); a page the program closes is not asked.
class CloseGuard {
 public:
  virtual ~CloseGuard() = default;
  // Completes with true when the page may close now: nothing would be lost, or the user agreed.
  virtual QCoro::Task<bool> mayClose() = 0;
};

class Navigator : public QStackedWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  void setRoot(QWidget* root);
  // Shows the page above the others; completes with its result when the page is closed.
  QCoro::Task<std::optional<Json>> push(QWidget* page);
  // Closes the page (and the pages above it) with the given result.
  void pop(QWidget* page, std::optional<Json> result = std::nullopt);
  // Closes the page because the user asked to: a CloseGuard is asked first (one question at a
  // time), and result is read once the page may go.
  void requestPop(QWidget* page, std::function<std::optional<Json>()> result = {});
  // A page has been asked whether it may close and has not answered yet.
  bool asking() const { return asking_; }
  // Closes every page and dialog open above the root screen.
  void closeAllAboveRoot();
  int depth() const { return count() - 1; }
  // Reloads the page shown (F5 and Ctrl+R): the top pushed page when it is Reloadable, else, with
  // nothing pushed, the outermost Reloadable page that the root shows (the current tab's).
  void refreshShown();

 signals:
  void pageClosed(QWidget* page, std::optional<orvane::Json> result);

 private:
  QCoro::Task<> popWhenAllowed(QWidget* page);

  bool asking_ = false;
  std::function<std::optional<Json>()> pendingResult_;
};

// The navigator that shows `widget` (an ancestor), else the one of its window; null when none.
Navigator* navigatorOf(QWidget* widget);

// Pushes the page and, once it has closed, reloads the owner if it is still shown: what the
// owner lists may have changed there. Takes only pointers, so nothing of class type lives in
// the coroutine frame.
template <typename Owner>
QCoro::Task<> pushThenReload(Owner* owner, Navigator* navigator, QWidget* page) {
  if (!navigator || !page) co_return;
  QPointer<Owner> self(owner);
  co_await navigator->push(page);
  if (self) self->load();
}

}  // namespace orvane

Q_DECLARE_INTERFACE(orvane::CloseGuard, "orvane.CloseGuard")
