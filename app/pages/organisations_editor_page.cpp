/*
 * Builds the page that creates or edits one organisation, with its details, sign-in method and
 * users on separate tabs. Typed text lives in the line edits, while the sign-in choices and the
 * logo live in form_; form() joins the two into the value that is checked, compared and sent.
 * State changes end in render(), which can run at any time and sets the widgets from the current
 * state, rebuilding the logo preview and the users view only when what they depend on has changed.
 * Picking a logo and saving are coroutines, so after each wait they check that the page still
 * exists before touching it. A first save turns the page into an editor of the new organisation
 * without reopening it.
 */
#include "organisations_editor_page.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>
#include <stdexcept>
#include <utility>

#include "logo_colour_tile.h"
#include "main_form_field.h"
#include "main_form_save.h"
#include "main_icons.h"
#include "main_navigator.h"
#include "main_notice.h"
#include "main_page_frame.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "organisations_saved_dialog.h"
#include "organisations_users_view.h"
#include "orvane_settings_page.h"
#include "platform_services_files.h"
#include "refresh_area.h"
#include "refresh_confirm.h"
#include "refresh_notify_button.h"

namespace orvane {

namespace {
// Decimal megabytes, counted on the file itself. Base64 makes the value that is sent a third
// longer: 2,000,000 bytes become 2,666,668 characters.
constexpr qint64 logoFileLimit = 2000000;
constexpr int contentWidth = 780;
// The longest organisation name the server takes.
constexpr int organisationNameLimit = 200;

// Rethrows the stored exception so that the catch clauses can sort it by type. An answer from the
// server is told apart by its status: 409 and 403 have their own text, and any other status, a 400
// as much as a 500, gets the one about checking the fields. Whatever is not an ApiException is
// reported as a connection problem.
QString saveFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& e) {
    if (e.statusCode == 409) return QStringLiteral("That organisation code is already in use.");
    if (e.statusCode == 403) return QStringLiteral("Only Orvane host administrators can manage organisations.");
    return QStringLiteral(
        "Could not save. Check required fields, public HTTPS SSO endpoints and a valid landscape SVG/PNG (up to 2 "
        "MB).");
  } catch (...) {
    return QStringLiteral("Could not save organisation. Check your connection and retry.");
  }
}

QString nonEmpty(const QString& value, const QString& otherwise) { return value.isEmpty() ? otherwise : value; }

// How the host's staff sign in, as the record says: most often with a password, not SSO.
QString hostAuthenticationNote(const QString& authentication) {
  if (authentication == QLatin1String("sso"))
    return QStringLiteral(
        "Orvane staff use SSO. Provider credentials and authentication are managed securely by the platform "
        "operator. Roles and users are synced from the identity provider.");
  if (authentication == QLatin1String("google"))
    return QStringLiteral(
        "Orvane staff sign in with Google. Their app accounts, roles and enabled status are managed in the Users "
        "tab.");
  // Also the answer for an empty or unfamiliar value, not only for "password".
  return QStringLiteral(
      "Orvane staff sign in with their email address and password. Their accounts, roles and enabled status are "
      "managed in the Users tab.");
}

// A method the choices do not offer, named as the user knows it.
QString methodLabel(const QString& value) {
  return value == QLatin1String("password") ? QStringLiteral("Email and password") : value;
}
}  // namespace

