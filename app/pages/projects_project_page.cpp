/*
 * Shows one project's releases, with actions to notify, refresh, set the service status and edit.
 * Each load asks requestPath() for the address, receive() stores the answer in releases_, and
 * buildContent() turns that into cards, while renderChrome() fills the title, key line, logo and
 * chip from the project record. That record is shared with the opener: edit() and updateStatus()
 * let it be changed in place and then call changed() to draw it again. Both wait for the user, so
 * they check that the page still exists before touching it.
 */
#include "projects_project_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "logo_colour_tile.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_page_frame.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "projects_editor_page.h"
#include "projects_records.h"
#include "projects_release_progress.h"
#include "projects_service_status_editor.h"
#include "refresh_area.h"
#include "refresh_confirm.h"
#include "refresh_notify_button.h"

namespace orvane {

ProjectPage::ProjectPage(Api& api, SharedJson user, SharedJson project, PageServices services, QWidget* parent)
    : LoadingPage(api, "releases", "Could not load releases from Jira.", parent),
      user_(std::move(user)),
      project_(std::move(project)),
      services_(std::move(services)) {
  setObjectName("projectPage");
  // A null project becomes an empty object, so the rest of the class can dereference project_
  // without a test.
  if (!project_) project_ = std::make_shared<Json>(Json::object());
  const Json& record = *project_;

  std::vector<QWidget*> actions;
  if (user_ && isHostUser(*user_))
    actions.push_back(
        new NotifyButton(api_, services_.openComposer, "project", text(record, "id"), text(record, "name")));
  actions.push_back(refreshButton("Refresh releases"));
  // The record's flags are read once, here: a later change to them neither adds nor removes a
  // button while the page is open.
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
  // Kept so that renderChrome() can put the logo tile in front of the words once there is one.
  heading_ = heading;
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(makeLabel("Releases", {"headline"}));
  keyLine_ = new ElidedLabel;
  keyLine_->setObjectName("projectKeyLine");
  keyLine_->setProperty("muted", true);
  words->addWidget(keyLine_);
  heading->addLayout(words, 1);
  content_->addLayout(heading);
  content_->addSpacing(12);
  chip_ = makeButton("Show released", ButtonKind::text);
  chip_->setObjectName("showReleasedChip");
  chip_->setProperty("chip", true);
  chip_->setCheckable(true);
  chip_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Switching the chip starts a new request, as the server is told whether to include released
  // ones.
  connect(chip_, &QPushButton::toggled, this, [this](bool on) { setShowReleased(on); });
  content_->addWidget(chip_, 0, Qt::AlignLeft);
  content_->addSpacing(20);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  titleBar_ = new TitleBar(this, actions);
  outer->addWidget(titleBar_);
  outer->addWidget(new RefreshArea([this] { return load(); }, inner), 1);
  placeBody(content_);
  // Comes after all the widgets are made, because renderChrome() uses the title bar, key line,
  // heading and chip without null tests.
  load();
}

void ProjectPage::setShowReleased(bool on) {
  showReleased_ = on;
  load();
}

// Built afresh from the current state on each call. For id 42 with the chip off it gives
// /api/v1/jira/projects/42/releases?includeReleased=false.
QString ProjectPage::requestPath() const {
  return QStringLiteral("/api/v1/jira/projects/") + pathSegment(text(*project_, "id")) +
         QStringLiteral("/releases?includeReleased=") + (showReleased_ ? "true" : "false");
}

QCoro::Task<> ProjectPage::receive(const Json& answer) {
  releases_ = listIn(answer, "releases");
  co_return;
}

QCoro::Task<> ProjectPage::edit() {
  // The page can be deleted while the editor is open; the guard turns null then, and no member may
  // be used after the wait until it is tested.
  QPointer<ProjectPage> self(this);
  Navigator* navigator = navigatorOf(this);
  if (!navigator) co_return;
  // After an edit the page neither reloads nor closes: the editor changed the very record, which
  // is drawn again. After a delete there is nothing left to show, so the page closes too and the
  // list reloads.
  const std::optional<Json> result = co_await navigator->push(makeProjectEditor(api_, user_, project_, services_));
  if (!self) co_return;
  // Closing the editor may give no result or one that is not an object. The type is tested first
  // because value() throws on anything but an object; a missing "deleted" counts as false.
  if (result && result->is_object() && result->value("deleted", false)) {
    // The navigator is looked up again, as the page may have left it during the wait.
    if (Navigator* shown = navigatorOf(this)) shown->pop(this);
    co_return;
  }
  changed();
}

QCoro::Task<> ProjectPage::updateStatus() {
  QPointer<ProjectPage> self(this);
  // The editor is a child of the page and goes when the page does, so it is held by a guarded
  // pointer too.
  QPointer<ServiceStatusEditor> editor = new ServiceStatusEditor(api_, project_, this);
  const bool saved = co_await showDialog(editor);
  if (!self) co_return;
  std::optional<Json> result;
  if (editor) {
    // The result is taken before the editor is handed over for deletion. If the dialog was not
    // saved, result stays empty and the record is left as it was.
    if (saved) result = editor->result();
    editor->deleteLater();
  }
  if (!result) co_return;
  (*project_)["serviceStatus"] = (*result)["serviceStatus"];
  (*project_)["serviceStatusMessage"] = (*result)["serviceStatusMessage"];
  changed();
}

void ProjectPage::renderChrome(bool) {
  const Json& record = *project_;
  titleBar_->setTitle(text(record, "name"));
  keyLine_->setText(text(record, "clientName") + QStringLiteral(" · ") + text(record, "jiraSoftwareKey"));
  // Decoded again only when the logo changed (an edit can give the project its own or a new client).
  if (Json logo = projectLogo(record); !logoTile_ || logo != shownLogo_) {
    // On the first run the pointer is null and this does nothing. Later it also takes the old tile
    // out of the heading, so two never stand side by side.
    delete logoTile_;
    logoTile_ = projectLogoTile(record);
    heading_->insertWidget(0, logoTile_);
    // Must follow the insertion, which gives the tile its parent: shown before that, it would open
    // as a window of its own.
    logoTile_->show();
    shownLogo_ = std::move(logo);
  }
  // Without the blocker, setChecked() could emit toggled, which calls setShowReleased() and starts
  // another load from within the drawing. The chip needs setting here because setShowReleased()
  // can also be called from code.
  QSignalBlocker quiet(chip_);
  chip_->setChecked(showReleased_);
}

QWidget* ProjectPage::buildContent() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  // Points into releases_ rather than copying, which holds because the pointers are used up before
  // this method returns.
  std::vector<const Json*> listed;
  // With no answer stored the list stays empty and the text below is shown. With the chip off,
  // releases flagged as released are dropped here as well, even if the answer contains them: of
  // three with one released, two get cards.
  if (releases_)
    for (const Json& release : *releases_)
      if (showReleased_ || !flag(release, "released")) listed.push_back(&release);
  if (listed.empty()) {
    layout->addWidget(
        centredText(showReleased_ ? "No releases available." : "No unreleased releases available.", "releasesEmpty"),
        1);
  } else {
    auto* column = new QWidget;
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    // Cards follow the order of the answer and are all made at once, unlike the projects list,
    // which makes its cards as it is scrolled.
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
      // The raw counts go in as they are; the widget works out the remaining part and the
      // percentages itself.
      inner->addWidget(new ReleaseProgress(countOf(*release, "totalIssues"), countOf(*release, "done"),
                                           countOf(*release, "inProgress"), text(*release, "name")));
      cards->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay at the top instead of being stretched.
    cards->addStretch(1);
    layout->addWidget(listScroll(column, "releasesList"), 1);
  }
  return body;
}

}  // namespace orvane
