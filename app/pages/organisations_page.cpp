/*
 * Shows the organisations as cards and leads from a card to its editor. The constructor builds the
 * fixed title row, gives the base class the place for the rest and starts the load. receive()
 * keeps the list it is handed, requests the own organisation and stores both together, from which
 * buildContent() makes the cards. A click on a card goes through edit(), as does the add button.
 */
#include "organisations_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "logo_colour_tile.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "organisations_editor_page.h"
#include "organisations_saved_dialog.h"

namespace orvane {

namespace {
// Matches the code exactly. Both the grouping of the cards and the choice in edit() between
// explanation and editor rest on it.
bool isDemo(const Json& organisation) { return text(organisation, "code") == "demo"; }
}  // namespace

OrganisationsPage::OrganisationsPage(Api& api, SharedJson user, PageServices services, QWidget* parent)
    : LoadingPage(api, "organisations", "Could not load organisations. Check your connection and permissions.", parent),
      user_(std::move(user)),
      services_(std::move(services)) {
  setObjectName("organisationsPage");
  auto* inner = new QWidget;
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(24, 24, 24, 24);
  content_->setSpacing(0);

  auto* add = makeIconButton(IconName::add, "Add organisation", true);
  add->setObjectName("addOrganisationButton");
  connect(add, &QToolButton::clicked, this, [this] { edit(nullptr); });
  content_->addWidget(titleRow("Client organisations", {refreshButton("Refresh organisations"), add}));
  content_->addSpacing(12);

  setPullableContent(inner);
  placeBody(content_);
  load();
}

QCoro::Task<> OrganisationsPage::receive(const Json& answer) {
  QPointer<OrganisationsPage> self(this);
  // Taken before the wait: if this load is number 4 and the counter reads 5 afterwards, a newer
  // load has begun and this answer is dropped.
  const int mine = loadCounter();
  // Read out before the co_await, so the referenced answer is not needed after it.
  std::vector<SharedJson> listed = recordsIn(answer, "organisations");
  // The second request only once the first has answered, as the list comes first.
  std::optional<Json> own = co_await api_.request(QStringLiteral("/api/v1/organisations/own"));
  // The page may be gone by now, so self is tested before loadCounter() is called on it.
  if (!self || mine != loadCounter()) co_return;
  // Thrown before either member is assigned, so a malformed record never leaves a new list beside
  // an old own organisation.
  if (!own || !own->is_object()) throw ApiFormatError("The own organisation is not a record");
  organisations_ = std::move(listed);
  own_ = std::make_shared<Json>(std::move(*own));
}

// Not a coroutine itself: it returns the task of another function, and reads the reference only
// before that.
QCoro::Task<> OrganisationsPage::edit(const SharedJson& organisation) {
  if (organisation && isDemo(*organisation)) return showDemoOrganisationDialog(this);
  Navigator* navigator = navigatorOf(this);
  return pushThenReload(this, navigator,
                        navigator ? new OrganisationEditor(api_, organisation, services_, user_) : nullptr);
}

// The record must not be null, as it is dereferenced at once; buildContent() tests own_ for that
// reason.
CardButton* OrganisationsPage::organisationCard(const SharedJson& organisation) {
  const Json& record = *organisation;
  auto* card = new CardButton;
  card->setObjectName("organisationCard");
  card->setProperty("organisationCode", text(record, "code"));
  card->setProperty(recordIdProperty, text(record, "code"));
  card->setClickable(true);
  card->setAccessibleName(text(record, "name"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(16);
  auto* logo = new OrganisationLogo(record);
  logo->setObjectName("organisationLogo");
  row->addWidget(logo);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* name = new ElidedLabel(text(record, "name"));
  name->setObjectName("organisationName");
  name->setProperty("titleMedium", true);
  names->addWidget(name);
  auto* code = new ElidedLabel(text(record, "code"));
  code->setObjectName("organisationCode");
  code->setProperty("muted", true);
  names->addWidget(code);
  row->addLayout(names, 1);
  row->addWidget(new IconLabel(icon(IconName::chevronRight, ThemeColour::muted), 24));
  // The lambda holds its own share of the record, so a click still has it after forget() has
  // dropped the list.
  connect(card, &CardButton::clicked, this, [this, organisation] { edit(organisation); });
  return card;
}

QWidget* OrganisationsPage::buildContent() {
  auto* column = new QWidget;
  auto* cards = new QVBoxLayout(column);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(10);
  std::vector<SharedJson> clients;
  std::vector<SharedJson> demos;
  // Codes "acme" and "demo" give one client and one demo. A list with "demo" alone leaves clients
  // empty, so the message below appears.
  for (const SharedJson& organisation : *organisations_)
    (isDemo(*organisation) ? demos : clients).push_back(organisation);
  if (clients.empty()) {
    auto* empty = makeLabel("No client organisations yet. Add your first organisation.", {"muted"});
    empty->setObjectName("organisationsEmpty");
    empty->setWordWrap(true);
    empty->setContentsMargins(0, 8, 0, 8);
    cards->addWidget(empty);
  }
  for (const SharedJson& organisation : clients) cards->addWidget(organisationCard(organisation));
  cards->addSpacing(14);
  auto* heading = makeLabel("Our organisation", {"titleMedium"});
  heading->setObjectName("ownHeading");
  cards->addWidget(heading);
  cards->addSpacing(2);
  if (own_) cards->addWidget(organisationCard(own_));
  for (const SharedJson& organisation : demos) cards->addWidget(organisationCard(organisation));
  // Takes up spare height, so a short list stays at the top.
  cards->addStretch(1);
  return listScroll(column, "organisationsList");
}

}  // namespace orvane