// The order matters: form_ is filled first because field() and choice() read their starting values
// from it, and the choice boxes are connected only after they have been filled, so filling them
// neither writes to form_ nor calls render() on a half-built page.
OrganisationEditor::OrganisationEditor(Api& api, SharedJson organisation, PageServices services, SharedJson user,
                                       QWidget* parent)
    : QWidget(parent),
      api_(api),
      organisation_(std::move(organisation)),
      user_(std::move(user)),
      services_(std::move(services)),
      saving_(new FormSave(this, [this] { render(); })) {
  setObjectName("organisationEditor");
  form_ = organisationForm(organisation_.get());
  // A named object, since record may refer to it for the rest of the constructor.
  const Json empty = Json::object();
  const Json& record = organisation_ ? *organisation_ : empty;

  std::vector<QWidget*> actions;
  // A new organisation has no code to address a notification to, so it gets no button; the one
  // with the code "demo" gets none either.
  if (organisation_ && text(record, "code") != "demo")
    actions.push_back(
        new NotifyButton(api_, services_.openComposer, "organisation", text(record, "code"), text(record, "name")));
  titleBar_ = new TitleBar(this, actions);
  titleBar_->setResult([this]() -> std::optional<Json> { return Json(changed_); });

  auto* band = new QFrame;
  band->setObjectName("tabBarBand");
  auto* bandLayout = new CentredLayout(contentWidth, band);
  bandLayout->setContentsMargins(12, 0, 12, 0);
  tabBar_ = new QTabBar;
  tabBar_->setObjectName("editorTabs");
  tabBar_->setExpanding(false);
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setDrawBase(false);
  tabBar_->setElideMode(Qt::ElideNone);
  tabBar_->setFocusPolicy(Qt::TabFocus);
  // Tabs are added before currentChanged is connected. QTabBar emits it for the first tab added,
  // and focusTab() would then index tabs_ while it is still empty.
  for (const char* label : {"Details", "Authentication", "Users"}) tabBar_->addTab(label);
  if (host()) tabBar_->addTab("Orvane Settings");
  bandLayout->addWidget(tabBar_);
  // A click leaves the focus on the tab it hides, which hands it on to "Close": the next Space
  // would leave the editor. So a clicked tab takes the focus into its content; arrow keys on the
  // tab bar keep it there.
  connect(tabBar_, &QTabBar::tabBarClicked, this,
          [this](int index) { tabClicked_ = index != tabBar_->currentIndex(); });
  // Focus moves into the content after a click, or when the tab changed while the focus was
  // elsewhere, as when validate() switches tabs. The flag is cleared on reading so that a later
  // arrow key does not count as a click. A click on the tab already shown leaves it false, since
  // no change would follow to clear it.
  connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) {
    selectTab(index);
    if (std::exchange(tabClicked_, false) || QApplication::focusWidget() != tabBar_) focusTab();
  });

  auto* columnWidget = new QWidget;
  column_ = new QVBoxLayout(columnWidget);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(0);
  auto* tabsHolder = new QWidget;
  tabsLayout_ = new QVBoxLayout(tabsHolder);
  tabsLayout_->setContentsMargins(0, 0, 0, 0);
  tabsLayout_->setSpacing(0);
  // Every tab is made now and kept: the form spans the details and the authentication, and what
  // was typed on one tab stays while another is shown.
  tabs_.push_back(buildDetails());
  // Each build function runs before its tab is pushed, so tabs_.size() is the index of the tab
  // being built: 0 during buildDetails(), 1 here. field() relies on this to note where a field
  // sits.
  tabs_.push_back(buildAuthentication());
  // Only a holder; renderUsers() puts either the users view or a placeholder text into it.
  usersTab_ = new QWidget;
  usersTab_->setObjectName("usersTab");
  auto* usersLayout = new QVBoxLayout(usersTab_);
  usersLayout->setContentsMargins(0, 0, 0, 0);
  tabs_.push_back(usersTab_);
  // Must match the condition that added the fourth tab to the bar, because one index is used for
  // both tabBar_ and tabs_.
  if (host()) {
    auto* settingsView = new OrvaneSettings(api_);
    tabs_.push_back(settingsView);
  }
  for (QWidget* tab : tabs_) tabsLayout_->addWidget(tab, 1);
  column_->addWidget(tabsHolder);

  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("editorError");
  errorLabel_->setWordWrap(true);
  errorLabel_->setContentsMargins(0, 16, 0, 0);
  column_->addWidget(errorLabel_);
  column_->addSpacing(20);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  saveButton_ = makeButton("Save organisation", ButtonKind::filled);
  saveButton_->setObjectName("saveOrganisation");
  saveButton_->setAutoDefault(false);
  closeButton_ = makeButton("Close", ButtonKind::text);
  closeButton_->setObjectName("closeEditor");
  closeButton_->setAutoDefault(false);
  buttons->addWidget(saveButton_);
  buttons->addWidget(closeButton_);
  buttons->addStretch(1);
  column_->addLayout(buttons);
  // Must stay the last item of the column: render() finds it by position and turns its stretch on
  // or off.
  column_->addStretch(1);
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
  connect(closeButton_, &QPushButton::clicked, this, &OrganisationEditor::close);

  auto* body = new QWidget;
  body->setObjectName("screenScrollBody");
  auto* centred = new CentredLayout(contentWidth, body);
  centred->addWidget(columnWidget);
  auto* scroll = new QScrollArea;
  scroll->setObjectName("screenScroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The form's own controls take the tab stops; the area follows the focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(titleBar_);
  outer->addWidget(band);
  outer->addWidget(scroll, 1);

  if (authenticationChoice_)
    connect(authenticationChoice_, &QComboBox::currentIndexChanged, this, [this](int index) {
      form_.authentication = authenticationChoice_->itemData(index).toString();
      render();
    });
  if (methodChoice_)
    connect(methodChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { form_.authenticationMethod = methodChoice_->itemData(index).toString(); });
  render();
  // The baseline is read back from the widgets, not copied from form_, since a line edit may alter
  // what it is given. A stored name of 210 characters is cut to 200 by the length limit, and would
  // otherwise count as a change nobody made.
  unchanged_ = form();
}

