/*
 * Holds the projects list, the page of one project and the progress bar on its release cards. Both
 * pages load in the same way: load() clears the old answer and error, raises state_ and renders,
 * waits for the request, then stores the answer or an error, raises state_ and renders again.
 * render() builds a new body only when rendered_ differs from state_, so a resize merely adjusts
 * the fixed parts. Cards of the list open a ProjectPage through open(); there updateStatus()
 * changes the shared record in place.
 */
#include "projects.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "home_dashboard.h"
#include "logo_colour_view.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "organisations.h"
#include "refresh.h"
#include "refresh_widgets.h"

namespace orvane {
namespace {

QColor doneColour() { return QColor(0x24, 0x83, 0x4B); }
QColor inProgressColour() { return QColor(0x28, 0x78, 0xC8); }
QColor remainingColour() { return activeTheme().dark() ? QColor(0x45, 0x4B, 0x60) : QColor(0xE2, 0xE5, 0xEB); }

// One part of the bar; it draws its share of the bar's rounded outline.
class BarSegment : public QWidget {
 public:
  BarSegment(const char* name, QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setObjectName(name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    // The outline is that of the whole bar, shifted into this segment's coordinates; the widget's
    // own edges cut it. A segment at x 150 in a bar 200 wide draws from -150 to 50, so only the
    // bar's outer ends look rounded and the inner joints stay straight.
    bar.addRoundedRect(QRectF(-x(), 0, parentWidget()->width(), height()), 4, 4);
    painter.fillPath(bar, colour_);
  }

 private:
  // Fixed when the segment is made, so a change of theme needs a new segment.
  QColor colour_;
};

// The bar as child widgets, one for each part with issues. There is no layout: resizeEvent()
// places them, so before the first resize they have no proper position.
class ProgressBar : public QWidget {
 public:
  ProgressBar(const ReleaseCounts& counts, QWidget* parent) : QWidget(parent) {
    setObjectName("releaseProgressBar");
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(releaseProgressLabel(counts));
    if (counts.total == 0) {
      // No issues at all: one part with a share of 1 fills the bar, and the sum in resizeEvent()
      // is not zero.
      parts_.push_back({new BarSegment("release-remaining", remainingColour(), this), 1});
      return;
    }
    if (counts.done > 0) parts_.push_back({new BarSegment("release-done", doneColour(), this), counts.done});
    if (counts.inProgress > 0)
      parts_.push_back({new BarSegment("release-in-progress", inProgressColour(), this), counts.inProgress});
    if (counts.remaining > 0)
      parts_.push_back({new BarSegment("release-remaining", remainingColour(), this), counts.remaining});
  }
  QSize sizeHint() const override { return {200, 8}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    int total = 0;
    for (const Part& part : parts_) total += part.share;
    int done = 0;
    for (const Part& part : parts_) {
      // Both edges come from running sums, multiplied before dividing to keep the fraction. Shares
      // 2, 5 and 1 in 100 pixels give edges 0, 25, 87 and 100, so widths 25, 62 and 13 with no gap
      // between them.
      const int left = total ? width() * done / total : 0;
      done += part.share;
      const int right = total ? width() * done / total : width();
      part.segment->setGeometry(left, 0, right - left, height());
    }
  }

