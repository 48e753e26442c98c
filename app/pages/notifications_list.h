#pragma once
// The inbox's list: one card per notification, built only for the entries on screen, with the
// "Load older notifications" entry at its end.
#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <functional>
#include <vector>

#include "api_json.h"
#include "main_icons.h"
#include "main_page_widgets.h"
#include "notifications_inbox.h"
#include "notifications_records.h"

class QLabel;
class QToolButton;

namespace orvane {

// The icon of a severity in its colour: a warning triangle, an error circle, an empty bell.
QIcon severityIcon(NotificationSeverity severity);

// One notification as a card. Its accessible name tells title, state and target.
class NotificationRow : public CardButton {
  Q_OBJECT
 public:
  explicit NotificationRow(SharedJson record, QWidget* parent = nullptr);
  // Shows another record (the row is reused for it); its seen state starts again.
  void setRecord(SharedJson record);
  const SharedJson& record() const { return record_; }
  QString id() const;
  QToolButton* dismissButton() const { return dismiss_; }
  // Set once the row counted as seen; it is not checked again.
  bool seen() const { return seen_; }
  void markSeen() { seen_ = true; }

 signals:
  void dismissRequested();

 private:
  SharedJson record_;
  IconLabel* mark_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* meta_ = nullptr;
  QLabel* bodyHint_ = nullptr;
  QToolButton* dismiss_ = nullptr;
  bool seen_ = false;
};

// A vertically scrolling list that makes a row widget only for the entries inside its viewport
// (and the one holding the keyboard focus), so its cost follows the window, not the number of
// records. Entry heights not measured yet are estimated; the scroll position is kept as an entry
// and an offset into it, so it survives new records and changed estimates.
//
// Keyboard: Up and Down move between entries, Home and End go to the ends, Enter opens (a row's
// tap), Delete dismisses. Only the current entry is a tab stop.
//
// A view of the inbox: it lists the inbox's records as they change, marks a record seen once enough
// of its row has been on screen, and dismisses and loads older records through the inbox.
class NotificationList : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int spacing = 8;

  // open shows a record's full text (a row with a body tapped, or Enter on it).
  NotificationList(NotificationsInbox& inbox, std::function<void(const SharedJson&)> open, QWidget* parent = nullptr);

  // The records to list and whether the "Load older notifications" entry follows them. Rows of
  // records that stay keep their widget and seen state; the scroll position, the current entry and
  // the keyboard focus stay on the same record, found by its id.
  void setEntries(const std::vector<SharedJson>& items, bool loadOlder);
  int entryCount() const { return static_cast<int>(items_.size()) + (loadOlder_ ? 1 : 0); }

  // Widgets that exist now: the rows, in entry order, and the "Load older" button if built.
  std::vector<NotificationRow*> builtRows() const;
  QPushButton* loadOlderButton() const { return older_; }
  NotificationRow* rowFor(const QString& id) const;

  int currentIndex() const { return current_; }
  // Makes the entry current, scrolls it into view and gives it the focus.
  void setCurrentIndex(int index);
  // The same for the entry of a record; false when the record is not listed.
  bool focusRecord(const QString& id);
  // Scrolls so that the entry is fully in view (its top when it is taller than the viewport).
  void ensureVisible(int index);
  // The widgets before and after the list in the tab order.
  void setTabNeighbours(QWidget* before, QWidget* after);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  const QString& keyOf(int index) const;
  QWidget* widgetFor(int index, bool build);
  int measure(int index, QWidget* widget);
  void setHeight(int index, int height);
  // Unmeasured entries count as the mean of the measured ones.
  int estimate() const;
  int heightOf(int index) const;
  // The distance from the list's top to the entry's top.
  int offsetOf(int index) const;
  void relayout();
  void updateScrollBar();
  void scheduleCheck();
  void checkVisible();
  void fixTabStops();
  void activate(int index);
  // Takes a row off the screen, keeping it for reuse.
  void retire(NotificationRow* row);

  void sync();
  void tap(const SharedJson& record);
  void dismiss(const SharedJson& record);
  // Loads the page after the listed records; the keyboard, if it was on the button, stays in the
  // list.
  QCoro::Task<> loadOlder();

  QPointer<NotificationsInbox> inbox_;
  std::function<void(const SharedJson&)> open_;
  std::vector<SharedJson> items_;
  bool loadOlder_ = false;
  // Each entry's key (a record's id, or the "Load older" entry) and its index.
  std::vector<QString> keys_;
  QHash<QString, int> indexOf_;
  // Built widgets by entry key.
  QHash<QString, NotificationRow*> rows_;
  // Rows off the screen, ready to show another record.
  std::vector<NotificationRow*> spare_;
  static constexpr std::size_t spareLimit = 16;
  QPointer<QPushButton> older_;
  // Measured heights by entry (-1 before measuring), and by key so that they outlive a new set of
  // entries; all for the width they were measured at.
  std::vector<int> heights_;
  QHash<QString, int> heightByKey_;
  qint64 measuredSum_ = 0;
  int measuredCount_ = 0;
  int measuredWidth_ = -1;
  QSet<QString> seen_;
  int anchor_ = 0;
  int anchorOffset_ = 0;
  int current_ = -1;
  QString currentKey_;
  bool syncing_ = false;
  bool rebuilding_ = false;
  bool checkScheduled_ = false;
  QPointer<QWidget> before_;
  QPointer<QWidget> after_;
};

}  // namespace orvane
