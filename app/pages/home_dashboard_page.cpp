#include "home_dashboard_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "logo_colour_tile.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "projects_project_page.h"
#include "projects_records.h"
#include "projects_release_progress.h"

namespace orvane {
namespace {

// Missing or null reads as "Healthy"; a value that is no text counts as an unknown status.
QString statusOf(const Json& project) {
  if (project.is_object()) {
    auto it = project.find("serviceStatus");
    if (it != project.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it != project.end() && !it->is_null()) return QString::fromStdString(it->dump());
  }
  return QStringLiteral("Healthy");
}

IconName statusIcon(const QString& status) {
  if (status == "Degraded") return IconName::warning;
  if (status == "Outage") return IconName::cancel;
  return IconName::checkCircle;
}

// The icon of a service status, in that status's colour of the theme in use.
QLabel* statusIconLabel(const QString& status, int size) {
  return new IconLabel(icon(statusIcon(status), [status] { return serviceStatusColour(status); }), size);
}

// Text in a status's colour. A palette rather than a style sheet of its own keeps thousands of
// cards cheap to build; it is set again when the theme changes.
void inkWithStatus(QLabel* label, const QString& status) {
  auto apply = [label, status] {
    // Only the text colour is the label's own; the rest comes from the window as it is now.
    QPalette ink;
    ink.setColor(QPalette::WindowText, serviceStatusColour(status));
    label->setPalette(ink);
  };
  apply();
  QObject::connect(&themeNotifier(), &ThemeNotifier::changed, label, apply);
}

QLabel* boldLabel(const QString& value, int pixelSize, QWidget* parent = nullptr) {
  auto* label = makeLabel(value, {}, parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPixelSize(pixelSize);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

// Size changes of many state slots, handed to the layouts together: each one lays out every card
// of its grid, so a change passes at once and those that follow within 50 ms wait for one pass.
class SlotGeometry {
 public:
  static void changed(QWidget* slot) {
    static SlotGeometry* batch = new SlotGeometry;  // lives as long as the process
    batch->add(slot);
  }

 private:
  SlotGeometry() {
    timer_.setSingleShot(true);
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (waiting_.empty()) return;
      for (const QPointer<QWidget>& slot : std::exchange(waiting_, {}))
        if (slot) slot->updateGeometry();
      timer_.start();
    });
  }
  void add(QWidget* slot) {
    if (!timer_.isActive()) {
      slot->updateGeometry();
      timer_.start();
    } else {
      waiting_.emplace_back(slot);
    }
  }
  QTimer timer_;
  std::vector<QPointer<QWidget>> waiting_;
};

// The part of a next-release card that changes with its state. It has no layout of its own:
// new content is placed by hand, so showing it does not lay out the whole dashboard again (Qt
// activates every ancestor layout when a child in a layout is shown), and the card changes size
// only when the content's height does.
class StateSlot : public QWidget {
 public:
  explicit StateSlot(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  void setContent(QWidget* content) {
    const int before = heightForWidth(width());
    delete content_;
    content_ = content;
    if (content_->parentWidget() != this) content_->setParent(this);
    content_->ensurePolished();
    content_->setGeometry(rect());
    content_->show();
    if (heightForWidth(width()) != before) SlotGeometry::changed(this);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    if (!content_) return 0;
    return content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
  }
  QSize sizeHint() const override {
    const int width = content_ ? content_->sizeHint().width() : 0;
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (content_) content_->setGeometry(rect());
  }

 private:
  QWidget* content_ = nullptr;
};

// A plain widget for a card grid. Cards are made in it (each widget under its parent from the
// start: a widget moved into a parent has the style of its whole subtree worked out again).
QWidget* cardGrid(const char* name, QWidget* parent = nullptr) {
  auto* grid = new QWidget(parent);
  grid->setObjectName(name);
  new CardsLayout(grid);
  return grid;
}

const QEvent::Type startLoads = static_cast<QEvent::Type>(QEvent::registerEventType());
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

QColor serviceStatusColour(const QString& status) {
  const bool dark = activeTheme().dark();
  if (status == "Degraded") return dark ? QColor(0xFF, 0xC4, 0x6B) : QColor(0x98, 0x60, 0x00);
  if (status == "Outage") return dark ? QColor(0xFF, 0x8E, 0x8E) : QColor(0xBF, 0x30, 0x30);
  return dark ? QColor(0x6D, 0xD9, 0x9C) : QColor(0x24, 0x83, 0x4B);
}

// ---------------------------------------------------------------------------------------------

int CardsLayout::columnsFor(int width, int cards) {
  const int columns = width >= 1000 ? 3 : width >= 650 ? 2 : 1;
  return std::min(columns, std::max(0, cards));
}

int CardsLayout::cardWidth(int width, int columns) {
  if (columns <= 0) return width;
  return std::max(0, (width - gap * (columns - 1)) / columns);
}

CardsLayout::CardsLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

CardsLayout::~CardsLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void CardsLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* CardsLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* CardsLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int CardsLayout::heightForWidth(int width) const {
  if (width != cachedWidth_) {
    cachedHeight_ = arrange(QRect(0, 0, width, 0), false);
    cachedWidth_ = width;
  }
  return cachedHeight_;
}

void CardsLayout::invalidate() {
  cachedWidth_ = -1;
  QLayout::invalidate();
}

QSize CardsLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), m.top() + m.bottom()};
}