// Compares values rather than noting edits, so text typed and then put back is no change.
bool OrganisationEditor::hasChanges() const {
  const OrganisationForm now = form();
  return now.texts != unchanged_.texts || now.authentication != unchanged_.authentication ||
         now.authenticationMethod != unchanged_.authenticationMethod || now.logoType != unchanged_.logoType ||
         now.logoData != unchanged_.logoData;
}

QCoro::Task<bool> OrganisationEditor::mayClose() {
  if (!hasChanges()) co_return true;
  const bool discard = co_await confirmDiscard(this);
  co_return discard;
}

// A code saved on this page goes before the one in the record. No value means that the
// organisation has not been saved yet, which renderUsers() uses to choose the placeholder.
std::optional<QString> OrganisationEditor::code() const {
  if (createdCode_) return createdCode_;
  if (organisation_) {
    const QString own = text(*organisation_, "code");
    if (!own.isEmpty()) return own;
  }
  return std::nullopt;
}

bool OrganisationEditor::host() const { return organisation_ && text(*organisation_, "kind") == "host"; }

// Becomes true after the first successful save as well, which fixes the code field, changes the
// title and makes later saves go to the organisation's own path.
bool OrganisationEditor::editing() const { return organisation_ != nullptr || createdCode_.has_value(); }

bool OrganisationEditor::saving() const { return saving_->busy(); }

const QString& OrganisationEditor::errorText() const { return saving_->message(); }

// Makes a labelled line edit filled from form_ and registers it in fields_, from where form(),
// validate() and render() reach it. The caller places the returned field in a layout. The key is
// kept as a bare pointer, so pass a string literal.
FormField* OrganisationEditor::field(const char* key, const QString& label, bool optional, bool secret) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("edit_") + key);
  // Codes, addresses and identifiers: nothing may be corrected or capitalised while typing.
  Qt::InputMethodHints hints = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
  if (secret) {
    edit->setEchoMode(QLineEdit::Password);
    hints |= Qt::ImhSensitiveData | Qt::ImhHiddenText;
  }
  edit->setInputMethodHints(hints);
  // The server's own limit, refused as typed rather than as a failed save.
  if (std::string_view(key) == "name") edit->setMaxLength(organisationNameLimit);
  // Set after the length limit, so that the limit applies to the stored value too.
  edit->setText(form_.text(key));
  auto* made = new FormField(label, edit);
  made->setObjectName(QStringLiteral("field_") + key);
  made->messageLabel()->setObjectName(QStringLiteral("error_") + key);
  optionalFields_[key] = optional;
  fields_.push_back(TextField{key, made, edit, static_cast<int>(tabs_.size())});
  return made;
}

