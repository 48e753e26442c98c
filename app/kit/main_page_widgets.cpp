#include "main_page_widgets.h"

#include <QApplication>
#include <QChildEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpacerItem>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidgetItem>
#include <algorithm>
#include <utility>

#include "main_theme.h"
#include "main_widgets.h"

namespace orvane {

void limitText(QPlainTextEdit* field, int limit) {
  const QString value = field->toPlainText();
  const int excess = static_cast<int>(value.size()) - limit;
  if (excess <= 0) return;
  QTextCursor cursor = field->textCursor();
  const int end = cursor.position();
  int start = std::max(0, end - excess);
  if (start > 0 && value.at(start).isLowSurrogate()) --start;
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  if (field->toPlainText().size() > limit) {
    cursor.setPosition(limit);
    if (field->toPlainText().at(limit).isLowSurrogate()) cursor.setPosition(limit - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  field->setTextCursor(cursor);
}

void ChoiceBox::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter painter(this);
  const int size = 20;
  icon(IconName::arrowDown, ThemeColour::muted)
      .paint(&painter, QRect(width() - size - 10, (height() - size) / 2, size, size));
}

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row of everything: the width a caller would need to avoid wrapping.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width() + (shown++ ? horizontal_ : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  struct Placed {
    QLayoutItem* item;
    QSize size;
  };
  std::vector<Placed> row;
  int y = area.y();
  int rowWidth = 0;
  int rowHeight = 0;
  auto flush = [&] {
    if (row.empty()) return;
    if (apply) {
      const int gaps = static_cast<int>(row.size()) - 1;
      const int spare = justified_ && gaps > 0 ? std::max(0, area.width() - rowWidth) : 0;
      int x = area.x();
      for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        const Placed& p = row[i];
        p.item->setGeometry(QRect(QPoint(x, y + (rowHeight - p.size.height()) / 2), p.size));
        x += p.size.width() + horizontal_ + (gaps > 0 ? spare * (i + 1) / gaps - spare * i / gaps : 0);
      }
    }
    y += rowHeight + vertical_;
    row.clear();
    rowWidth = 0;
    rowHeight = 0;
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    QSize size = item->sizeHint();
    size.setWidth(std::min(size.width(), std::max(area.width(), item->minimumSize().width())));
    if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(size.width()));
    const int needed = rowWidth + (row.empty() ? 0 : horizontal_) + size.width();
    if (!row.empty() && needed > area.width()) flush();
    rowWidth += (row.empty() ? 0 : horizontal_) + size.width();
    rowHeight = std::max(rowHeight, size.height());
    row.push_back({item, size});
  }
  flush();
  const int content = y == area.y() ? 0 : y - vertical_ - area.y();
  const QMargins m = contentsMargins();
  return content + m.top() + m.bottom();
}

CentredLayout::CentredLayout(int maxWidth, QWidget* parent) : QLayout(parent), maxWidth_(maxWidth) {
  setContentsMargins(0, 0, 0, 0);
}

CentredLayout::~CentredLayout() { delete item_; }

void CentredLayout::addItem(QLayoutItem* item) {
  delete item_;
  item_ = item;
}

QLayoutItem* CentredLayout::takeAt(int index) {
  if (index != 0 || !item_) return nullptr;
  return std::exchange(item_, nullptr);
}

int CentredLayout::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int inner = std::min(width - m.left() - m.right(), maxWidth_);
  return item_ ? item_->heightForWidth(inner) + m.top() + m.bottom() : m.top() + m.bottom();
}

QSize CentredLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  const QSize inner = item_ ? item_->minimumSize() : QSize();
  return inner + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize CentredLayout::sizeHint() const {
  const QMargins m = contentsMargins();
  QSize inner = item_ ? item_->sizeHint() : QSize();
  inner.setWidth(std::min(inner.width(), maxWidth_));
  return inner + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void CentredLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  if (!item_) return;
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int width = std::min(area.width(), maxWidth_);
  item_->setGeometry(QRect(area.x() + (area.width() - width) / 2, area.y(), width, area.height()));
}

CardButton::CardButton(QWidget* parent) : QFrame(parent) { setProperty("card", true); }

void CardButton::setClickable(bool clickable) {
  clickable_ = clickable;
  setProperty("clickable", clickable);
  setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
}

void CardButton::mousePressEvent(QMouseEvent* event) {
  if (!clickable_ || event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
  pressed_ = true;
  pressedAt_ = event->position().toPoint();
  event->accept();
}

void CardButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!clickable_ || event->button() != Qt::LeftButton || !pressed_) return QFrame::mouseReleaseEvent(event);
  pressed_ = false;
  event->accept();
  // A press that travelled (a pull to refresh, a drag) is no click.
  const QPoint at = event->position().toPoint();
  if (rect().contains(at) && (at - pressedAt_).manhattanLength() < QApplication::startDragDistance()) emit clicked();
}