QSize CardsLayout::sizeHint() const {
  int width = 0;
  for (QLayoutItem* item : items_) width = std::max(width, item->sizeHint().width());
  return {width, heightForWidth(width)};
}

void CardsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int CardsLayout::arrange(const QRect& rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.marginsRemoved(m);
  std::vector<QLayoutItem*> shown;
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) shown.push_back(item);
  const int columns = columnsFor(area.width(), static_cast<int>(shown.size()));
  const int width = cardWidth(area.width(), columns);
  int y = area.y();
  for (std::size_t start = 0; start < shown.size(); start += columns) {
    const std::size_t end = std::min(shown.size(), start + columns);
    int height = 0;
    for (std::size_t i = start; i < end; ++i) {
      QLayoutItem* item = shown[i];
      const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
      height = std::max({height, h, item->minimumSize().height()});
    }
    if (apply) {
      for (std::size_t i = start; i < end; ++i)
        shown[i]->setGeometry(QRect(area.x() + static_cast<int>(i - start) * (width + gap), y, width, height));
    }
    y += height + (end < shown.size() ? gap : 0);
  }
  return y - area.y() + m.top() + m.bottom();
}

// ---------------------------------------------------------------------------------------------

ServiceStatusCard::ServiceStatusCard(const Json& project, QWidget* parent) : QFrame(parent) {
  setObjectName("serviceStatusCard");
  setProperty("card", true);
  const QString status = statusOf(project);
  const QString message = text(project, "serviceStatusMessage");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 18);
  layout->setSpacing(12);
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  auto* glyph = statusIconLabel(status, 56);
  glyph->setObjectName("statusIcon");
  glyph->setAccessibleName(status);
  glyph->setProperty("icon", static_cast<int>(statusIcon(status)));
  row->addWidget(glyph, 0, Qt::AlignVCenter);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  auto* name = boldLabel(text(project, "name"), 15);
  name->setObjectName("statusProjectName");
  words->addWidget(name);
  auto* statusText = boldLabel(status, 20);
  statusText->setObjectName("statusText");
  inkWithStatus(statusText, status);
  words->addWidget(statusText);
  row->addLayout(words, 1);
  layout->addLayout(row);
  if (!message.isEmpty()) {
    auto* note = makeLabel(message);
    note->setObjectName("statusMessage");
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  layout->addStretch(1);
}

// ---------------------------------------------------------------------------------------------

ServiceStatusSummary::ServiceStatusSummary(const std::vector<SharedJson>& projects,
                                           std::function<QWidget*()> makeContent, QWidget* parent)
    : QFrame(parent), makeContent_(std::move(makeContent)) {
  setObjectName("service-status-summary");
  setProperty("card", true);
  int healthy = 0;
  bool outage = false;
  for (const SharedJson& project : projects) {
    const QString status = statusOf(*project);
    if (status == "Healthy") ++healthy;
    if (status == "Outage") outage = true;
  }
  const int issues = static_cast<int>(projects.size()) - healthy;
  const QString shownStatus = issues == 0 ? "Healthy" : outage ? "Outage" : "Degraded";
  tone_ = issues == 0 ? "healthy" : outage ? "outage" : "degraded";

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new CardButton;
  header->setObjectName("summaryHeader");
  header->setProperty("card", false);
  header->setClickable(true);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 16, 12, 16);
  row->setSpacing(16);
  auto* glyph = statusIconLabel(shownStatus, 48);
  glyph->setObjectName("summaryIcon");
  glyph->setAccessibleName(shownStatus);
  row->addWidget(glyph);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  title_ = boldLabel(QStringLiteral("%1 %2 healthy, %3 %4")
                         .arg(healthy)
                         .arg(healthy == 1 ? "project" : "projects")
                         .arg(issues)
                         .arg(issues == 1 ? "issue" : "issues"),
                     16);
  title_->setObjectName("summaryTitle");
  words->addWidget(title_);
  auto* subtitle = makeLabel("Expand to view project statuses", {"muted"});
  subtitle->setWordWrap(true);
  words->addWidget(subtitle);
  row->addLayout(words, 1);
  toggle_ = makeIconButton(IconName::arrowDown, "Expand");
  toggle_->setObjectName("summaryToggle");
  row->addWidget(toggle_);
  layout->addWidget(header);
  auto* holder = new QWidget;
  holder->setObjectName("summaryContent");
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(16, 0, 16, 16);
  layout->addWidget(holder);
  content_ = holder;
  connect(header, &CardButton::clicked, this, [this] { setExpanded(!expanded_); });
  connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
  setExpanded(false);
}