// The pointer leads into fields_ and would dangle if a field were added later; fields are added
// only while the constructor runs.
const OrganisationEditor::TextField* OrganisationEditor::textField(const char* key) const {
  for (const TextField& made : fields_)
    if (std::string_view(made.key) == key) return &made;
  return nullptr;
}

FormField* OrganisationEditor::fieldOf(const char* key) const {
  const TextField* made = textField(key);
  return made ? made->field : nullptr;
}

// Null for a field that was not built: the host's page, for one, has no "clientSecret".
QLineEdit* OrganisationEditor::editOf(const char* key) const {
  const TextField* made = textField(key);
  return made ? made->edit : nullptr;
}

QLabel* OrganisationEditor::heading(const QString& title) {
  auto* label = makeLabel(title, {"titleMedium"});
  label->setObjectName("editorHeading");
  return label;
}

QWidget* OrganisationEditor::buildDetails() {
  auto* tab = new QWidget;
  tab->setObjectName("detailsTab");
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  layout->addWidget(heading("Organisation details"));
  layout->addWidget(field("name", "Organisation name"));
  FormField* codeField = field("code", "Organisation code");
  codeField->setHelper("Lowercase letters, numbers, dots and hyphens. Fixed after creation.");
  layout->addWidget(codeField);

  auto* logoBox = new QWidget;
  logoBox->setObjectName("logoRow");
  auto* logoFlow = new FlowLayout(16, 12, logoBox);
  auto* logoArea = new QWidget;
  logoRow_ = new QHBoxLayout(logoArea);
  logoRow_->setContentsMargins(0, 0, 0, 0);
  logoRow_->setSpacing(16);
  logoButton_ = makeButton("Choose logo", ButtonKind::outlined);
  logoButton_->setObjectName("logoButton");
  logoButton_->setAutoDefault(false);
  logoButton_->setIcon(icon(IconName::upload, ThemeColour::brand));
  logoButton_->setIconSize(QSize(20, 20));
  connect(logoButton_, &QPushButton::clicked, this, [this] { pickLogo(); });
  logoRow_->addWidget(logoButton_);
  logoFlow->addWidget(logoArea);
  auto* hint = makeLabel("Landscape SVG or PNG · maximum 2 MB", {"muted", "small"});
  hint->setObjectName("logoHint");
  logoFlow->addWidget(hint);
  layout->addSpacing(4);
  layout->addWidget(logoBox);
  layout->addStretch(1);
  return tab;
}

// Fills the box, then selects the entry holding the value. A record whose authentication is
// "password" gets a third entry, "Email and password", after the two offered; without it
// findData() would give -1 and the box would show nothing.
QComboBox* OrganisationEditor::choice(const QString& label, const std::vector<std::pair<QString, QString>>& items,
                                      const QString& value, QVBoxLayout* layout) {
  auto* combo = new ChoiceBox;
  for (const auto& [title, data] : items) combo->addItem(title, data);
  // A value the choices do not name is shown as it is, so nothing changes unseen.
  if (combo->findData(value) < 0) combo->addItem(methodLabel(value), value);
  combo->setCurrentIndex(combo->findData(value));
  layout->addWidget(new FormField(label, combo));
  return combo;
}