void CardButton::keyPressEvent(QKeyEvent* event) {
  if (clickable_ &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    emit clicked();
    return;
  }
  QFrame::keyPressEvent(event);
}

namespace {
// The bars alive and the one timer that moves them.
struct LoadingBars {
  std::vector<LoadingBar*> bars;
  QTimer timer;
  qint64 start = 0;
  LoadingBars() {
    timer.setInterval(33);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (LoadingBar* bar : bars)
        if (bar->isVisible() && !bar->visibleRegion().isEmpty()) bar->update();
    });
  }
};
LoadingBars& loadingBars() {
  static LoadingBars* all = new LoadingBars;  // outlives every widget; never destroyed
  return *all;
}
}  // namespace

LoadingBar::LoadingBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName("Loading");
  auto& all = loadingBars();
  all.bars.push_back(this);
  if (!all.timer.isActive()) all.timer.start();
}

LoadingBar::~LoadingBar() {
  auto& all = loadingBars();
  std::erase(all.bars, this);
  if (all.bars.empty()) all.timer.stop();
}

void LoadingBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = activeTheme();
  painter.setPen(Qt::NoPen);
  painter.setBrush(theme.containers[2]);
  painter.drawRoundedRect(rect(), 2, 2);
  // A segment a third of the width sweeping across once every 1.2 s.
  const double phase = (QDateTime::currentMSecsSinceEpoch() % 1200) / 1200.0;
  const double segment = width() / 3.0;
  const double x = -segment + phase * (width() + segment);
  painter.setBrush(theme.brand);
  painter.setClipRect(rect());
  painter.drawRoundedRect(QRectF(x, 0, segment, height()), 2, 2);
}

Spinner::Spinner(int diameter, double lineWidth, QWidget* parent)
    : QWidget(parent), diameter_(diameter), lineWidth_(lineWidth) {
  setFixedSize(diameter, diameter);
  setAccessibleName("Loading");
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 6) % 360;
    update();
  });
}

void Spinner::setProgress(double progress) {
  progress_ = progress;
  if (progress_ < 0 && isVisible()) timer_.start();
  if (progress_ >= 0) timer_.stop();
  update();
}

void Spinner::showEvent(QShowEvent*) {
  if (progress_ < 0) timer_.start();
}

void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double inset = lineWidth_ / 2 + 1;
  const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  painter.setPen(QPen(activeTheme().brand, lineWidth_, Qt::SolidLine, Qt::RoundCap));
  if (progress_ >= 0) {
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::clamp(progress_, 0.0, 1.0) * 300 * 16));
  } else {
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
  }
}

QToolButton* makeIconButton(IconName name, const QString& tooltip, bool filled, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon(name, filled ? ThemeColour::onBrand : ThemeColour::muted));
  button->setIconSize(QSize(22, 22));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty("iconButton", filled ? "filled" : "plain");
  button->setFixedSize(40, 40);
  return button;
}

QWidget* centredSpinner(const char* objectName) {
  auto* box = new QWidget;
  box->setObjectName(objectName);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 24, 0, 24);
  layout->addWidget(new Spinner, 0, Qt::AlignCenter);
  return box;
}

namespace {
// Asks for the width of its text on one line, and wraps when given less.
class SentenceLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 2;
    return {width, heightForWidth(width)};
  }
};
}  // namespace

QWidget* errorRow(const QString& message, const char* labelName, const char* retryName, QObject* context,
                  std::function<void()> retry) {
  auto* row = new QWidget;
  auto* layout = new FlowLayout(8, 4, row);
  auto* label = new SentenceLabel(message);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("error", true);
  label->setObjectName(labelName);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* button = makeButton("Retry", ButtonKind::text);
  button->setObjectName(retryName);
  QObject::connect(button, &QPushButton::clicked, context, std::move(retry));
  layout->addWidget(button);
  return row;
}

