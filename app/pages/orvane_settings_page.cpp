/*
 * Edits the platform's write-only credentials as one form, built from the setting records with a
 * field, a note and a clear box for each setting. The constructor lays it out and starts load(),
 * which keeps only the keys the server reports as stored; render() then draws notes, boxes and
 * enabled states from configured_, toClear_ and the FormSave. save() gathers the fields through
 * entered(), sends them together with toClear_, empties the form and loads again before it lifts
 * the busy state. Both coroutines hold a QPointer to the page, because it may be deleted while
 * they wait.
 */
#include "orvane_settings_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <limits>

#include "main_check_box.h"
#include "main_form_field.h"
#include "main_form_save.h"
#include "main_notice.h"
#include "main_page_widgets.h"
#include "main_widgets.h"
#include "orvane_settings_records.h"
#include "refresh_area.h"

namespace orvane {
namespace {

constexpr int publicConfigMinLines = 4;
constexpr int publicConfigMaxLines = 8;

}  // namespace

OrvaneSettings::OrvaneSettings(Api& api, QWidget* parent)
    : QWidget(parent), api_(api), saving_(new FormSave(this, [this] { render(); })) {
  setObjectName("orvaneSettings");

  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  // Room for the list's focus ring around the fields.
  layout->setContentsMargins(4, 16, 4, 16);
  layout->setSpacing(0);
  bool first = true;
  for (const QString& group : orvaneSettingGroups()) {
    if (!first) layout->addSpacing(28);
    first = false;
    auto* heading = makeLabel(group, {"titleMedium"});
    heading->setObjectName("settingsGroup");
    layout->addWidget(heading);
    layout->addSpacing(10);
    // Two groups carry an explanation under their heading; a group with another prefix goes
    // straight to its fields.
    const QString prefix = orvaneSettingGroupPrefix(group);
    if (prefix == QLatin1String("push")) {
      auto* info = makeLabel(
          "In-app inbox works without configuration. Background push requires a Firebase project, registered "
          "platform apps, Firebase Cloud Messaging API and APNs credentials for Apple apps. Values are encrypted and "
          "write-only. See docs/notifications.md for the public JSON fields.",
          {"muted"});
      info->setObjectName("pushInfo");
      info->setWordWrap(true);
      layout->addWidget(info);
      layout->addSpacing(12);
    } else if (prefix == QLatin1String("google")) {
      auto* redirect = makeLabel(QStringLiteral("Authorized redirect URI: ") + googleRedirectUri(api_.baseUrl()));
      redirect->setObjectName("googleRedirect");
      redirect->setWordWrap(true);
      redirect->setTextInteractionFlags(Qt::TextSelectableByMouse);
      layout->addWidget(redirect);
      layout->addSpacing(12);
    }
    for (const OrvaneSetting& setting : orvaneSettingsOf(group)) {
      const QString key = QString::fromLatin1(setting.key);
      const QString label = QString::fromLatin1(setting.label);
      QWidget* field = nullptr;
      if (orvaneSettingMultiLine(key)) {
        // There is one pointer for the multi-line field, and entered(), save() and render() use it
        // unchecked, so the setting records must hold exactly one multi-line key.
        publicConfig_ = new QPlainTextEdit;
        // By default the editor takes Tab as text, which would trap keyboard users in this field.
        publicConfig_->setTabChangesFocus(true);
        publicConfig_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The text is cut first, so that the height is measured on what remains.
        connect(publicConfig_, &QPlainTextEdit::textChanged, this, [this] {
          limitPublicConfig();
          fitPublicConfig();
        });
        field = publicConfig_;
      } else {
        auto* line = new QLineEdit;
        const int limit = orvaneSettingMaxLength(key);
        // A limit of 0 or less means that there is none. It can't be passed on: 0 would let
        // nothing in, and leaving the call out would keep QLineEdit's own default of 32767
        // characters.
        line->setMaxLength(limit > 0 ? limit : std::numeric_limits<int>::max());
        if (orvaneSettingMasked(key)) line->setEchoMode(QLineEdit::Password);
        lines_[key] = line;
        field = line;
      }
      field->setObjectName(QStringLiteral("settingField_") + key);
      // Input methods are asked not to complete or capitalise what is typed, and for masked keys
      // also not to keep it in their dictionaries.
      field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                 (orvaneSettingMasked(key) ? Qt::ImhSensitiveData : Qt::ImhNone));
      auto* shown = new FormField(label, field);
      // The note of what is stored stands close under its field.
      shown->setGapBelow(4);
      shown->helperLabel()->setObjectName(QStringLiteral("settingNote_") + key);
      fields_[key] = shown;
      layout->addWidget(shown);
      auto* clear = new CheckBox(QStringLiteral("Clear saved ") + label);
      clear->setObjectName(QStringLiteral("settingClear_") + key);
      // The key is captured by value, as it is a local of the loop while the box lives on with the
      // page.
      connect(clear, &CheckBox::toggled, this, [this, key](bool on) { setClear(key, on); });
      clears_[key] = clear;
      layout->addSpacing(2);
      layout->addWidget(clear, 0, Qt::AlignLeft);
      layout->addSpacing(12);
    }
  }

