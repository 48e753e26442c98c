#pragma once
// The stack of full pages above the root screen, owned by the main window.
#include <QCoro/QCoroTask>
#include <QHash>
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

// The property a card carries with the id of the record it shows: coming back to a list that was
// built again meanwhile, the keyboard finds the card by it.
inline constexpr const char* recordIdProperty = "orvaneRecordId";

// Back from a page, the keyboard returns to what opened it: the same control if it is still
// there, else the control of the same name on the card of the same record once the page below has
// loaded again, else that page's first control.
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
  // Closes every page above the root because the user asked to: each CloseGuard is asked, the top
  // one first, and one that keeps its page keeps every page as it was. Completes with true once
  // none is left above the root.
  QCoro::Task<bool> requestPopAll();
  int depth() const { return count() - 1; }
  // Reloads the page shown (F5 and Ctrl+R): the top pushed page when it is Reloadable, else, with
  // nothing pushed, the outermost Reloadable page that the root shows (the current tab's).
  void refreshShown();

 signals:
  void pageClosed(QWidget* page, std::optional<orvane::Json> result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Opener {
    QPointer<QWidget> widget;
    QString name;
    QString record;
    // The page that holds it, which may build it again.
    QPointer<QWidget> page;
  };
  QCoro::Task<> popWhenAllowed(QWidget* page);
  void returnFocus(const Opener& opener);
  void settleFocus();
  void dropFocusReturn();

  bool asking_ = false;
  std::function<std::optional<Json>()> pendingResult_;
  QHash<QWidget*, Opener> openers_;
  // The focus waits for the page below to load again; any key or click of the user ends the wait.
  std::optional<Opener> waiting_;
  QMetaObject::Connection waitingLoad_;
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
