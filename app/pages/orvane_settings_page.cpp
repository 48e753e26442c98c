/*
 * Builds a form from the table of settings and exchanges it with the server. load() fetches which
 * keys are stored into configured_; save() gathers the typed text and the ticked keys in toClear_,
 * sends them as one payload and then loads again. State goes into members first, and render()
 * brings notes, boxes and buttons in line with it. saving_ and loadedOnce_ together decide whether
 * the form can be used, and loads_ settles which of several overlapping loads counts.
 */
#include "orvane_settings_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "main_notice.h"
#include "main_page_widgets.h"
#include "main_theme.h"
#include "main_widgets.h"
#include "orvane_settings_records.h"
#include "refresh_area.h"

namespace orvane {
namespace {

// A check box painted from the theme in use (so it follows a change of theme), with its ring
// around box and label when it has the focus; a press anywhere on it toggles.
class ThemedCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  // Matches the places used in paintEvent(): the box ends at x 28 and the text starts at 38. A
  // label 100 pixels wide asks for 148 and gets a text area of 148 - 42 = 106, so it is not cut.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 48, 36}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The default area follows the style's own layout of indicator and label, which is not what is
  // painted here.
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = activeTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
      p.setPen(QPen(theme.brand, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF box(10, (height() - 18) / 2.0, 18, 18);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.brand);
      p.drawRoundedRect(box, 3, 3);
      QPainterPath tick;
      tick.moveTo(box.left() + 4, box.center().y());
      tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
      tick.lineTo(box.right() - 3.5, box.top() + 5);
      p.setPen(QPen(theme.onBrand, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else {
      p.setPen(QPen(theme.muted, 2));
      p.setBrush(Qt::NoBrush);
      // Drawn 1 smaller on each side, so the 2 wide outline ends where the filled box of the
      // ticked state does.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    p.setPen(theme.onSurface);
    p.setFont(font());
    p.drawText(QRectF(box.right() + 10, 0, width() - box.right() - 14, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
  }
};

constexpr int publicConfigMinLines = 4;
constexpr int publicConfigMaxLines = 8;

}  // namespace

// Notes, clear boxes and single-line fields are filed by key, which is how render() and save()
// find them. The load comes last because it ends in render(), which touches all these widgets.
OrvaneSettings::OrvaneSettings(Api& api, QWidget* parent) : QWidget(parent), api_(api) {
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
      auto* caption = makeLabel(label, {"muted", "small"});
      layout->addWidget(caption);
      layout->addSpacing(6);
      QWidget* field = nullptr;
      if (orvaneSettingMultiLine(key)) {
        // There is one member for the multi-line field, and entered() returns its text for any
        // multi-line key, so the table can hold only one such setting.
        publicConfig_ = new QPlainTextEdit;
        publicConfig_->setTabChangesFocus(true);
        publicConfig_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // The limit goes first, so the height is worked out from the text that it leaves.
        connect(publicConfig_, &QPlainTextEdit::textChanged, this, [this] {
          limitPublicConfig();
          fitPublicConfig();
        });
        field = publicConfig_;
      } else {
        auto* line = new QLineEdit;
        const int limit = orvaneSettingMaxLength(key);
        // QLineEdit stops at 32767 characters by default; a setting without a limit of its own
        // lifts that, so a long pasted value is not cut silently.
        line->setMaxLength(limit > 0 ? limit : std::numeric_limits<int>::max());
        if (orvaneSettingMasked(key)) line->setEchoMode(QLineEdit::Password);
        lines_[key] = line;
        field = line;
      }
      field->setObjectName(QStringLiteral("settingField_") + key);
      field->setAccessibleName(label);
      field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                 (orvaneSettingMasked(key) ? Qt::ImhSensitiveData : Qt::ImhNone));
      caption->setBuddy(field);
      layout->addWidget(field);
      layout->addSpacing(4);
      auto* note = makeLabel({}, {"muted", "small"});
      note->setObjectName(QStringLiteral("settingNote_") + key);
      notes_[key] = note;
      layout->addWidget(note);
      auto* clear = new ThemedCheckBox(QStringLiteral("Clear saved ") + label);
      clear->setObjectName(QStringLiteral("settingClear_") + key);
      connect(clear, &QCheckBox::toggled, this, [this, key](bool on) { setClear(key, on); });
      clears_[key] = clear;
      layout->addSpacing(2);
      // Aligned left, the box keeps its own width. Stretched over the row, it would also toggle on
      // a press far right of its label, since hitButton() takes the whole rectangle.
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
  outer->addWidget(new RefreshArea([this] { return load(); }, listScroll(column, "settingsList")));
  fitPublicConfig();
  render();
  load();
}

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

// Removing first keeps a key at most once in the list, however often it is set.
void OrvaneSettings::setClear(const QString& key, bool on) {
  toClear_.removeAll(key);
  if (on) toClear_.append(key);
}

// Each call takes the next number and goes on only while it is the latest. If load 1 is still
// waiting when load 2 starts, loads_ is 2 and the answer or failure of load 1 is dropped, so an
// older answer cannot replace a newer one. A failed load keeps the last known configured_ and
// still sets loadedOnce_, which leaves the form usable with an error shown.
QCoro::Task<> OrvaneSettings::load() {
  QPointer<OrvaneSettings> self(this);
  const int mine = ++loads_;
  try {
    std::optional<Json> answer = co_await api_.request(QString::fromLatin1(orvaneSettingsPath));
    if (!self || mine != loads_) co_return;
    // Goes to the catch below, so an empty answer counts as a failed load and does not pass for a
    // server without stored keys.
    if (!answer) throw ApiFormatError("The answer is empty");
    configured_ = orvaneConfiguredKeys(*answer);
    error_.clear();
  } catch (...) {
    if (!self || mine != loads_) co_return;
    error_ = QStringLiteral("Could not load Orvane Settings.");
  }
  loadedOnce_ = true;
  render();
}

// Keeps saving_ set from the start to the end of the reload. On failure the typed text and the
// ticks stay for another try; on success both are emptied, or the same values would go out again
// with the next save.
QCoro::Task<> OrvaneSettings::save() {
  if (busy()) co_return;
  QPointer<OrvaneSettings> self(this);
  saving_ = true;
  error_.clear();
  render();
  std::map<QString, QString> values;
  for (const OrvaneSetting& setting : orvaneSettings()) {
    const QString key = QString::fromLatin1(setting.key);
    values[key] = entered(key);
  }
  const Json payload = orvaneSettingsPayload(values, toClear_);
  bool sent = true;
  try {
    co_await api_.request(QString::fromLatin1(orvaneSettingsPath), payload);
  } catch (...) {
    sent = false;
  }
  if (!self) co_return;
  if (!sent) {
    saving_ = false;
    error_ = QStringLiteral("Could not save Orvane Settings.");
    render();
    // Disabling the button took its focus away; it can only come back after render() has enabled
    // the button again.
    save_->setFocus();
    co_return;
  }
  for (auto& [key, line] : lines_) line->clear();
  publicConfig_->clear();
  toClear_.clear();
  for (auto& [key, box] : clears_) {
    QSignalBlocker quiet(box);
    box->setChecked(false);
  }
  // If this load fails, its error stays on the page and the notice below still appears, as the
  // save itself went through.
  co_await load();
  if (!self) co_return;
  // Only now: a reload that came in meanwhile must not have freed the form during the save.
  saving_ = false;
  render();
  showTransientNotice(this, QStringLiteral("Orvane Settings saved"));
}

// Writes the present state into the widgets, so it can be repeated at any time once the
// constructor has made them. Each key of orvaneSettings() must have come up in a group there: for
// a missing one operator[] would insert a null pointer.
void OrvaneSettings::render() {
  const bool isBusy = busy();
  for (const OrvaneSetting& setting : orvaneSettings()) {
    const QString key = QString::fromLatin1(setting.key);
    const bool stored = configured_.count(key) > 0;
    notes_[key]->setText(orvaneSettingNote(stored));
    QCheckBox* box = clears_[key];
    box->setVisible(stored);
    box->setEnabled(!isBusy);
    {
      // The box follows toClear_ here, not the other way round; a toggled signal would change the
      // list it is being set from.
      QSignalBlocker quiet(box);
      box->setChecked(toClear_.contains(key));
    }
  }
  for (auto& [key, line] : lines_) line->setEnabled(!isBusy);
  publicConfig_->setEnabled(!isBusy);
  errorLabel_->setText(error_);
  errorLabel_->setVisible(!error_.isEmpty());
  save_->setEnabled(!isBusy);
  save_->setText(isBusy ? QStringLiteral("Please wait…") : QStringLiteral("Save Orvane Settings"));
  reload_->setVisible(!mobileLayout(this));
  reload_->setEnabled(!isBusy);
}

void OrvaneSettings::limitPublicConfig() {
  limitText(publicConfig_, orvaneSettingMaxLength(QStringLiteral("pushPublicConfig")));
}

void OrvaneSettings::fitPublicConfig() {
  // Four lines when empty, growing with the text up to eight, then scrolling.
  int lines = 0;
  // Counts lines as wrapped, not paragraphs: three paragraphs wrapped into 1, 4 and 1 lines make
  // 6. A block that is not laid out yet has no lines and counts as one.
  for (QTextBlock block = publicConfig_->document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
  lines = std::clamp(lines, publicConfigMinLines, publicConfigMaxLines);
  const int chrome = publicConfig_->height() - publicConfig_->viewport()->height();
  const int margin = static_cast<int>(publicConfig_->document()->documentMargin() * 2);
  // A little room under the last line, or the editor offers to scroll by it.
  const int slack = 4;
  // With 6 lines of 16 pixels, a margin of 8 and chrome of 2 this gives 96 + 8 + 2 + 4 = 110.
  publicConfig_->setFixedHeight(lines * publicConfig_->fontMetrics().lineSpacing() + margin + std::max(chrome, 2) +
                                slack);
}

}  // namespace orvane
