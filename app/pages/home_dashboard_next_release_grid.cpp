#include "home_dashboard_next_release_grid.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace orvane {
namespace {

const QEvent::Type fillAhead = static_cast<QEvent::Type>(QEvent::registerEventType());

// The layout of the built cards of a grid; the height it reports is the grid's, with the rows
// not built yet (the parent's layout asks a widget's own layout rather than the widget).
class BuiltCardsLayout : public CardsLayout {
 public:
  explicit BuiltCardsLayout(NextReleaseGrid* grid) : CardsLayout(grid), grid_(grid) {}
  int heightForWidth(int width) const override { return grid_->heightForWidth(width); }

 private:
  NextReleaseGrid* grid_;
};

}  // namespace

NextReleaseGrid::NextReleaseGrid(Api& api, const std::vector<SharedJson>& projects, int loadCounter,
                                 std::function<void(const SharedJson&)> open, QWidget* parent, int inFlight)
    : QWidget(parent), open_(std::move(open)) {
  setObjectName("nextReleaseCards");
  setAccessibleName(QStringLiteral("Upcoming releases"));
  renewAccessible(this);
  layout_ = new BuiltCardsLayout(this);
  states_.reserve(projects.size());
  for (const SharedJson& project : projects)
    states_.push_back(
        std::make_unique<NextReleaseState>(api, project, text(*project, "id") + "-" + QString::number(loadCounter)));
  queue_ = new NextReleaseQueue(states_, inFlight, this);
  // The first requests go out at once, from the top: the answers come in over the network while
  // the first frame with the cards is drawn, and going out costs that frame next to nothing.
  queue_->start();
}

NextReleaseGrid::~NextReleaseGrid() {
  // The cards follow their states, and the queue starts their loads: both go first.
  delete queue_;
  for (NextReleaseCard* card : std::exchange(cards_, {})) delete card;
}

int NextReleaseGrid::heightForWidth(int width) const {
  const int built = layout_->CardsLayout::heightForWidth(width);
  const int all = static_cast<int>(states_.size());
  const int columns = CardsLayout::columnsFor(width, all);
  if (columns <= 0 || builtCards() >= all) return built;
  const int builtRows = (builtCards() + columns - 1) / columns;
  const int rows = (all + columns - 1) / columns;
  // Until a row is built it counts as high as the last one built (or a card still loading).
  int estimate = 160;
  if (!cards_.empty()) {
    estimate = 0;
    const int cardWidth = CardsLayout::cardWidth(width, columns);
    for (int i = (builtRows - 1) * columns; i < builtCards(); ++i) {
      QWidget* card = cards_[static_cast<std::size_t>(i)];
      estimate =
          std::max(estimate, card->hasHeightForWidth() ? card->heightForWidth(cardWidth) : card->sizeHint().height());
    }
  }
  return (builtRows ? built + CardsLayout::gap : 0) + (rows - builtRows) * (estimate + CardsLayout::gap) -
         CardsLayout::gap;
}

QSize NextReleaseGrid::sizeHint() const {
  const int width = layout_->sizeHint().width();
  return {width, heightForWidth(width)};
}

QRect NextReleaseGrid::shownArea() const {
  if (!viewport_) return rect();
  return QRect(mapFrom(viewport_, QPoint(0, 0)), viewport_->size()).intersected(rect());
}

void NextReleaseGrid::fill(bool ahead) {
  fillPending_ = false;
  if (!isVisible() || width() <= 0) return;
  const QRect shown = shownArea();
  // A screen beyond what is seen is made ready before it is scrolled to.
  build(width(), shown.isEmpty() ? -1 : shown.bottom() + (ahead ? std::max(shown.height(), 400) : 0));
  preferShown();
  if (!ahead) scheduleFill();
}

