#include "home_dashboard_next_release_card.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "home_dashboard_cards_layout.h"
#include "logo_colour_tile.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "main_widgets.h"
#include "projects_records.h"
#include "projects_release_progress.h"

namespace orvane {
namespace {

// Size changes of many state slots, handed to the layouts together: each one lays out every card
// of its grid, so a change passes at once and those that follow within a frame wait for one pass.
class SlotGeometry {
 public:
  static void changed(QWidget* slot) {
    static SlotGeometry* batch = new SlotGeometry;  // lives as long as the process
    batch->add(slot);
  }

 private:
  SlotGeometry() {
    timer_.setSingleShot(true);
    timer_.setInterval(16);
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

}  // namespace

NextReleaseCard::NextReleaseCard(NextReleaseState& state, std::function<void()> open, QWidget* parent)
    : QFrame(parent), state_(state), open_(std::move(open)) {
  setObjectName("nextReleaseCard");
  setProperty("card", true);
  setProperty("identity", state_.identity());
  const Json& project = *state_.project();
  // An item of the list of upcoming releases: read by the project it is for.
  setAccessibleName(text(project, "name"));
  setProperty(recordIdProperty, text(project, "id"));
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
    bar->setLoading(QStringLiteral("next release of ") + text(*state_.project(), "name"));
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
                                        countOf(*release, "inProgress"), text(*release, "name")));
  slot->setContent(shown);
}

}  // namespace orvane