// For the host this returns early with a note, so neither the choice boxes nor the two groups of
// fields exist there. That is why the other methods test these pointers before using them.
QWidget* OrganisationEditor::buildAuthentication() {
  auto* tab = new QWidget;
  tab->setObjectName("authenticationTab");
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  if (host()) {
    auto* note = makeLabel(hostAuthenticationNote(organisation_ ? text(*organisation_, "authentication") : QString()));
    note->setObjectName("hostAuthenticationNote");
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    return tab;
  }
  layout->addWidget(heading("Authentication"));
  authenticationChoice_ =
      choice("Authentication method", {{"SSO (OpenID Connect)", "sso"}, {"Login with Google", "google"}},
             form_.authentication, layout);
  authenticationChoice_->setObjectName("authenticationChoice");

  ssoGroup_ = new QWidget;
  ssoGroup_->setObjectName("ssoFields");
  auto* sso = new QVBoxLayout(ssoGroup_);
  sso->setContentsMargins(0, 0, 0, 0);
  sso->setSpacing(16);
  sso->addWidget(field("issuer", "Issuer URL"));
  sso->addWidget(field("authorizationUri", "Authorization endpoint URL"));
  sso->addWidget(field("tokenUri", "Token endpoint URL"));
  sso->addWidget(field("jwkSetUri", "JWKS endpoint URL"));
  sso->addWidget(field("userInfoUri", "UserInfo endpoint URL (optional)", true));
  sso->addWidget(field("clientId", "Client ID"));
  sso->addWidget(field("clientSecret", "Client secret", false, true));
  methodChoice_ = choice("Token endpoint authentication",
                         {{"Client secret basic", "client_secret_basic"}, {"Client secret post", "client_secret_post"}},
                         form_.authenticationMethod, sso);
  methodChoice_->setObjectName("methodChoice");
  layout->addWidget(ssoGroup_);

  googleGroup_ = new QWidget;
  googleGroup_->setObjectName("googleFields");
  auto* google = new QVBoxLayout(googleGroup_);
  google->setContentsMargins(0, 0, 0, 0);
  google->addWidget(field("googleDomain", "Required Google email domain"));
  layout->addWidget(googleGroup_);
  layout->addStretch(1);
  return tab;
}

// A client secret may be left blank once one is stored, either as the record reports or because
// this page has saved one. For the other fields it is the value given to field().
bool OrganisationEditor::optional(const TextField& field) const {
  const std::string_view key(field.key);
  if (key == "clientSecret") return (organisation_ && flag(*organisation_, "hasClientSecret")) || secretSaved_;
  auto it = optionalFields_.find(field.key);
  return it != optionalFields_.end() && it->second;
}

bool OrganisationEditor::inForm(const TextField& field) const {
  // The fields of the method not chosen are kept with what was typed, but not checked.
  if (ssoGroup_ && ssoGroup_->isAncestorOf(field.field)) return form_.authentication == "sso";
  if (googleGroup_ && googleGroup_->isAncestorOf(field.field)) return form_.authentication == "google";
  return true;
}

// Starts from form_ for the choices and the logo and overwrites each text with what its line edit
// holds now. form_.texts keeps the starting values, so read typed text through here.
OrganisationForm OrganisationEditor::form() const {
  OrganisationForm out = form_;
  for (const TextField& made : fields_) out.texts[made.key] = made.edit->text();
  return out;
}

// Checks every field, so that all messages appear at once and outdated ones are cleared, then
// focuses one bad field. One on the shown tab is preferred: with a bad name on Details and a bad
// issuer on Authentication, pressing Save on Authentication focuses the issuer, although the name
// comes first.
bool OrganisationEditor::validate() {
  const TextField* first = nullptr;
  const TextField* firstHere = nullptr;
  for (const TextField& made : fields_) {
    const QString error =
        inForm(made) ? organisationFieldError(made.key, made.edit->text(), optional(made)) : QString();
    made.field->setMessage(error);
    if (error.isEmpty()) continue;
    if (!first) first = &made;
    if (!firstHere && made.tab == selected_) firstHere = &made;
  }
  if (!first) return true;
  // A message on a tab not shown would leave the press without a visible answer.
  if (!firstHere) {
    // Emits currentChanged, which shows the other tab at once, so the field is visible by the time
    // it gets the focus below. The focus that focusTab() sets on the way is replaced there.
    tabBar_->setCurrentIndex(first->tab);
    firstHere = first;
  }
  firstHere->edit->setFocus();
  return false;
}