void NextReleaseGrid::preferShown() {
  const QRect shown = shownArea();
  if (shown.isEmpty() || cards_.empty()) return;
  const int top = shown.top() - shown.height() / 2;
  const int bottom = shown.bottom() + std::max(shown.height(), 400);
  // The cards are in rows from the top, so their edges grow with their index.
  auto first = std::partition_point(cards_.begin(), cards_.end(),
                                    [top](const NextReleaseCard* card) { return card->geometry().bottom() < top; });
  auto end =
      std::partition_point(first, cards_.end(), [bottom](const NextReleaseCard* card) { return card->y() <= bottom; });
  queue_->prefer(static_cast<int>(first - cards_.begin()), static_cast<int>(end - cards_.begin()) - 1);
}

void NextReleaseGrid::build(int width, int reach, int atLeast) {
  const int all = static_cast<int>(states_.size());
  // A grid not laid out yet builds one card a row.
  const int columns = std::max(1, CardsLayout::columnsFor(width, all));
  bool added = false;
  while (builtCards() < all) {
    const int top = cards_.empty() ? 0 : layout_->CardsLayout::heightForWidth(width) + CardsLayout::gap;
    if (top > reach && builtCards() >= atLeast) break;
    const int end = std::min(all, (builtCards() / columns + 1) * columns);
    for (int i = builtCards(); i < end; ++i) {
      NextReleaseState& state = *states_[static_cast<std::size_t>(i)];
      // Made in the grid: a card moved into its parent would have its style worked out again.
      auto* card = new NextReleaseCard(
          state,
          [this, project = state.project()] {
            if (open_) open_(project);
          },
          this);
      layout_->addWidget(card);
      // In the order of the cards, whatever was made elsewhere in the meantime.
      if (!cards_.empty()) setTabOrder(cards_.back(), card);
      cards_.push_back(card);
      card->show();
    }
    layout_->invalidate();
    added = true;
  }
  if (!added) return;
  // Placed now rather than on the next turn of the event loop, like the rest of the page.
  layout_->activate();
  updateGeometry();
}

QWidget* NextReleaseGrid::accessibleItem(int index) {
  if (index < 0 || index >= static_cast<int>(states_.size())) return nullptr;
  if (index >= builtCards()) {
    build(width(), -1, index + 1);
    preferShown();
  }
  return cards_[static_cast<std::size_t>(index)];
}

int NextReleaseGrid::accessibleIndexOf(const QWidget* item) const {
  const auto it = std::find(cards_.begin(), cards_.end(), item);
  return it == cards_.end() ? -1 : static_cast<int>(it - cards_.begin());
}

void NextReleaseGrid::scheduleFill() {
  if (fillPending_ || builtCards() >= static_cast<int>(states_.size())) return;
  fillPending_ = true;
  // After the frame that shows what is seen.
  QCoreApplication::postEvent(this, new QEvent(fillAhead), Qt::LowEventPriority - 1);
}

bool NextReleaseGrid::event(QEvent* event) {
  if (event->type() == fillAhead) {
    fill(true);
    return true;
  }
  const bool done = QWidget::event(event);
  // A card changed its height: rows below may have come into reach.
  if (event->type() == QEvent::LayoutRequest) scheduleFill();
  return done;
}

bool NextReleaseGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_ && event->type() == QEvent::Resize) scheduleFill();
  return QWidget::eventFilter(watched, event);
}

void NextReleaseGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fill(false);
}

void NextReleaseGrid::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // What lies above it changed height (the status summary opened or closed).
  scheduleFill();
}

void NextReleaseGrid::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!viewport_) {
    for (QWidget* w = parentWidget(); w && w->parentWidget(); w = w->parentWidget()) {
      auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
      if (area && area->viewport() == w) {
        viewport_ = w;
        w->installEventFilter(this);
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fill(true); });
        break;
      }
    }
  }
  // Shown before its first layout pass: what the view can hold is made now, for about its
  // width, as the first frame may come before that pass. The pass makes what is still missing.
  if (cards_.empty() && viewport_) build(viewport_->width(), viewport_->height());
  preferShown();
  scheduleFill();
}

}  // namespace orvane