void ServiceStatusSummary::setExpanded(bool expanded) {
  expanded_ = expanded;
  if (expanded && makeContent_) content_->layout()->addWidget(std::exchange(makeContent_, nullptr)());
  content_->setVisible(expanded);
  toggle_->setIcon(icon(expanded ? IconName::arrowUp : IconName::arrowDown, ThemeColour::muted));
  toggle_->setToolTip(expanded ? "Collapse" : "Expand");
  toggle_->setAccessibleName(toggle_->toolTip());
}

QString ServiceStatusSummary::title() const { return title_->text(); }

// ---------------------------------------------------------------------------------------------

NextReleaseState::NextReleaseState(Api& api, SharedJson project, QString identity)
    : api_(api), project_(std::move(project)), identity_(std::move(identity)) {}

QCoro::Task<> NextReleaseState::load() {
  QPointer<NextReleaseState> self(this);
  loading_ = true;
  error_.clear();
  emit changed();
  try {
    const std::optional<Json> response =
        co_await api_.request(QStringLiteral("/api/v1/jira/projects/") + pathSegment(text(*project_, "id")) +
                              QStringLiteral("/next-release"));
    if (!self) co_return;
    std::optional<Json> release;
    if (response && response->is_object()) {
      auto it = response->find("release");
      if (it != response->end() && !it->is_null()) {
        if (!it->is_object()) throw ApiFormatError("The release is not a record");
        release = *it;
      }
    }
    release_ = std::move(release);
  } catch (...) {
    if (!self) co_return;
    error_ = QStringLiteral("Could not load the next release.");
  }
  loading_ = false;
  emit changed();
}

NextReleaseCard::NextReleaseCard(NextReleaseState& state, std::function<void()> open, QWidget* parent)
    : QFrame(parent), state_(state), open_(std::move(open)) {
  setObjectName("nextReleaseCard");
  setProperty("card", true);
  setProperty("identity", state_.identity());
  const Json& project = *state_.project();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 14);
  layout->setSpacing(14);
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  layout->addLayout(row);
  auto* logo = projectLogoTile(project);
  logo->setParent(this);
  row->addWidget(logo);
  auto* name = boldLabel(text(project, "name"), 16, this);
  name->setObjectName("nextReleaseProject");
  row->addWidget(name, 1);
  slot_ = new StateSlot(this);
  layout->addWidget(slot_);
  layout->addStretch(1);
  auto* all = makeButton("See all upcoming releases", ButtonKind::text, this);
  all->setObjectName("seeAllReleases");
  // Every card has this button: the name says whose releases it opens.
  all->setAccessibleName(QStringLiteral("See all upcoming releases of ") + text(project, "name"));
  connect(all, &QPushButton::clicked, this, [this] {
    if (open_) open_();
  });
  layout->addWidget(all, 0, Qt::AlignLeft);
  connect(&state_, &NextReleaseState::changed, this, &NextReleaseCard::render);
  render();
}

void NextReleaseCard::render() {
  auto* slot = static_cast<StateSlot*>(slot_);
  // A state of one widget goes into the slot as it is: one widget and layout less per card.
  if (state_.loading()) {
    auto* bar = new LoadingBar;
    bar->setObjectName("nextReleaseLoading");
    slot->setContent(bar);
    return;
  }
  if (!state_.errorText().isEmpty()) {
    slot->setContent(errorRow(state_.errorText(), "nextReleaseError", "nextReleaseRetry", this, [this] { load(); }));
    return;
  }
  const std::optional<Json>& release = state_.release();
  if (!release) {
    auto* none = makeLabel("No upcoming releases planned.", {"muted"});
    none->setObjectName("noUpcomingRelease");
    slot->setContent(none);
    return;
  }
  // Made in the slot: moving it there later would work out the style of all it holds again.
  auto* shown = new QWidget(slot);
  auto* layout = new QVBoxLayout(shown);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* name = makeLabel(text(*release, "name"), {"titleLarge"});
  name->setObjectName("nextReleaseName");
  name->setWordWrap(true);
  layout->addWidget(name);
  auto* date = makeLabel(QStringLiteral("Expected release: ") + releaseDate(*release), {"muted"});
  date->setObjectName("nextReleaseDate");
  layout->addWidget(date);
  layout->addSpacing(8);
  layout->addWidget(new ReleaseProgress(countOf(*release, "totalIssues"), countOf(*release, "done"),
                                        countOf(*release, "inProgress")));
  slot->setContent(shown);
}