 private:
  struct Part {
    // Owned by the bar as its parent, not by this struct.
    QWidget* segment;
    int share;
  };
  std::vector<Part> parts_;
};

// One legend entry: a square beside its text. The colour is copied into a pixmap, so it stays as
// it was when the entry was made.
QWidget* legendEntry(const QColor& colour, const QString& label) {
  auto* entry = new QWidget;
  auto* layout = new QHBoxLayout(entry);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* square = new QLabel;
  QPixmap swatch(8, 8);
  swatch.fill(colour);
  square->setPixmap(swatch);
  square->setFixedSize(8, 8);
  layout->addWidget(square);
  auto* text = makeLabel(label, {"muted", "small"});
  text->setObjectName("legendText");
  layout->addWidget(text);
  return entry;
}

// Back, the title and the page's actions.
QWidget* titleBar(QWidget* page, QLabel*& title, const std::vector<QWidget*>& actions) {
  auto* bar = new QFrame;
  // The style below selects by this name, which keeps the background and border off other frames
  // inside the bar.
  bar->setObjectName("titleBar");
  bar->setStyleSheet(QStringLiteral("QFrame#titleBar { background: %1; border-bottom: 1px solid %2; }")
                         .arg(activeTheme().surface.name(), activeTheme().outline.name()));
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(8, 8, 16, 8);
  layout->setSpacing(4);
  auto* back = makeIconButton(IconName::arrowBack, "Back");
  back->setObjectName("backButton");
  // page is the context, so the connection ends with it. The navigator is looked up at the click,
  // since the bar is built in the page's constructor, before the page has been pushed.
  QObject::connect(back, &QToolButton::clicked, page, [page] {
    if (Navigator* navigator = navigatorOf(page)) navigator->pop(page);
  });
  layout->addWidget(back);
  layout->addSpacing(8);
  title = new ElidedLabel;
  title->setObjectName("pageTitle");
  title->setProperty("titleLarge", true);
  layout->addWidget(title, 1);
  for (QWidget* action : actions) layout->addWidget(action);
  return bar;
}

// A placeholder full page with a title bar and one line of text.
class PlaceholderPage : public QWidget {
 public:
  PlaceholderPage(const QString& title, const QString& message) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* heading = nullptr;
    layout->addWidget(titleBar(this, heading, {}));
    heading->setText(title);
    auto* text = centredText(message, "placeholderText");
    layout->addWidget(text, 1);
  }
};

}  // namespace

ReleaseProgress::ReleaseProgress(int totalIssues, int done, int inProgress, QWidget* parent)
    : QWidget(parent), counts_(releaseCounts(totalIssues, done, inProgress)) {
  setObjectName("releaseProgress");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new ProgressBar(counts_, this));
  if (counts_.total == 0) {
    auto* none = makeLabel("No issues assigned", {"muted", "small"});
    none->setObjectName("legendText");
    layout->addWidget(none);
    return;
  }
  auto* legend = new QWidget;
  legend->setObjectName("releaseLegend");
  auto* flow = new FlowLayout(16, 6, legend);
  const QString total = QString::number(counts_.total);
  flow->addWidget(legendEntry(doneColour(),
                              QStringLiteral("%1 of %2 done · %3%").arg(counts_.done).arg(total, counts_.donePercent)));
  flow->addWidget(legendEntry(
      inProgressColour(),
      QStringLiteral("%1 of %2 in progress · %3%").arg(counts_.inProgress).arg(total, counts_.inProgressPercent)));
  flow->addWidget(
      legendEntry(remainingColour(), QStringLiteral("%1 of %2 remaining").arg(counts_.remaining).arg(total)));
  layout->addWidget(legend);
}

// Gives a page that shows only a message. A null project means adding: the title says so and the
// projectId property stays empty.
QWidget* makeProjectEditor(Api& api, SharedJson user, SharedJson project) {
  auto* page = new PlaceholderPage(project ? QStringLiteral("Edit project") : QStringLiteral("Add project"),
                                   QStringLiteral("The project editor is not available yet."));
  page->setObjectName("projectEditor");
  // Kept as a plain QObject pointer, which a QVariant can hold; the page does not own it.
  page->setProperty("api", QVariant::fromValue(static_cast<QObject*>(&api)));
  page->setProperty("userId", text(user ? *user : Json(), "id"));
  page->setProperty("projectId", project ? text(*project, "id") : QString());
  return page;
}

// ---------------------------------------------------------------------------------------------

ProjectsPage::ProjectsPage(Api& api, SharedJson user, QWidget* parent)
    : QWidget(parent), api_(api), user_(std::move(user)) {
  setObjectName("projectsPage");
  setStyleSheet(pageStyleSheet());
  auto* inner = new QWidget;
  content_ = new QVBoxLayout(inner);
  content_->setSpacing(0);

  auto* header = new QWidget;
  auto* flow = new FlowLayout(12, 12, header);
  flow->setJustified(true);
  flow->addWidget(makeLabel("Projects", {"headline"}));
  auto* actions = new QWidget;
  auto* actionRow = new QHBoxLayout(actions);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(12);
  refresh_ = makeIconButton(IconName::refresh, "Refresh projects");
  refresh_->setObjectName("refreshButton");
  connect(refresh_, &QToolButton::clicked, this, [this] { load(); });
  actionRow->addWidget(refresh_);
  if (user_ && canManageOrganisations(*user_)) {
    auto* add = makeIconButton(IconName::add, "Add project", true);
    add->setObjectName("addProjectButton");
    connect(add, &QToolButton::clicked, this, [this] { open(nullptr); });
    actionRow->addWidget(add);
  }
  flow->addWidget(actions);
  content_->addWidget(header);
  content_->addSpacing(12);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new RefreshArea([this] { return load(); }, inner));
  // Started last, because load() renders before its first wait and render() uses content_ and
  // refresh_.
  load();
}

void ProjectsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a crossing between the two layouts matters; other resizes do nothing more. state_ has not
  // moved, so the body is kept.
  if (mobileLayout(this) != mobile_) render();
}

// The first render() shows the spinner, the second the list or the error. A failed request, an
// answer of the wrong shape and an error while copying all end in the one message.
QCoro::Task<> ProjectsPage::load() {
  // The page can be destroyed during the wait, so self is tested before a member is touched, on
  // the success path and in the catch block alike.
  QPointer<ProjectsPage> self(this);
  projects_.reset();
  error_.clear();
  ++state_;
  render();
  try {
    const std::optional<Json> response = co_await api_.request("/api/v1/projects");
    if (!self) co_return;
    // Each test guards the next one: no answer, then no object, then no such key, then a key that
    // is no array.
    if (!response || !response->is_object() || !response->contains("projects") || !(*response)["projects"].is_array())
      throw ApiFormatError("The answer holds no projects");
    std::vector<SharedJson> list;
    // Each record gets its own shared object, which cards and project pages then hold beyond this
    // list.
    for (const Json& project : (*response)["projects"]) list.push_back(std::make_shared<Json>(project));
    projects_ = std::move(list);
  } catch (...) {
    if (!self) co_return;
    error_ = QStringLiteral("Could not load projects. Check your connection and permissions.");
  }
  ++state_;
  render();
}

// No coroutine: project is read before the return, so a reference to the temporary of
// open(nullptr) is enough. Without a navigator no page is made at all.
QCoro::Task<> ProjectsPage::open(const SharedJson& project) {
  Navigator* navigator = navigatorOf(this);
  if (!navigator) return pushThenReload(this, nullptr, nullptr);
  QWidget* page =
      project ? static_cast<QWidget*>(new ProjectPage(api_, user_, project)) : makeProjectEditor(api_, user_, nullptr);
  return pushThenReload(this, navigator, page);
}

void ProjectsPage::render() {
  mobile_ = mobileLayout(this);
  content_->setContentsMargins(24, 24, 24, 24);
  refresh_->setVisible(!mobile_);
  // Equal numbers mean that the body on show already reflects the latest state.
  if (rendered_ == state_) return;
  rendered_ = state_;
  replaceBody(content_, body_, buildBody());
}

QWidget* ProjectsPage::buildBody() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  // The error is tested first: after a failure projects_ is unset too, and the spinner would turn
  // for ever.
  if (!error_.isEmpty()) {
    layout->addWidget(errorRow(error_, "projectsError", "projectsRetry", this, [this] { load(); }));
    layout->addStretch(1);
  } else if (!projects_) {
    layout->addWidget(centredSpinner("projectsLoading"), 1);
  } else if (projects_->empty()) {
    layout->addWidget(centredText("No projects available.", "projectsEmpty"), 1);
  } else {
    auto* column = new QWidget;
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    for (const SharedJson& project : *projects_) {
      auto* card = new CardButton;
      card->setObjectName("projectCard");
      card->setProperty("projectId", text(*project, "id"));
      card->setClickable(true);
      auto* row = new QHBoxLayout(card);
      row->setContentsMargins(16, 14, 16, 14);
      row->setSpacing(16);
      row->addWidget(new OrganisationLogo(projectLogo(*project)));
      auto* names = new QVBoxLayout;
      names->setSpacing(4);
      auto* name = new ElidedLabel(text(*project, "name"));
      name->setObjectName("projectName");
      name->setProperty("titleMedium", true);
      names->addWidget(name);
      auto* client = new ElidedLabel(text(*project, "clientName"));
      client->setProperty("muted", true);
      names->addWidget(client);
      row->addLayout(names, 1);
      auto* chevron = new QLabel;
      chevron->setPixmap(icon(IconName::chevronRight, activeTheme().muted).pixmap(24, 24));
      row->addWidget(chevron);
      // project is captured by value, so the record lives as long as the card, even after load()
      // has reset projects_.
      connect(card, &CardButton::clicked, this, [this, project] { open(project); });
      cards->addWidget(card);
    }
    cards->addStretch(1);
    layout->addWidget(listScroll(column, "projectsList"), 1);
  }
  return body;
}

