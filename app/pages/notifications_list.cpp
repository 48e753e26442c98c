#include "notifications_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "main_icons.h"
#include "main_widgets.h"
#include "notifications_records.h"

namespace orvane {
namespace {

// The height assumed for an entry while nothing has been measured at the present width.
constexpr int defaultEstimate = 112;
const QString olderKey = QStringLiteral("older");

// The "#" keeps record keys apart from olderKey: a record whose id is "older" gets the key
// "#older".
QString recordKey(const Json& record) { return QStringLiteral("#") + text(record, "id"); }

// Has the keyboard, or gets it back when its window is active again.
bool holdsFocus(QWidget* widget) { return widget->hasFocus() || widget->window()->focusWidget() == widget; }

// Any value without an icon of its own leaves the switch and gets the bell.
IconName severityIconName(NotificationSeverity severity) {
  switch (severity) {
    case NotificationSeverity::warning:
      return IconName::warningOutline;
    case NotificationSeverity::alert:
      return IconName::errorOutline;
    case NotificationSeverity::neutral:
      break;
  }
  return IconName::bell;
}

// What the icon tells, said before the title; a neutral one says nothing.
QString severityPrefix(NotificationSeverity severity) {
  switch (severity) {
    case NotificationSeverity::warning:
      return QStringLiteral("Warning: ");
    case NotificationSeverity::alert:
      return QStringLiteral("Alert: ");
    case NotificationSeverity::neutral:
      break;
  }
  return {};
}

QLabel* wrapped(const QString& value, std::initializer_list<const char*> roles, const char* name) {
  QLabel* label = makeLabel(value, roles);
  label->setObjectName(name);
  label->setWordWrap(true);
  // Server texts are plain; a word longer than the card is cut rather than widening it.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Mouse events pass through the label to the card, so a click on the text counts as a click on
  // the card.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

QIcon severityIcon(NotificationSeverity severity) {
  // Drawn when painted, so a row that shows another record does not render pictures up front.
  const QColor colour = severityColour(severity);
  return icon(severityIconName(severity), [colour] { return colour; });
}

// Builds the widgets empty and fills them through setRecord(), the same path a reused row takes.
// That call comes last because it writes to all the labels created here.
NotificationRow::NotificationRow(SharedJson record, QWidget* parent) : CardButton(parent) {
  setObjectName("notificationRow");
  setClickable(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 14, 8, 14);
  layout->setSpacing(12);
  mark_ = new IconLabel(QIcon(), 24);
  mark_->setObjectName("notificationIcon");
  mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(mark_, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  title_ = wrapped({}, {}, "notificationTitle");
  column->addWidget(title_);
  message_ = wrapped({}, {}, "notificationMessage");
  column->addWidget(message_);
  column->addSpacing(8);
  meta_ = wrapped({}, {"muted", "small"}, "notificationMeta");
  column->addWidget(meta_);
  bodyHint_ = wrapped({}, {"small"}, "notificationBodyHint");
  column->addWidget(bodyHint_);
  layout->addLayout(column, 1);

  dismiss_ = makeIconButton(IconName::close, QStringLiteral("Dismiss notification"));
  dismiss_->setObjectName("notificationDismiss");
  // The keyboard dismisses with Delete on the row; one tab stop per row is enough.
  dismiss_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(dismiss_, 0, Qt::AlignTop);
  connect(dismiss_, &QToolButton::clicked, this, &NotificationRow::dismissRequested);
  setRecord(std::move(record));
}

void NotificationRow::setRecord(SharedJson record) {
  record_ = std::move(record);
  seen_ = false;
  const Json& r = *record_;
  const bool read = flag(r, "read");
  const bool hasBody = flag(r, "hasBody");
  mark_->setIcon(severityIcon(notificationSeverity(r)));
  title_->setText(text(r, "title"));
  QFont font = title_->font();
  font.setPixelSize(15);
  font.setWeight(read ? QFont::Medium : QFont::ExtraBold);
  title_->setFont(font);
  message_->setText(text(r, "message"));
  meta_->setText(text(r, "targetName") + QStringLiteral(" · ") + notificationTime(text(r, "createdAt")));
  bodyHint_->setText(read ? QStringLiteral("Read full notification")
                          : QStringLiteral("Unread · tap to read full notification"));
  bodyHint_->setVisible(hasBody);
  setAccessibleName(QStringLiteral("%1%2, %3, %4")
                        .arg(severityPrefix(notificationSeverity(r)), text(r, "title"),
                             read ? QStringLiteral("read") : QStringLiteral("unread"), text(r, "targetName")));
  setAccessibleDescription(text(r, "message"));
}

QString NotificationRow::id() const { return text(*record_, "id"); }

NotificationList::NotificationList(NotificationsInbox& inbox, std::function<void(const SharedJson&)> open,
                                   QWidget* parent)
    : QAbstractScrollArea(parent), inbox_(&inbox), open_(std::move(open)) {
  setObjectName("notificationList");
  setAccessibleName(QStringLiteral("Notifications"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setStyleSheet("QAbstractScrollArea { background: transparent; }");
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
  connect(&inbox, &NotificationsInbox::changed, this, &NotificationList::sync);
  sync();
}

void NotificationList::sync() {
  if (!inbox_) return;
  if (inbox_->items().empty())
    setEntries({}, false);
  else
    setEntries(inbox_->items(), inbox_->hasMore());
}

void NotificationList::tap(const SharedJson& record) {
  if (flag(*record, "hasBody")) {
    if (open_) open_(record);
  } else if (inbox_) {
    inbox_->seen(record, true);
  }
}

void NotificationList::dismiss(const SharedJson& record) {
  if (inbox_) inbox_->action(record, NotificationAction::dismiss);
}

QCoro::Task<> NotificationList::loadOlder() {
  if (!inbox_ || inbox_->loading()) co_return;
  QPointer<NotificationList> self(this);
  QPointer<NotificationsInbox> inbox = inbox_;
  const int from = static_cast<int>(items_.size());
  const bool focused = older_ && holdsFocus(older_);
  co_await inbox->load(true);
  if (!self || !focused) co_return;
  // The button goes with the page it asked for: the keyboard moves on to the first record that
  // came (or, when none did, to the button that ends the list again, else the last record), unless
  // it was taken elsewhere meanwhile.
  QWidget* focus = window()->focusWidget();
  if (focus && !viewport()->isAncestorOf(focus)) co_return;
  setCurrentIndex(from);
}

// An index outside the entries gives olderKey. The reference may point into keys_, so it must not
// be held across setEntries(), which clears that vector.
const QString& NotificationList::keyOf(int index) const {
  if (index >= 0 && index < static_cast<int>(keys_.size())) return keys_[index];
  return olderKey;
}

void NotificationList::setEntries(const std::vector<SharedJson>& items, bool loadOlder) {
  // The focus the window remembers counts too: while a dialog above the panel has the keyboard, it
  // is what the panel gives the keyboard back to when the dialog closes.
  QWidget* focus = window()->focusWidget();
  const bool hadFocus = focus && viewport()->isAncestorOf(focus);
  const QString anchorKey = anchor_ < entryCount() ? keyOf(anchor_) : QString();
  const int oldCurrent = current_;

  // A record that appears twice is listed once: the id keys its row.
  items_.clear();
  keys_.clear();
  indexOf_.clear();
  items_.reserve(items.size());
  keys_.reserve(items.size() + 1);
  for (const SharedJson& record : items) {
    if (!record) continue;
    QString key = recordKey(*record);
    if (indexOf_.contains(key)) continue;
    indexOf_.insert(key, static_cast<int>(keys_.size()));
    keys_.push_back(std::move(key));
    items_.push_back(record);
  }
  loadOlder_ = loadOlder;
  if (loadOlder_) {
    indexOf_.insert(olderKey, static_cast<int>(keys_.size()));
    keys_.push_back(olderKey);
  }
  heights_.assign(keys_.size(), -1);
  measuredSum_ = 0;
  measuredCount_ = 0;
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (auto it = heightByKey_.constFind(keys_[i]); it != heightByKey_.constEnd())
      setHeight(static_cast<int>(i), it.value());

  // A record that stays keeps its row widget, filled again from the record (its read state and
  // texts may have changed, or a new copy arrived); only rows of records that went are reused, so
  // a widget never changes records under the focus.
  rebuilding_ = true;
  for (auto it = rows_.begin(); it != rows_.end();) {
    const int index = indexOf_.value(it.key(), -1);
    if (index >= 0 && index < static_cast<int>(items_.size())) {
      NotificationRow* row = it.value();
      row->setRecord(items_[index]);
      row->setProperty("measuredAt", QVariant());
      if (seen_.contains(it.key())) row->markSeen();
      ++it;
      continue;
    }
    retire(it.value());
    it = rows_.erase(it);
  }
  if (older_) {
    older_->hide();
    older_->deleteLater();
    older_ = nullptr;
  }
  rebuilding_ = false;

  // The view stays on the record it showed at its top, and the keyboard on its record.
  const int count = entryCount();
  const int anchor = indexOf_.value(anchorKey, -1);
  int current = currentKey_.isEmpty() ? -1 : indexOf_.value(currentKey_, -1);
  if (anchor < 0) {
    anchor_ = std::clamp(anchor_, 0, std::max(0, count - 1));
    anchorOffset_ = 0;
  } else {
    anchor_ = anchor;
  }
  if (current < 0 && oldCurrent >= 0 && count > 0) current = std::min(oldCurrent, count - 1);
  current_ = current;
  currentKey_ = current >= 0 ? keyOf(current) : QString();
  // Before placing: the focused entry is kept even when it is out of view.
  if (hadFocus && current_ >= 0)
    if (QWidget* widget = widgetFor(current_, true)) widget->setFocus(Qt::OtherFocusReason);
  relayout();
}

// Walks the records and not rows_, because a hash has no order of its own.
std::vector<NotificationRow*> NotificationList::builtRows() const {
  std::vector<NotificationRow*> rows;
  for (int i = 0; i < static_cast<int>(items_.size()); ++i)
    if (NotificationRow* row = rows_.value(keyOf(i))) rows.push_back(row);
  return rows;
}

NotificationRow* NotificationList::rowFor(const QString& id) const { return rows_.value(QStringLiteral("#") + id); }

QWidget* NotificationList::widgetFor(int index, bool build) {
  const int records = static_cast<int>(items_.size());
  if (index < 0 || index >= entryCount()) return nullptr;
  if (index == records) {
    if (!older_ && build) {
      older_ = makeButton(QStringLiteral("Load older notifications"), ButtonKind::text, viewport());
      older_->setObjectName("loadOlderNotifications");
      older_->setAutoDefault(false);
      older_->setFocusPolicy(Qt::ClickFocus);
      older_->installEventFilter(this);
      connect(older_, &QPushButton::clicked, this, [this] { loadOlder(); });
      older_->show();
    }
    return older_;
  }
  const QString& key = keyOf(index);
  if (NotificationRow* row = rows_.value(key)) return row;
  if (!build) return nullptr;
  NotificationRow* row = nullptr;
  if (!spare_.empty()) {
    // A row that left the screen takes the record: no widgets are made while scrolling.
    row = spare_.back();
    spare_.pop_back();
    row->setRecord(items_[index]);
  } else {
    row = new NotificationRow(items_[index], viewport());
    row->installEventFilter(this);
    connect(row, &CardButton::clicked, this, [this, row] { tap(row->record()); });
    connect(row, &NotificationRow::dismissRequested, this, [this, row] { dismiss(row->record()); });
  }
  row->setProperty("entryKey", key);
  row->setProperty("measuredAt", QVariant());
  row->setFocusPolicy(Qt::ClickFocus);
  if (seen_.contains(key)) row->markSeen();
  rows_.insert(key, row);
  row->show();
  return row;
}

// Gives the stored height if this widget was already measured at the present width, and otherwise
// stores a new one by index and by key.
int NotificationList::measure(int index, QWidget* widget) {
  const int width = viewport()->width();
  // An unset property reads as 0. Storing width + 1 keeps that apart from a real measurement at
  // width 0, which is stored as 1.
  if (widget->property("measuredAt").toInt() == width + 1 && heights_[index] >= 0) return heights_[index];
  int height = widget->heightForWidth(width);
  // A negative result means that the widget's height does not depend on its width, so its size
  // hint is used.
  if (height < 0) height = widget->sizeHint().height();
  widget->setProperty("measuredAt", width + 1);
  setHeight(index, height);
  heightByKey_.insert(keyOf(index), height);
  return height;
}

// Keeps measuredSum_ and measuredCount_ in step with heights_, where -1 means not measured and is
// not counted. The old value is taken out first: with 100 and 140 the sum is 240, and changing 100
// to 120 gives 260, still over two entries. The new height must not be negative.
void NotificationList::setHeight(int index, int height) {
  if (heights_[index] >= 0) {
    measuredSum_ -= heights_[index];
    --measuredCount_;
  }
  heights_[index] = height;
  measuredSum_ += height;
  ++measuredCount_;
}

int NotificationList::estimate() const {
  return measuredCount_ > 0 ? static_cast<int>(measuredSum_ / measuredCount_) : defaultEstimate;
}

int NotificationList::heightOf(int index) const {
  const int h = heights_[index];
  return h < 0 ? estimate() : h;
}

// Adds up all entries above the index, each with the spacing below it. Passing entryCount() gives
// the whole length including one trailing spacing. The sum is 64-bit and capped at half the int
// range, which leaves callers room to add an offset.
int NotificationList::offsetOf(int index) const {
  const int guess = estimate();
  qint64 sum = 0;
  for (int i = 0; i < index; ++i) sum += (heights_[i] < 0 ? guess : heights_[i]) + spacing;
  return static_cast<int>(std::min<qint64>(sum, std::numeric_limits<int>::max() / 2));
}

void NotificationList::relayout() {
  const int count = entryCount();
  const int width = viewport()->width();
  const int height = viewport()->height();
  if (width != measuredWidth_) {
    // Another width wraps the texts differently: every height is measured again.
    heights_.assign(keys_.size(), -1);
    heightByKey_.clear();
    measuredSum_ = 0;
    measuredCount_ = 0;
    measuredWidth_ = width;
  }
  struct Placed {
    int index, y, height;
  };
  std::vector<Placed> placed;
  auto fill = [&] {
    placed.clear();
    int y = -anchorOffset_;
    for (int i = anchor_; i < count && y < height; ++i) {
      const int h = measure(i, widgetFor(i, true));
      placed.push_back({i, y, h});
      y += h + spacing;
    }
    return y - spacing;
  };
  if (count > 0 && width > 0) {
    anchor_ = std::clamp(anchor_, 0, count - 1);
    anchorOffset_ = std::max(0, anchorOffset_);
    const int bottom = fill();
    // The end is in view with room below it: the list moves down to fill the room from above.
    if (!placed.empty() && placed.back().index == count - 1 && bottom < height && (anchor_ > 0 || anchorOffset_ > 0)) {
      int room = height - bottom;
      const int take = std::min(room, anchorOffset_);
      anchorOffset_ -= take;
      room -= take;
      while (room > 0 && anchor_ > 0) {
        --anchor_;
        const int extent = measure(anchor_, widgetFor(anchor_, true)) + spacing;
        const int part = std::min(room, extent);
        anchorOffset_ = extent - part;
        room -= part;
      }
      fill();
    }
    // The anchor is the first entry that reaches into the viewport.
    for (const Placed& p : placed)
      if (p.y + p.height + spacing > 0) {
        anchor_ = p.index;
        anchorOffset_ = -p.y;
        break;
      }
  } else {
    anchor_ = 0;
    anchorOffset_ = 0;
  }

  QSet<QWidget*> keep;
  const int records = static_cast<int>(items_.size());
  for (const Placed& p : placed) {
    if (p.y >= height || p.y + p.height <= 0) continue;
    QWidget* widget = widgetFor(p.index, false);
    if (p.index == records) {
      const int w = std::min(width, widget->sizeHint().width());
      widget->setGeometry((width - w) / 2, p.y, w, p.height);
    } else {
      widget->setGeometry(0, p.y, width, p.height);
    }
    keep.insert(widget);
  }
  // The entry with the keyboard focus stays, out of sight, so the focus is not lost by scrolling.
  if (QWidget* current = widgetFor(current_, false); current && !keep.contains(current) && holdsFocus(current)) {
    current->move(0, -current->height() - 1000);
    keep.insert(current);
  }
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (keep.contains(it.value())) {
      ++it;
      continue;
    }
    retire(it.value());
    it = rows_.erase(it);
  }
  if (older_ && !keep.contains(older_)) {
    older_->hide();
    older_->deleteLater();
    older_ = nullptr;
  }
  updateScrollBar();
  fixTabStops();
  scheduleCheck();
}

void NotificationList::retire(NotificationRow* row) {
  // A row the window would give the keyboard back to must not keep that claim while it shows
  // another record; one with the keyboard now hands it on as it hides.
  if (!row->hasFocus() && row->window()->focusWidget() == row) row->clearFocus();
  row->hide();
  row->setProperty("entryKey", QVariant());
  // A few are kept for the rows that come next; the rest go.
  if (spare_.size() < spareLimit)
    spare_.push_back(row);
  else
    row->deleteLater();
}

void NotificationList::updateScrollBar() {
  const int count = entryCount();
  const int height = viewport()->height();
  // offsetOf() counts a spacing after the last entry, which is taken off here. Ten entries of 112
  // give 1200 - 8 = 1192, so a viewport of 600 gets the range 0 to 592.
  const int total = count == 0 ? 0 : offsetOf(count) - spacing;
  // Changing the range or value can call scrollContentsBy(). The flag stops it from working out a
  // new anchor from estimated heights and entering relayout() again.
  syncing_ = true;
  verticalScrollBar()->setRange(0, std::max(0, total - height));
  verticalScrollBar()->setPageStep(std::max(1, height));
  verticalScrollBar()->setValue(offsetOf(anchor_) + anchorOffset_);
  syncing_ = false;
}

// Turns the scroll bar's value back into an anchor and an offset, using the same heights and
// estimate as offsetOf(). With extents of 120 a value of 250 falls in index 2, which starts at
// 240, so the offset is 10. The last entry is taken if no earlier one reaches the value.
void NotificationList::scrollContentsBy(int, int) {
  // Nothing is moved by pixels: the rows are placed again from the new position.
  if (syncing_) return;
  const int value = verticalScrollBar()->value();
  const int count = entryCount();
  const int guess = estimate();
  int before = 0;
  anchor_ = 0;
  anchorOffset_ = value;
  for (int i = 0; i < count; ++i) {
    const int extent = (heights_[i] < 0 ? guess : heights_[i]) + spacing;
    if (before + extent > value || i == count - 1) {
      anchor_ = i;
      anchorOffset_ = value - before;
      break;
    }
    before += extent;
  }
  relayout();
}

void NotificationList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

bool NotificationList::viewportEvent(QEvent* event) {
  // Shown for the first time: the rows are checked once the viewport has its size.
  if (event->type() == QEvent::Show) scheduleCheck();
  return QAbstractScrollArea::viewportEvent(event);
}

void NotificationList::ensureVisible(int index) {
  if (index < 0 || index >= entryCount()) return;
  const int height = viewport()->height();
  if (QWidget* widget = widgetFor(index, false); widget && widget->y() >= 0 && widget->y() + widget->height() <= height)
    return;
  // An entry above the viewport, or the anchor when its top is cut off, is put at the top.
  if (index < anchor_ || (index == anchor_ && anchorOffset_ > 0)) {
    anchor_ = index;
    anchorOffset_ = 0;
  } else {
    // Below the viewport: its bottom comes to the viewport's bottom.
    const int own = measure(index, widgetFor(index, true));
    anchor_ = index;
    anchorOffset_ = 0;
    // Walks upwards until the room above the entry is used up. For an entry taller than the
    // viewport room is negative, so the loop is skipped and the entry's top is shown.
    int room = height - own;
    while (room > 0 && anchor_ > 0) {
      const int extent = measure(anchor_ - 1, widgetFor(anchor_ - 1, true)) + spacing;
      if (extent > room) {
        --anchor_;
        anchorOffset_ = extent - room;
        break;
      }
      --anchor_;
      room -= extent;
    }
  }
  relayout();
}

bool NotificationList::focusRecord(const QString& id) {
  const int index = indexOf_.value(QStringLiteral("#") + id, -1);
  if (index < 0) return false;
  setCurrentIndex(index);
  return true;
}

// The index is clamped, so Up on the first entry and Down on the last stay there. current_ is set
// before scrolling because relayout() uses it to choose the tab stop.
void NotificationList::setCurrentIndex(int index) {
  if (entryCount() == 0) return;
  index = std::clamp(index, 0, entryCount() - 1);
  current_ = index;
  currentKey_ = keyOf(index);
  ensureVisible(index);
  if (QWidget* widget = widgetFor(index, true)) widget->setFocus(Qt::OtherFocusReason);
  fixTabStops();
}

void NotificationList::setTabNeighbours(QWidget* before, QWidget* after) {
  before_ = before;
  after_ = after;
  fixTabStops();
}

// Click focus leaves a widget out of the Tab chain, while strong focus puts it in. This runs after
// each layout because the widget that was the stop may have been retired or given another record.
void NotificationList::fixTabStops() {
  // One tab stop: the current entry, or the first one in view.
  QWidget* stop = widgetFor(current_, false);
  if (!stop) {
    for (int i = anchor_; i < entryCount() && !stop; ++i) stop = widgetFor(i, false);
  }
  for (NotificationRow* row : std::as_const(rows_)) row->setFocusPolicy(row == stop ? Qt::StrongFocus : Qt::ClickFocus);
  if (older_) older_->setFocusPolicy(older_ == stop ? Qt::StrongFocus : Qt::ClickFocus);
  if (!stop) return;
  if (before_) QWidget::setTabOrder(before_, stop);
  if (after_) QWidget::setTabOrder(stop, after_);
}

void NotificationList::activate(int index) {
  if (index < 0) return;
  if (index == static_cast<int>(items_.size())) {
    if (loadOlder_) loadOlder();
    return;
  }
  if (index < static_cast<int>(items_.size())) tap(items_[index]);
}

void NotificationList::keyPressEvent(QKeyEvent* event) {
  const int count = entryCount();
  switch (event->key()) {
    case Qt::Key_Up:
      if (count > 0) setCurrentIndex(current_ < 0 ? anchor_ : current_ - 1);
      return;
    case Qt::Key_Down:
      if (count > 0) setCurrentIndex(current_ < 0 ? anchor_ : current_ + 1);
      return;
    case Qt::Key_Home:
      if (count > 0) setCurrentIndex(0);
      return;
    case Qt::Key_End:
      if (count > 0) setCurrentIndex(count - 1);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      activate(current_);
      return;
    case Qt::Key_Delete:
      if (current_ >= 0 && current_ < static_cast<int>(items_.size())) dismiss(items_[current_]);
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

bool NotificationList::eventFilter(QObject* watched, QEvent* event) {
  // While the entries are replaced, a row that takes the focus passed on by a leaving one is not
  // what the user chose.
  if (event->type() == QEvent::FocusIn && !rebuilding_) {
    const int index = watched == older_.data() ? static_cast<int>(items_.size())
                                               : indexOf_.value(watched->property("entryKey").toString(), -1);
    if (index >= 0) {
      current_ = index;
      currentKey_ = keyOf(index);
      fixTabStops();
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// Several layouts before the timer fires share one check. The flag is cleared before the check
// runs, so a later layout can schedule another.
void NotificationList::scheduleCheck() {
  if (checkScheduled_) return;
  checkScheduled_ = true;
  // After the frame that placed the rows.
  QTimer::singleShot(0, this, [this] {
    checkScheduled_ = false;
    checkVisible();
  });
}

void NotificationList::checkVisible() {
  if (!isVisible() || viewport()->width() <= 0 || viewport()->height() <= 0) return;
  const QRect area = viewport()->rect();
  for (NotificationRow* row : std::as_const(rows_)) {
    if (row->seen() || !row->isVisible()) continue;
    if (!rowSeen(row->geometry(), area)) continue;
    row->markSeen();
    seen_.insert(recordKey(*row->record()));
    const SharedJson record = row->record();
    // Run after one more frame, as long as the list is still shown.
    QTimer::singleShot(0, this, [this, record] {
      if (isVisible() && inbox_) inbox_->seen(record);
    });
  }
}

}  // namespace orvane
