/*
 * Shows recent issues as cards, each with a badge in a colour worked out from its project's logo.
 * receive() starts a LogoColourJob for each logo not yet cached, waits for those still running,
 * then stores activity, names and colours together for buildContent() and card() to read. The
 * page's cache shares jobs between loads, and a running job holds itself alive, so the page may go
 * first. Because receive() can suspend, it checks after each wait that the page still exists, and
 * at the end that no newer load has begun.
 */
#include "dashboard_recent_activity_page.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "dashboard_records.h"
#include "logo_colour.h"
#include "main_icons.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "projects_records.h"

namespace orvane {
namespace {

// A round badge with the project's letters in the project's colour.
class Avatar : public QWidget {
 public:
  Avatar(const QString& letters, const QColor& fill) : letters_(letters), fill_(fill) {
    setObjectName("activityAvatar");
    // The properties repeat what paintEvent() draws, as painted letters and colours cannot be read
    // back from the widget.
    setProperty("letters", letters);
    setProperty("fill", fill);
    setProperty("ink", avatarTextColour(fill));
    setFixedSize(40, 40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawEllipse(rect());
    QFont font = this->font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(avatarTextColour(fill_));
    painter.drawText(rect(), Qt::AlignCenter, letters_);
  }

 private:
  QString letters_;
  QColor fill_;
};

}  // namespace

void LogoColourJob::start() {
  // shared_from_this() needs an existing shared_ptr owner, hence make_shared in receive(). The
  // reference is taken before run(), which may finish and drop it again before start() returns.
  alive_ = shared_from_this();
  run();
}

QCoro::Task<> LogoColourJob::run() {
  std::optional<QColor> result;
  try {
    result = co_await colourOf_(logo_);
  } catch (...) {
    // A failed computation counts as a logo without a colour: the job still finishes, so its
    // waiters wake, and card() uses the default colour.
    result.reset();
  }
  // Both fields are set before the signal: a woken waiter reads colour at once, and a later one
  // sees done and does not wait.
  colour = result;
  done = true;
  // The cached job needs only its result from here on. Clearing the logo any earlier would pull it
  // from under colourOf_, which works on a reference to it.
  logo_ = Json();
  emit finished();
  // Whoever waits holds the job; without them it may go now. Nothing touches it afterwards.
  auto keep = std::move(alive_);
}

RecentActivityPage::RecentActivityPage(Api& api, SharedJson user, QWidget* parent)
    : RecentActivityPage(api, std::move(user), ActivityHooks{}, parent) {}

RecentActivityPage::RecentActivityPage(Api& api, SharedJson user, ActivityHooks hooks, QWidget* parent)
    : LoadingPage(api, "activity", "Could not load recent Jira activity.", parent),
      user_(std::move(user)),
      hooks_(std::move(hooks)) {
  setObjectName("recentActivityPage");
  // Filled in before load(), since receive() and card() call these two hooks unchecked. openUrl
  // may stay empty: openIssue() checks it.
  if (!hooks_.colourOf) hooks_.colourOf = [](const Json& logo) { return dominantLogoColour(logo); };
  if (!hooks_.now) hooks_.now = [] { return std::chrono::system_clock::now(); };

  auto* inner = new QWidget;
  content_ = new QVBoxLayout(inner);
  content_->setSpacing(0);
  auto* heading = new QHBoxLayout;
  heading->addWidget(makeLabel("Your project pulse", {"headline"}), 1);
  heading->addWidget(refreshButton("Refresh activity"));
  content_->addLayout(heading);
  content_->addSpacing(8);

  setPullableContent(inner);
  placeBody(content_);
  load();
}

QCoro::Task<> RecentActivityPage::receive(const Json& answer) {
  // Both are noted before the first wait: self tells afterwards whether the page was destroyed,
  // mine whether this load is still the newest.
  QPointer<RecentActivityPage> self(this);
  const int mine = loadCounter();
  const Json* response = &answer;
  {
    Json logos = response->value("projectLogos", Json::object());
    if (logos.is_null()) logos = Json::object();
    if (!logos.is_object()) throw ApiFormatError("The logos are not a map");
    for (const auto& entry : logos.items())
      if (!entry.value().is_object()) throw ApiFormatError("A logo is not a map");

    // Every logo's computation starts before the first is waited for.
    std::vector<std::pair<QString, std::shared_ptr<LogoColourJob>>> pending;
    for (const auto& entry : logos.items()) {
      const Json& logo = entry.value();
      // Equal type and data give an equal key, so two projects with the same logo share one job
      // even within a single answer.
      const std::string fingerprint = text(logo, "logoType").toStdString() + ":" + text(logo, "logoData").toStdString();
      auto known = cache_.find(fingerprint);
      // A full cache is emptied whole: a new logo arriving at 64 entries leaves just that one.
      // Jobs still running survive, held by pending and their own alive_.
      if (known == cache_.end() && cache_.size() >= cacheLimit) cache_.clear();
      std::shared_ptr<LogoColourJob> job = known != cache_.end() ? known->second : nullptr;
      if (!job) {
        job = std::make_shared<LogoColourJob>(logo, hooks_.colourOf);
        cache_[fingerprint] = job;
        job->start();
      }
      pending.emplace_back(QString::fromStdString(entry.key()), job);
    }
    std::map<QString, QColor> colours;
    ++waitingForColours_;
    for (auto& [key, job] : pending) {
      // A job may have finished already, from the cache or within start(). Its signal will not
      // come again, so waiting for it would never end.
      if (!job->done) {
        co_await qCoro(job.get(), &LogoColourJob::finished);
        if (!self) throw std::runtime_error("The page has gone");
      }
      if (job->colour) colours[key] = *job->colour;
    }
    --waitingForColours_;
    // A newer load has started meanwhile: its answer is the one to show.
    if (mine != loadCounter()) co_return;

    // The answer is read again after the waits, so the caller must keep it alive until this
    // coroutine ends. Everything is checked in locals before it is moved into the page: a
    // malformed answer leaves the earlier colours and names unchanged.
    Json activity = response->value("activity", Json());
    if (!activity.is_array()) throw ApiFormatError("The answer holds no activity");
    Json names = response->value("projectNames", Json::object());
    if (names.is_null()) names = Json::object();
    if (!names.is_object()) throw ApiFormatError("The project names are not a map");
    colours_ = std::move(colours);
    activity_ = std::move(activity);
    projectNames_ = std::move(names);
  }
}

void RecentActivityPage::renderChrome(bool mobile) {
  const int margin = mobile ? 12 : 24;
  content_->setContentsMargins(margin, margin, margin, margin);
}

QWidget* RecentActivityPage::buildContent() {
  // Made where it is shown, so that the list is never moved into another parent.
  auto* body = new QWidget(content_->parentWidget());
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  if (activity_->empty()) {
    layout->addWidget(centredText("No recent activity available.", "activityEmpty"), 1);
  } else {
    // The first screen is made at once, the rest as it is scrolled to.
    auto* column = new LazyColumn(
        static_cast<int>(activity_->size()), 8,
        [this](int index, QWidget* parent) {
          // A new load drops its list before the column goes.
          if (!activity_ || index >= static_cast<int>(activity_->size())) return new QWidget(parent);
          return card((*activity_)[index], parent);
        },
        12);
    QScrollArea* scroll = listScroll(column, "activityList");
    column->follow(scroll);
    layout->addWidget(scroll, 1);
  }
  return body;
}

QWidget* RecentActivityPage::card(const Json& item, QWidget* column) {
  const QString key = text(item, "projectKey");
  auto colour = colours_.find(key);
  // A project has no entry when its logo was absent or gave no colour.
  const QColor fill = colour != colours_.end() ? colour->second : defaultProjectColour();
  // The name from the answer's map comes first; a missing or non-string entry falls back to the
  // item's own projectName.
  const auto named = projectNames_.find(key.toStdString());
  const QString projectName = named != projectNames_.end() && named->is_string()
                                  ? QString::fromStdString(named->get<std::string>())
                                  : text(item, "projectName");

  auto* card = new CardButton(column);
  card->setObjectName("activityCard");
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  auto* avatar = new Avatar(avatarLetters(key), fill);
  avatar->setParent(card);
  row->addWidget(avatar, 0, Qt::AlignTop);

  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  row->addLayout(words, 1);
  auto* summary = makeLabel(text(item, "summary"), {"titleMedium"}, card);
  summary->setObjectName("activitySummary");
  summary->setWordWrap(true);
  words->addWidget(summary);
  words->addSpacing(6);
  auto* project = makeLabel(projectName, {"small"}, card);
  project->setObjectName("activityProject");
  QFont semibold = project->font();
  semibold.setWeight(QFont::DemiBold);
  project->setFont(semibold);
  words->addWidget(project);
  words->addSpacing(6);
  auto* details = new QWidget(card);
  auto* flow = new FlowLayout(8, 4, details);
  const QString status = text(item, "status");
  auto* chip = makeLabel(status, {}, details);
  chip->setObjectName("activityStatus");
  chip->setProperty("done", status == "Done");
  flow->addWidget(chip);
  // The clock is read when the card is made, which for a card scrolled to later is well after the
  // load.
  auto* meta = makeLabel(text(item, "key") + QStringLiteral(" · ") + activityDate(text(item, "updated"), hooks_.now()),
                         {"muted", "small"}, details);
  meta->setObjectName("activityMeta");
  flow->addWidget(meta);
  words->addWidget(details);
  // A card is read as one item: what it shows, in the order it shows it.
  card->setAccessibleName(QStringList{summary->text(), projectName, status, meta->text()}.join(QStringLiteral(", ")));

  const auto url = item.is_object() ? item.find("url") : item.end();
  // Other users, and items without a string url, get a card with no link icon and no click
  // handler.
  if (user_ && isHostUser(*user_) && url != item.end() && url->is_string()) {
    const QUrl target(QString::fromStdString(url->get<std::string>()));
    card->setClickable(true);
    card->setProperty("url", target.toString());
    card->setToolTip("Open in Jira");
    auto* link = new IconLabel(icon(IconName::openInNew, ThemeColour::muted), 19, card);
    link->setObjectName("activityLink");
    row->addWidget(link, 0, Qt::AlignVCenter);
    // The handler holds its own copy of target, as item lies in activity_, which a new load clears
    // while the card may still be on screen.
    connect(card, &CardButton::clicked, this, [this, target] { openIssue(target); });
  }
  return card;
}

void RecentActivityPage::openIssue(const QUrl& url) {
  // Whether the browser opened is not reported.
  if (hooks_.openUrl) hooks_.openUrl(url);
}

}  // namespace orvane