// ---------------------------------------------------------------------------------------------

ProjectPage::ProjectPage(Api& api, SharedJson user, SharedJson project, QWidget* parent)
    : QWidget(parent), api_(api), user_(std::move(user)), project_(std::move(project)) {
  setObjectName("projectPage");
  setStyleSheet(pageStyleSheet());
  // project_ is not null from here on, which render(), load() and updateStatus() rely on. The
  // parameter has been moved from and must not be used.
  if (!project_) project_ = std::make_shared<Json>(Json::object());
  const Json& record = *project_;

  std::vector<QWidget*> actions;
  if (user_ && isHostUser(*user_))
    actions.push_back(new NotifyButton(api_, "project", text(record, "id"), text(record, "name")));
  refresh_ = makeIconButton(IconName::refresh, "Refresh releases");
  refresh_->setObjectName("refreshButton");
  connect(refresh_, &QToolButton::clicked, this, [this] { load(); });
  actions.push_back(refresh_);
  if (flag(record, "canSetServiceStatus")) {
    auto* status = makeIconButton(IconName::monitorHeart, "Update service status");
    status->setObjectName("updateStatusButton");
    connect(status, &QToolButton::clicked, this, [this] { updateStatus(); });
    actions.push_back(status);
  }
  if (flag(record, "canEdit")) {
    auto* editButton = makeIconButton(IconName::edit, "Edit project");
    editButton->setObjectName("editProjectButton");
    connect(editButton, &QToolButton::clicked, this, [this] { edit(); });
    actions.push_back(editButton);
  }

  auto* inner = new QWidget;
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(24, 24, 24, 24);
  content_->setSpacing(0);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(16);
  heading->addWidget(new OrganisationLogo(projectLogo(record)));
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(makeLabel("Releases", {"headline"}));
  auto* keyLine = new ElidedLabel(text(record, "clientName") + QStringLiteral(" · ") + text(record, "jiraSoftwareKey"));
  keyLine->setObjectName("projectKeyLine");
  keyLine->setProperty("muted", true);
  words->addWidget(keyLine);
  heading->addLayout(words, 1);
  content_->addLayout(heading);
  content_->addSpacing(12);
  chip_ = makeButton("Show released", ButtonKind::text);
  chip_->setObjectName("showReleasedChip");
  chip_->setProperty("chip", true);
  chip_->setCheckable(true);
  chip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(chip_, &QPushButton::toggled, this, [this](bool on) { setShowReleased(on); });
  content_->addWidget(chip_, 0, Qt::AlignLeft);
  content_->addSpacing(20);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(titleBar(this, title_, actions));
  outer->addWidget(new RefreshArea([this] { return load(); }, inner), 1);
  // title_, refresh_, chip_ and content_ must all be set by now, as load() renders at once.
  load();
}

void ProjectPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (mobileLayout(this) != mobile_) render();
}

void ProjectPage::setShowReleased(bool on) {
  // Set before load(), which reads it for the request path; a load already running becomes
  // outdated.
  showReleased_ = on;
  load();
}

QCoro::Task<> ProjectPage::load() {
  QPointer<ProjectPage> self(this);
  // Numbers the loads, so that only the latest may store its answer. If the chip is switched
  // twice, loads 2 and 3 may run together; when the answer to 2 arrives, loadCounter_ is 3 and the
  // answer is dropped, even if it comes last.
  const int mine = ++loadCounter_;
  releases_.reset();
  error_.clear();
  ++state_;
  render();
  const QString path = QStringLiteral("/api/v1/jira/projects/") + pathSegment(text(*project_, "id")) +
                       QStringLiteral("/releases?includeReleased=") + (showReleased_ ? "true" : "false");
  try {
    const std::optional<Json> response = co_await api_.request(path);
    // self comes first: loadCounter_ cannot be read once the page is gone.
    if (!self || mine != loadCounter_) co_return;
    if (!response || !response->is_object() || !response->contains("releases") || !(*response)["releases"].is_array())
      throw ApiFormatError("The answer holds no releases");
    releases_ = (*response)["releases"];
  } catch (...) {
    // An outdated failure must not put its error over a newer answer.
    if (!self || mine != loadCounter_) co_return;
    error_ = QStringLiteral("Could not load releases from Jira.");
  }
  ++state_;
  render();
}