// Reached from the tab bar's signal and directly from save(). An index without a tab, such as the
// -1 of an empty bar, is ignored.
void OrganisationEditor::selectTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  selected_ = index;
  if (tabBar_->currentIndex() != index) {
    // Without the blocker, currentChanged would call this method again and move the focus as well.
    QSignalBlocker quiet(tabBar_);
    tabBar_->setCurrentIndex(index);
  }
  render();
}

void OrganisationEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The page opens on its first field, not on Back.
  if (!shownOnce_) focusTab();
  shownOnce_ = true;
}

// Focuses the first usable control of the shown tab. The focus chain is a ring through the whole
// window, so the walk skips widgets outside the tab and ends on coming back to it.
void OrganisationEditor::focusTab() {
  QWidget* tab = tabs_[selected_];
  for (QWidget* w = tab->nextInFocusChain(); w && w != tab; w = w->nextInFocusChain()) {
    if (!tab->isAncestorOf(w)) continue;
    // isVisibleTo() asks whether the widget would show along with this page, so the fields of the
    // sign-in method not chosen are passed over, as is a disabled code field.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  // A tab with nothing to operate (the users before the first save) keeps it on the tab bar.
  tabBar_->setFocus(Qt::OtherFocusReason);
}

// Renders only when the width crosses between the narrow and the wide layout; mobile_ holds the
// layout last rendered.
void OrganisationEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (mobileLayout(this) != mobile_) render();
}

void OrganisationEditor::render() {
  const bool saving = this->saving();
  mobile_ = mobileLayout(this);
  const int margin = mobile_ ? 16 : 24;
  column_->setContentsMargins(margin, margin, margin, margin);
  titleBar_->setTitle(editing() ? QStringLiteral("Edit organisation") : QStringLiteral("Add organisation"));
  tabBar_->setEnabled(!saving);
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i) tabs_[i]->setVisible(i == selected_);
  // The lists of the users and settings tabs fill the page; the forms keep their buttons under them.
  const bool list = selected_ >= users;
  // Item 0 is the holder of the tabs and the last item the stretch under the buttons. Exactly one
  // of them takes the spare height: the holder for a list, the stretch for a form.
  column_->setStretch(0, list ? 1 : 0);
  column_->setStretch(column_->count() - 1, list ? 0 : 1);

  for (const TextField& made : fields_) {
    // The code is part of the address that later saves go to, so it can be typed only until the
    // organisation exists.
    const bool fixed = std::string_view(made.key) == "code" && editing();
    made.edit->setEnabled(!saving && !fixed);
  }
  if (FormField* secret = fieldOf("clientSecret"))
    secret->setCaption(editing() ? QStringLiteral("Client secret (leave blank to keep existing)")
                                 : QStringLiteral("Client secret"));
  if (authenticationChoice_) authenticationChoice_->setEnabled(!saving);
  if (methodChoice_) methodChoice_->setEnabled(!saving);
  if (ssoGroup_) ssoGroup_->setVisible(form_.authentication == "sso");
  // A password organisation uses neither: it asks for nothing more.
  if (googleGroup_) googleGroup_->setVisible(form_.authentication == "google");
  renderLogo();

  errorLabel_->setText(errorText());
  errorLabel_->setVisible(!errorText().isEmpty());
  // The two list tabs have nothing that this button would send.
  saveButton_->setVisible(selected_ == details || selected_ == authentication);
  saveButton_->setEnabled(!saving);
  saveButton_->setText(saving ? QStringLiteral("Saving…") : QStringLiteral("Save organisation"));
  closeButton_->setEnabled(!saving);
  renderUsers();
}