QWidget* centredText(const QString& message, const char* name) {
  auto* label = makeLabel(message, {"muted"});
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

namespace {
// A list has a tab stop of its own only while nothing in it takes focus: the keyboard then needs
// the stop to scroll. Otherwise Tab walks the items and the area follows them, and a stop of its
// own would be a dead one.
class ListScroll : public QScrollArea {
 public:
  ListScroll() { setAccessibleName(QStringLiteral("Scrollable list")); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // What the content holds changes with these; an item enabled or disabled (a form that was
    // busy) changes whether anything in it takes focus.
    const QEvent::Type type = event->type();
    // A widget added anywhere in the content is watched from then on, so the content is walked
    // whole only once: a list of thousands is looked over after every change.
    if (type == QEvent::ChildAdded && (watched == widget() || watched_.contains(watched))) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) watchAll(static_cast<QWidget*>(child));
    }
    if ((watched == widget() &&
         (type == QEvent::LayoutRequest || type == QEvent::ChildAdded || type == QEvent::ChildRemoved)) ||
        type == QEvent::EnabledChange)
      scheduleFollow();
    return QScrollArea::eventFilter(watched, event);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    followContent();
    QScrollArea::showEvent(event);
  }

 private:
  // Many items change at once (a whole form enabled): one look afterwards is enough.
  void scheduleFollow() {
    if (followPending_) return;
    followPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          followPending_ = false;
          followContent();
        },
        Qt::QueuedConnection);
  }

  void watch(QWidget* w) {
    if (watched_.contains(w)) return;
    watched_.insert(w);
    w->installEventFilter(this);
    connect(w, &QObject::destroyed, &watchGuard_, [this](QObject* gone) { watched_.remove(gone); });
  }
  void watchAll(QWidget* root) {
    watch(root);
    for (QWidget* w : root->findChildren<QWidget*>()) watch(w);
  }

  void followContent() {
    bool focusable = false;
    if (QWidget* content = widget()) {
      if (walked_ != content) {
        walked_ = content;
        for (QWidget* w : content->findChildren<QWidget*>()) watch(w);
      }
      for (QObject* object : std::as_const(watched_)) {
        auto* w = static_cast<QWidget*>(object);
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && content->isAncestorOf(w) &&
            w->isVisibleTo(content)) {
          focusable = true;
          break;
        }
      }
    }
    setFocusPolicy(focusable ? Qt::NoFocus : Qt::StrongFocus);
    // The stop it held is a dead one now: the focus goes on to the first item.
    if (focusable && hasFocus()) focusNextChild();
  }

  bool followPending_ = false;
  // The content walked whole already.
  QPointer<QWidget> walked_;
  QSet<QObject*> watched_;
  // Goes before the set (and before the content is deleted): no widget reports to a set that is gone.
  QObject watchGuard_;
};
}  // namespace

QScrollArea* listScroll(QWidget* column, const char* name) {
  auto* scroll = new ListScroll;
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  column->setAutoFillBackground(false);
  scroll->setWidget(column);
  column->installEventFilter(scroll);
  // Transparent through the application's style sheet: a sheet of its own would make every
  // widget of a long list match its rules too, and polish them all again when set.
  scroll->setProperty("listScroll", true);
  return scroll;
}

namespace {
const QEvent::Type fillAhead = static_cast<QEvent::Type>(QEvent::registerEventType());
}  // namespace

LazyColumn::LazyColumn(int count, int spacing, std::function<QWidget*(int, QWidget*)> make, int first)
    : count_(count), spacing_(spacing), make_(std::move(make)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(spacing_);
  tail_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout_->addItem(tail_);
  layout_->addStretch(1);
  build(first);
}

void LazyColumn::follow(QScrollArea* scroll) {
  viewport_ = scroll->viewport();
  viewport_->installEventFilter(this);
  connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(); });
}

bool LazyColumn::event(QEvent* event) {
  if (event->type() == fillAhead) {
    pending_ = false;
    fill();
    return true;
  }
  const bool done = QWidget::event(event);
  // The made cards have their heights now: more may fit, and the estimate is better. Made after
  // the frame that shows what is there: updates are posted at a low priority, this lower still.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) schedule();
  return done;
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) schedule();
  return QWidget::eventFilter(watched, event);
}

int LazyColumn::typical() const {
  // A card's height with the gap after it, from those laid out already.
  for (int i = made() - 1; i >= 0; --i) {
    const QWidget* card = cards_[static_cast<std::size_t>(i)];
    if (card->testAttribute(Qt::WA_Resized)) return std::max(24, (card->geometry().bottom() + 1 + spacing_) / (i + 1));
  }
  return 96;
}

void LazyColumn::build(int upTo) {
  upTo = std::min(upTo, count_);
  if (upTo <= made()) return;
  for (int i = made(); i < upTo; ++i) {
    QWidget* card = make_(i, this);
    layout_->insertWidget(i, card);
    // In the order of the cards, whatever was made elsewhere in the meantime.
    if (!cards_.empty()) setTabOrder(cards_.back(), card);
    cards_.push_back(card);
    if (isVisible()) card->show();
  }
  tail_->changeSize(0, (count_ - made()) * typical(), QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout_->invalidate();
}

void LazyColumn::fill() {
  if (made() >= count_ || !viewport_ || !isVisible()) return;
  const int seen = viewport_->height();
  // A screen beyond what is seen is made ready before it is scrolled to.
  const int reach = mapFrom(viewport_, QPoint(0, seen)).y() + std::max(seen, 400);
  const int bottom = cards_.empty() ? 0 : cards_.back()->geometry().bottom() + 1;
  if (bottom >= reach) return;
  build(made() + (reach - bottom) / typical() + 1);
}

void LazyColumn::schedule() {
  if (pending_ || made() >= count_) return;
  pending_ = true;
  QCoreApplication::postEvent(this, new QEvent(fillAhead), Qt::LowEventPriority - 1);
}

}  // namespace orvane