  errorLabel_ = makeLabel({}, {"error"});
  errorLabel_->setObjectName("settingsError");
  errorLabel_->setWordWrap(true);
  layout->addSpacing(8);
  layout->addWidget(errorLabel_);
  layout->addSpacing(12);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  save_ = makeButton("Save Orvane Settings", ButtonKind::filled);
  save_->setObjectName("saveSettingsButton");
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  actions->addWidget(save_);
  reload_ = makeButton("Reload", ButtonKind::outlined);
  reload_->setObjectName("reloadSettingsButton");
  connect(reload_, &QPushButton::clicked, this, [this] { load(); });
  actions->addWidget(reload_);
  actions->addStretch(1);
  layout->addLayout(actions);
  layout->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The task is returned, not dropped, so that the refresh area can wait for the load it started.
  outer->addWidget(new RefreshArea([this] { return load(); }, listScroll(column, "settingsList")));
  // These calls dereference the widgets and maps filled above, so they have to come after the
  // whole layout. A QCoro task starts at once, so load() also runs up to its first wait right
  // here.
  fitPublicConfig();
  render();
  load();
}

// A key without a field gives an empty string.
QString OrvaneSettings::entered(const QString& key) const {
  if (orvaneSettingMultiLine(key)) return publicConfig_->toPlainText();
  const auto it = lines_.find(key);
  return it == lines_.end() ? QString() : it->second->text();
}

void OrvaneSettings::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // "Reload" comes and goes with the mobile layout; the configuration field rewraps.
  render();
  fitPublicConfig();
}

// Removing first keeps a key in the list at most once, even if it is switched on twice in a row.
void OrvaneSettings::setClear(const QString& key, bool on) {
  toClear_.removeAll(key);
  if (on) toClear_.append(key);
}

// Loads may overlap, for example when the user refreshes during a reload, and the newest one wins.
// If load 2 is still waiting when load 3 starts, loads_ is 3; load 2 then finds its own number 2
// outdated and ends without touching configured_ or the message.
QCoro::Task<> OrvaneSettings::load() {
  QPointer<OrvaneSettings> self(this);
  const int mine = ++loads_;
  QString failure;
  try {
    std::optional<Json> answer = co_await api_.request(QString::fromLatin1(orvaneSettingsPath));
    // The QPointer has to be tested first: if the page is gone, loads_ is gone with it.
    if (!self || mine != loads_) co_return;
    if (!answer) throw ApiFormatError("The answer is empty");
    configured_ = orvaneConfiguredKeys(*answer);
  } catch (...) {
    if (!self || mine != loads_) co_return;
    // configured_ stays as it was, so after a failed reload the notes still show the last known
    // state.
    failure = QStringLiteral("Could not load Orvane Settings.");
  }
  // This is set after a failure too, or a failed first load would leave the form locked. It comes
  // before the message, so that a redraw caused by the message already sees the page as no longer
  // busy.
  loadedOnce_ = true;
  saving_->setMessage(failure);
}

QCoro::Task<> OrvaneSettings::save() {
  // busy() also covers the wait for the first load, so nothing is sent before that has ended.
  if (busy()) co_return;
  QPointer<OrvaneSettings> self(this);
  if (!saving_->begin()) co_return;
  std::map<QString, QString> values;
  for (const OrvaneSetting& setting : orvaneSettings()) {
    const QString key = QString::fromLatin1(setting.key);
    values[key] = entered(key);
  }
  // The payload, path and failure text are named locals, so they live in the coroutine's frame for
  // as long as the send is waiting.
  const Json payload = orvaneSettingsPayload(values, toClear_);
  const QString path = QString::fromLatin1(orvaneSettingsPath);
  const QString failure = QStringLiteral("Could not save Orvane Settings.");
  const bool saved = co_await saving_->send(api_, path, payload, failure, save_);
  if (!self || !saved) co_return;
  // Reached only after a successful save; when it fails, the entries and ticks stay for another
  // try.
  for (auto& [key, line] : lines_) line->clear();
  publicConfig_->clear();
  toClear_.clear();
  for (auto& [key, box] : clears_) {
    // Without the blocker, unticking would call setClear() for a list that is already empty.
    QSignalBlocker quiet(box);
    box->setChecked(false);
  }
  co_await load();
  if (!self) co_return;
  // Only now: a reload that came in meanwhile must not have freed the form during the save.
  saving_->finish();
  showTransientNotice(this, QStringLiteral("Orvane Settings saved"));
}

bool OrvaneSettings::busy() const { return saving_->busy() || !loadedOnce_; }

const QString& OrvaneSettings::errorText() const { return saving_->message(); }

void OrvaneSettings::render() {
  const bool isBusy = busy();
  for (const OrvaneSetting& setting : orvaneSettings()) {
    const QString key = QString::fromLatin1(setting.key);
    const bool stored = configured_.count(key) > 0;
    fields_[key]->setHelper(orvaneSettingNote(stored));
    CheckBox* box = clears_[key];
    box->setVisible(stored);
    box->setEnabled(!isBusy);
    {
      // The box follows toClear_ here, not the other way round; unblocked, a change would run back
      // through setClear() and edit the list in the middle of a redraw.
      QSignalBlocker quiet(box);
      box->setChecked(toClear_.contains(key));
    }
  }
  for (auto& [key, line] : lines_) line->setEnabled(!isBusy);
  publicConfig_->setEnabled(!isBusy);
  errorLabel_->setText(errorText());
  errorLabel_->setVisible(!errorText().isEmpty());
  save_->setEnabled(!isBusy);
  save_->setText(isBusy ? QStringLiteral("Please wait…") : QStringLiteral("Save Orvane Settings"));
  reload_->setVisible(!mobileLayout(this));
  reload_->setEnabled(!isBusy);
}

void OrvaneSettings::limitPublicConfig() {
  limitText(publicConfig_, orvaneSettingMaxLength(QStringLiteral("pushPublicConfig")));
}

void OrvaneSettings::fitPublicConfig() {
  // Four lines when empty, growing with the text up to eight, then scrolling; a little room under
  // the last line, or the editor offers to scroll by it.
  fitTextLines(publicConfig_, publicConfigMinLines, publicConfigMaxLines, 4);
}

}  // namespace orvane