void OrganisationEditor::renderLogo() {
  const bool present = !form_.logoData.isEmpty();
  logoButton_->setText(present ? QStringLiteral("Replace logo") : QStringLiteral("Choose logo"));
  logoButton_->setEnabled(!saving() && !picking_);
  const QString shown = present ? form_.logoType + QLatin1Char(':') + form_.logoData : QString();
  // render() runs on each tab change, so the preview is kept while type and data are the same and
  // the widget still exists as expected.
  if (shown == previewedLogo_ && (present == !logoPreview_.isNull())) return;
  previewedLogo_ = shown;
  // logoPreview_ reads as null after this, which the test above relies on when there is no logo.
  delete logoPreview_;
  if (!present) return;
  Json logo = Json::object();
  logo["logoType"] = form_.logoType.toStdString();
  logo["logoData"] = form_.logoData.toStdString();
  logoPreview_ = new OrganisationLogo(logo);
  logoPreview_->setObjectName("logoPreview");
  logoRow_->insertWidget(0, logoPreview_);
}

void OrganisationEditor::renderUsers() {
  const std::optional<QString> current = code();
  // The sign-in method users are tied to: as last saved here, else as the record has it.
  const QString saved = savedAuthentication_.value_or(
      nonEmpty(organisation_ ? text(*organisation_, "authentication") : QString(), form_.authentication));
  // Users may not be changed under a sign-in method that is not saved: with "sso" in the record
  // and "google" chosen here, the view is locked until the choice is saved or put back. A record
  // naming no method falls back to the choice itself and is not locked for this reason.
  const bool locked = saving() || form_.authentication != saved;
  // The saved method is not part of the key. A change to it shows only when another part changes
  // too, so save() sets savedAuthentication_ while the saving state is still on, and its end
  // brings the rebuild that unlocks the view.
  std::tuple<QString, QString, bool> key{current.value_or(QString()), form_.authentication, saving()};
  if (usersBuilt_ && usersKey_ == key && (current.has_value() == !usersView_.isNull())) return;
  usersBuilt_ = true;
  usersKey_ = key;
  // Made afresh, so it loads again, whenever the code, the method or the saving state changes.
  delete usersContent_;
  usersLocked_ = current && locked;
  if (!current) {
    usersContent_ = centredText(
        "Save the organisation details and authentication first, users will appear here after "
        "first sign-in.",
        "usersPending");
  } else {
    QPointer<OrganisationEditor> self(this);
    UsersViewer viewer;
    viewer.ownId = user_ ? text(*user_, "id") : QString();
    viewer.hostOrganisation = host();
    // The callback marks the page as changed, so that the result given on closing covers changes
    // to users even if the form was never saved.
    usersView_ = new OrganisationUsers(
        api_, *current,
        [self] {
          if (self) self->changed_ = true;
        },
        locked, viewer, services_);
    usersContent_ = usersView_;
  }
  usersTab_->layout()->addWidget(usersContent_);
  // At once rather than on the next turn of the event loop, like the rest of the page.
  usersContent_->show();
}

// Ends in one of four ways: a logo taken into form_, a message that it is too large, a message
// that it could not be read, or, when the user cancels, nothing but the button enabled again.
QCoro::Task<> OrganisationEditor::pickLogo() {
  if (saving() || picking_) co_return;
  QPointer<OrganisationEditor> self(this);
  // Refuses a second picker while one is open; the render that follows disables the button.
  picking_ = true;
  renderLogo();
  std::optional<QString> path;
  bool failed = false;
  try {
    // Built before the call: g++ 12 miscompiles a braced list inside a co_await expression.
    const QStringList extensions{QStringLiteral("svg"), QStringLiteral("png")};
    path = co_await services_.pickFile(this, QStringLiteral("Landscape SVG or PNG"), extensions);
  } catch (...) {
    failed = true;
  }
  // The page may have been destroyed while the picker was open, so no member may be touched before
  // this check.
  if (!self) co_return;
  picking_ = false;
  if (!failed && path) {
    const FileRead read = readUserFile(*path, logoFileLimit);
    if (read.outcome == FileRead::Outcome::tooLarge) {
      saving_->setMessage(QStringLiteral("Logo must be no larger than 2 MB."));
      co_return;
    }
    if (read.outcome == FileRead::Outcome::read) {
      // form_ is filled before the message is cleared, because this path has no render() of its
      // own: redrawing is left to the callback that FormSave was given.
      form_.logoType = logoTypeOf(*path);
      form_.logoData = QString::fromLatin1(read.bytes.toBase64());
      saving_->setMessage({});
      co_return;
    }
    failed = true;
  }
  if (failed) {
    saving_->setMessage(QStringLiteral("Could not read logo. Please select a landscape SVG or PNG."));
    co_return;
  }
  // Reached when the picker was cancelled; enables the logo button again.
  render();
}