QCoro::Task<> ProjectPage::edit() {
  // Nothing of the page is touched after the push returns, so no guard pointer is needed here.
  Navigator* navigator = navigatorOf(this);
  if (!navigator) co_return;
  // The page neither reloads nor closes afterwards: it goes on showing the record as it was.
  co_await navigator->push(makeProjectEditor(api_, user_, project_));
}

QCoro::Task<> ProjectPage::updateStatus() {
  QPointer<ProjectPage> self(this);
  // The dialog has the page as parent and may be destroyed with it, so it is watched by a pointer
  // that then turns null.
  QPointer<ServiceStatusEditor> editor = new ServiceStatusEditor(api_, project_, this);
  const bool saved = co_await showDialog(editor);
  if (!self) co_return;
  std::optional<Json> result;
  if (editor) {
    // Taken before deleteLater(); if the dialog was cancelled or is gone, result stays unset and
    // the record is not changed.
    if (saved) result = editor->result();
    editor->deleteLater();
  }
  // Both fields go into the record shared with the list, so the same project opened again from the
  // cards on show has the new status without a request.
  if (!result) co_return;
  (*project_)["serviceStatus"] = (*result)["serviceStatus"];
  (*project_)["serviceStatusMessage"] = (*result)["serviceStatusMessage"];
  // Nothing is loaded again: raising state_ is what makes render() build the body anew.
  ++state_;
  render();
}

void ProjectPage::render() {
  mobile_ = mobileLayout(this);
  title_->setText(text(*project_, "name"));
  refresh_->setVisible(!mobile_);
  {
    // setChecked() would otherwise run setShowReleased(), which loads and renders again.
    QSignalBlocker quiet(chip_);
    chip_->setChecked(showReleased_);
  }
  if (rendered_ == state_) return;
  rendered_ = state_;
  replaceBody(content_, body_, buildBody());
}

QWidget* ProjectPage::buildBody() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  // Points into releases_, which is not changed while the cards are built. Releases already out
  // are skipped unless showReleased_ is set, whatever the answer holds.
  std::vector<const Json*> listed;
  if (releases_)
    for (const Json& release : *releases_)
      if (showReleased_ || !flag(release, "released")) listed.push_back(&release);
  // Tested as error, loading, empty, list: an unset releases_ also leaves listed empty, so it has
  // to be told apart before the empty text.
  if (!error_.isEmpty()) {
    layout->addWidget(errorRow(error_, "releasesError", "releasesRetry", this, [this] { load(); }));
    layout->addStretch(1);
  } else if (!releases_) {
    layout->addWidget(centredSpinner("releasesLoading"), 1);
  } else if (listed.empty()) {
    layout->addWidget(
        centredText(showReleased_ ? "No releases available." : "No unreleased releases available.", "releasesEmpty"),
        1);
  } else {
    auto* column = new QWidget;
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    for (const Json* release : listed) {
      auto* card = new QFrame;
      card->setObjectName("releaseCard");
      card->setProperty("card", true);
      auto* inner = new QVBoxLayout(card);
      inner->setContentsMargins(18, 18, 18, 18);
      inner->setSpacing(0);
      auto* name = makeLabel(text(*release, "name"), {"titleMedium"});
      name->setObjectName("releaseName");
      name->setWordWrap(true);
      inner->addWidget(name);
      inner->addSpacing(6);
      auto* date = makeLabel(QStringLiteral("Expected release: ") + releaseDate(*release), {"muted"});
      date->setObjectName("releaseDate");
      inner->addWidget(date);
      const QString description = text(*release, "description");
      if (!description.isEmpty()) {
        inner->addSpacing(6);
        auto* about = makeLabel(description);
        about->setObjectName("releaseDescription");
        about->setWordWrap(true);
        inner->addWidget(about);
      }
      inner->addSpacing(14);
      inner->addWidget(new ReleaseProgress(countOf(*release, "totalIssues"), countOf(*release, "done"),
                                           countOf(*release, "inProgress")));
      cards->addWidget(card);
    }
    cards->addStretch(1);
    layout->addWidget(listScroll(column, "releasesList"), 1);
  }
  return body;
}

}  // namespace orvane