// ---------------------------------------------------------------------------------------------

NextReleaseGrid::NextReleaseGrid(Api& api, const std::vector<SharedJson>& projects, int loadCounter,
                                 std::function<void(const SharedJson&)> open, QWidget* parent)
    : QWidget(parent), open_(std::move(open)) {
  setObjectName("nextReleaseCards");
  layout_ = new BuiltCardsLayout(this);
  states_.reserve(projects.size());
  for (const SharedJson& project : projects)
    states_.push_back(
        std::make_unique<NextReleaseState>(api, project, text(*project, "id") + "-" + QString::number(loadCounter)));
  // The requests go out once the first frame with the cards is drawn: that frame waits for
  // nothing. Updates are posted at a low priority, so this goes lower still.
  QCoreApplication::postEvent(this, new QEvent(startLoads), Qt::LowEventPriority - 1);
}

NextReleaseGrid::~NextReleaseGrid() {
  // The cards follow their states: they go first.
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
  if (!ahead) scheduleFill();
}

void NextReleaseGrid::build(int width, int reach) {
  const int all = static_cast<int>(states_.size());
  const int columns = CardsLayout::columnsFor(width, all);
  bool added = false;
  while (builtCards() < all) {
    const int top = cards_.empty() ? 0 : layout_->CardsLayout::heightForWidth(width) + CardsLayout::gap;
    if (top > reach) break;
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

void NextReleaseGrid::scheduleFill() {
  if (fillPending_ || builtCards() >= static_cast<int>(states_.size())) return;
  fillPending_ = true;
  // After the frame that shows what is seen.
  QCoreApplication::postEvent(this, new QEvent(fillAhead), Qt::LowEventPriority - 1);
}

bool NextReleaseGrid::event(QEvent* event) {
  if (event->type() == startLoads) {
    for (const auto& state : states_) state->load();
    return true;
  }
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
  scheduleFill();
}

// ---------------------------------------------------------------------------------------------

DashboardPage::DashboardPage(Api& api, SharedJson user, PageServices services, QWidget* parent)
    : ProjectsLoadingPage(api, std::move(user), std::move(services), "dashboard", "Could not load your projects.",
                          parent) {
  setObjectName("dashboardPage");
  auto* canvas = new QWidget;
  canvas->setObjectName("dashboardCanvas");
  // The content is centred and at most 1240 wide.
  outerColumn_ = new CentredLayout(1240, canvas);
  auto* column = column_ = new QWidget;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(0);
  outerColumn_->addWidget(column);

  auto* heading = new QHBoxLayout;
  heading->addWidget(makeLabel("Service Status", {"headline"}), 1);
  heading->addWidget(refreshButton("Refresh dashboard"));
  columnLayout->addLayout(heading);
  columnLayout->addSpacing(16);

  setPullableContent(listScroll(canvas, "dashboardScroll"));
  // The body takes the height below the heading and keeps its content at its top.
  placeBody(columnLayout);
  load();
}

QCoro::Task<> DashboardPage::open(const SharedJson& project) {
  Navigator* navigator = project ? navigatorOf(this) : nullptr;
  return pushThenReload(this, navigator, navigator ? new ProjectPage(api_, user_, project, services_) : nullptr);
}

void DashboardPage::renderChrome(bool mobile) {
  const int margin = mobile ? 16 : 24;
  outerColumn_->setContentsMargins(margin, margin, margin, margin);
}

QWidget* DashboardPage::buildContent() {
  // Made where it is shown, so that the cards are never moved into another parent.
  auto* body = new QWidget(column_);
  body->setObjectName("dashboardBody");
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (projects_->empty()) {
    layout->addSpacing(40);
    layout->addWidget(
        centredText("No projects available. Projects you have access to will appear here.", "dashboardEmpty"));
    layout->addStretch(1);
    return body;
  }
  if (projects_->size() == 1) {
    layout->addWidget(new ServiceStatusCard(*projects_->front()));
  } else {
    // The list is this load's own: a later load replaces it, never changes it in place.
    layout->addWidget(new ServiceStatusSummary(*projects_, [projects = *projects_] {
      QWidget* grid = cardGrid("statusCards");
      for (const SharedJson& project : projects) grid->layout()->addWidget(new ServiceStatusCard(*project, grid));
      return grid;
    }));
  }
  layout->addSpacing(32);
  layout->addWidget(makeLabel("Next releases", {"titleLarge"}));
  layout->addSpacing(16);
  // Every load makes new cards (so each loads its release again); their identity says which.
  layout->addWidget(new NextReleaseGrid(
      api_, *projects_, loadCounter(), [this](const SharedJson& project) { open(project); }, body));
  layout->addStretch(1);
  return body;
}

}  // namespace orvane