// The host and the other organisations take different paths after the checks. The host's record
// goes to its own address and the page stays as it is; any other save shows the saved dialog and
// then moves on to the users tab. If sending fails, the baseline is left alone and the form still
// counts as changed.
QCoro::Task<> OrganisationEditor::save() {
  if (saving()) co_return;
  if (!validate()) {
    render();
    co_return;
  }
  // The host may be saved without a logo.
  if (!host() && form_.logoData.isEmpty()) {
    saving_->setMessage(QStringLiteral("Select a landscape SVG or PNG logo."));
    co_return;
  }
  QPointer<OrganisationEditor> self(this);
  if (!saving_->begin()) co_return;
  // One snapshot serves for the request and for what is remembered afterwards, so both describe
  // the same values.
  const OrganisationForm sent = form();
  const SaveFailure failure(saveFailure);
  if (host()) {
    const Json body = hostOrganisationPayload(sent);
    const QString path = QStringLiteral("/api/v1/organisations/own");
    const bool saved = co_await saving_->send(api_, path, body, failure, saveButton_);
    if (!self || !saved) co_return;
    changed_ = true;
    unchanged_ = sent;
    saving_->finish();
    showTransientNotice(this, QStringLiteral("Organisation saved"));
    co_return;
  }
  const Json body = clientOrganisationPayload(sent);
  // Worked out when called: a new organisation goes to /api/v1/organisations, an existing one with
  // the code "acme" to /api/v1/organisations/acme.
  const SavePath path([this] {
    QString path = QStringLiteral("/api/v1/organisations");
    if (editing()) path += QLatin1Char('/') + pathSegment(code().value_or(QString()));
    return path;
  });
  const bool saved = co_await saving_->send(api_, path, body, failure, saveButton_);
  if (!self || !saved) co_return;
  const std::optional<Json>& answer = saving_->answer();
  QPointer<OrganisationSavedDialog> dialog =
      new OrganisationSavedDialog(answer ? text(*answer, "instructions") : QString(), services_, this);
  // The saving state is still on while the dialog is open, so the form stays disabled and close()
  // does nothing until finish() at the end.
  co_await showDialog(dialog);
  if (dialog) dialog->deleteLater();
  if (!self) co_return;
  // Trimmed, because this becomes a segment of the path and the code the users view loads with: "
  // acme " is kept as "acme".
  createdCode_ = sent.text("code").trimmed();
  changed_ = true;
  savedAuthentication_ = sent.authentication;
  // From now on a blank secret passes validation, meaning that the stored one is kept.
  if (sent.authentication == "sso" && !sent.text("clientSecret").isEmpty()) secretSaved_ = true;
  // Cleared before the new baseline is taken; the other way round, the emptied field would count
  // as an unsaved change.
  if (QLineEdit* secret = editOf("clientSecret")) secret->clear();
  unchanged_ = form();
  selectTab(users);
  saving_->finish();
}

// Does nothing during a save. Otherwise the navigator is asked to leave the page, with changed_ as
// the result, read when the navigator calls for it.
void OrganisationEditor::close() {
  if (saving()) return;
  if (Navigator* navigator = navigatorOf(this))
    navigator->requestPop(this, [this]() -> std::optional<Json> { return Json(changed_); });
}

}  // namespace orvane
