/*
 * Shows service statuses as cards: one per project, or a summary that counts them and opens to
 * show more. Both read the status through the same helper, and icon and colour are chosen from
 * that text, so a card and the summary agree on what a project's status is. Status colours depend
 * on the active theme, so labels look them up again when it changes. The summary does its counting
 * once, in its constructor; after that only its expanded state changes.
 */
#include "home_dashboard_service_status.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "home_dashboard_cards_layout.h"
#include "main_icons.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"

namespace orvane {
namespace {

// Missing or null reads as "Healthy"; a value that is no text counts as an unknown status.
QString statusOf(const Json& project) {
  if (project.is_object()) {
    auto it = project.find("serviceStatus");
    if (it != project.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
    // A number 3 becomes the text "3": the card shows it as it is, and the summary counts it as an
    // issue because it is not "Healthy".
    if (it != project.end() && !it->is_null()) return QString::fromStdString(it->dump());
  }
  return QStringLiteral("Healthy");
}

// The match is exact and case-sensitive; any other text, "degraded" included, gets the check mark.
IconName statusIcon(const QString& status) {
  if (status == "Degraded") return IconName::warning;
  if (status == "Outage") return IconName::cancel;
  return IconName::checkCircle;
}

// The icon of a service status, in that status's colour of the theme in use.
QLabel* statusIconLabel(const QString& status, int size) {
  // The colour is handed over as a function with its own copy of the status, so it can be worked
  // out again for another theme.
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
  // The label is the connection's context object: Qt drops the connection when the label is
  // destroyed, so the captured pointer is not used after that.
  QObject::connect(&themeNotifier(), &ThemeNotifier::changed, label, apply);
}

}  // namespace

QColor serviceStatusColour(const QString& status) {
  // The theme is read on each call, so a colour kept by a caller goes stale when the theme
  // changes.
  const bool dark = activeTheme().dark();
  if (status == "Degraded") return dark ? QColor(0xFF, 0xC4, 0x6B) : QColor(0x98, 0x60, 0x00);
  if (status == "Outage") return dark ? QColor(0xFF, 0x8E, 0x8E) : QColor(0xBF, 0x30, 0x30);
  return dark ? QColor(0x6D, 0xD9, 0x9C) : QColor(0x24, 0x83, 0x4B);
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
  // Takes up spare height, so the content stays at the top when the card is made taller than it
  // needs.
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
  // Everything not exactly "Healthy" is an issue. With Healthy, Degraded and Outage, healthy is 1
  // and issues is 2, and the single outage decides the icon and tone. Without an outage, any
  // issue, an unknown status included, shows as degraded. An empty list has no issues and shows as
  // healthy.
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
  // Each arg() fills the lowest-numbered marker left, so the order of the calls matters: 1 healthy
  // and 2 issues give "1 project healthy, 2 issues".
  title_ = boldLabel(QStringLiteral("%1 %2 healthy, %3 %4")
                         .arg(healthy)
                         .arg(healthy == 1 ? "project" : "projects")
                         .arg(issues)
                         .arg(issues == 1 ? "issue" : "issues"),
                     16);
  title_->setObjectName("summaryTitle");
  words->addWidget(title_);
  subtitle_ = makeLabel("Expand to view project statuses", {"muted"});
  subtitle_->setObjectName("summarySubtitle");
  subtitle_->setWordWrap(true);
  words->addWidget(subtitle_);
  row->addLayout(words, 1);
  toggle_ = makeIconButton(IconName::arrowDown, "Expand");
  toggle_->setObjectName("summaryToggle");
  row->addWidget(toggle_);
  layout->addWidget(header);
  // The header acts as one button: read as the status and the counts it shows.
  header->setAccessibleName(shownStatus + QStringLiteral(": ") + title_->text());
  header_ = header;
  auto* holder = new QWidget;
  holder->setObjectName("summaryContent");
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(16, 0, 16, 16);
  layout->addWidget(holder);
  content_ = holder;
  connect(header, &CardButton::clicked, this, [this] { setExpanded(!expanded_); });
  // The toggle needs its own connection: a QToolButton accepts the mouse press, so the click does
  // not reach the header beneath it.
  connect(toggle_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
  // Must come last, since it uses the holder, toggle, subtitle and header set above. It hides the
  // holder and sets the first texts without building the content.
  setExpanded(false);
}

void ServiceStatusSummary::setExpanded(bool expanded) {
  expanded_ = expanded;
  // The exchange empties makeContent_ before the call, so the content is built at most once and
  // the function, with all it captured, is freed after this line. Collapsing only hides the
  // holder; expanding again shows the same widgets. The new content is added before the holder is
  // made visible, so it never appears empty first.
  if (expanded && makeContent_) content_->layout()->addWidget(std::exchange(makeContent_, nullptr)());
  content_->setVisible(expanded);
  toggle_->setIcon(icon(expanded ? IconName::arrowUp : IconName::arrowDown, ThemeColour::muted));
  // What a tap does next, in the line under the title as on the toggle.
  subtitle_->setText(expanded ? "Collapse to hide project statuses" : "Expand to view project statuses");
  toggle_->setToolTip(expanded ? "Collapse" : "Expand");
  toggle_->setAccessibleName(toggle_->toolTip());
  // Copied from the subtitle, so it has to follow the line that sets it; the accessible name above
  // depends on the tooltip in the same way.
  header_->setAccessibleDescription(subtitle_->text());
}

QString ServiceStatusSummary::title() const { return title_->text(); }

}  // namespace orvane
