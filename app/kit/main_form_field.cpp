/*
 * Stacks a caption, a control and a foot that holds the message, the explanation and the count.
 * The setters store their text and leave it to renderFoot() to decide which lines show, so
 * visibility follows from one place. An edit of a watched control clears the message, which brings
 * the explanation back. fitTextLines stands apart and sets a text area's height from its line
 * count.
 */
#include "main_form_field.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "main_accessibility.h"
#include "main_widgets.h"

namespace orvane {

FormField::FormField(const QString& caption, QWidget* control, QWidget* parent) : QWidget(parent), control_(control) {
  renewAccessible(control_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  caption_ = makeLabel(caption, {"muted", "small"});
  caption_->setBuddy(control_);
  layout->addWidget(caption_);
  captionSpace_ = new QSpacerItem(0, captionGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout->addItem(captionSpace_);
  layout->addWidget(control_);
  // Placed here to be seen: a control made hidden until its field exists shows with it.
  control_->show();

  foot_ = new QWidget;
  footLayout_ = new QHBoxLayout(foot_);
  footLayout_->setContentsMargins(0, 6, 0, 0);
  footLayout_->setSpacing(0);
  auto* lines = new QVBoxLayout;
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  message_ = makeLabel({}, {"error", "small"});
  message_->setWordWrap(true);
  message_->hide();
  lines->addWidget(message_);
  helper_ = makeLabel({}, {"muted", "small"});
  helper_->setWordWrap(true);
  helper_->hide();
  lines->addWidget(helper_);
  footLayout_->addLayout(lines, 1);
  layout->addWidget(foot_);
  // Run again for what the label alone does not settle: its visibility, the gap under it and the
  // control's accessible name.
  setCaption(caption);

  // Costs little on each keystroke: with no message standing, setMessage() returns at once.
  const auto clear = [this] { clearMessage(); };
  if (auto* edit = qobject_cast<QLineEdit*>(control_))
    connect(edit, &QLineEdit::textChanged, this, clear);
  else if (auto* area = qobject_cast<QPlainTextEdit*>(control_))
    connect(area, &QPlainTextEdit::textChanged, this, clear);
  else if (auto* choice = qobject_cast<QComboBox*>(control_))
    connect(choice, &QComboBox::currentIndexChanged, this, clear);
  else if (auto* button = qobject_cast<QAbstractButton*>(control_))
    connect(button, &QAbstractButton::toggled, this, clear);
  renderFoot();
}

void FormField::setCaption(const QString& caption) {
  caption_->setText(caption);
  caption_->setVisible(!caption.isEmpty());
  // The spacer does not hide with the label, so it is shrunk to nothing; the layout must be
  // invalidated for the new size to count.
  captionSpace_->changeSize(0, caption.isEmpty() ? 0 : captionGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
  layout()->invalidate();
  // An empty caption leaves the accessible name the control already has.
  if (!caption.isEmpty()) control_->setAccessibleName(caption);
}

void FormField::setHelper(const QString& helper) {
  helper_->setText(helper);
  renderFoot();
}

void FormField::setMessage(const QString& message) {
  if (message == messageText_) return;
  // Saved only when going from no message to one. If a second message replaces the first, saving
  // again would keep the first error as the control's own description.
  if (messageText_.isEmpty()) controlDescription_ = control_->accessibleDescription();
  messageText_ = message;
  message_->setText(message);
  control_->setAccessibleDescription(message.isEmpty() ? controlDescription_ : message);
  renderFoot();
  // Comes last, when the message line already has its new text and visibility.
  sayChangedAlerts(foot_);
}

void FormField::showCount(QLineEdit* edit, int limit) {
  if (!count_) {
    count_ = makeLabel({}, {"muted", "small"});
    footLayout_->addWidget(count_, 0, Qt::AlignRight | Qt::AlignTop);
  }
  const auto count = [this, limit](const QString& text) {
    // Gives "12/80" for twelve characters. size() counts UTF-16 units, so an emoji counts as two
    // or more. The limit is only displayed here, not enforced.
    count_->setText(QStringLiteral("%1/%2").arg(text.size()).arg(limit));
  };
  connect(edit, &QLineEdit::textChanged, count_, count);
  // textChanged reports only later edits, so the text already there is counted by hand.
  count(edit->text());
  renderFoot();
}

// This is the foot's top margin, so it takes room only while the foot is shown.
void FormField::setGapBelow(int pixels) { footLayout_->setContentsMargins(0, pixels, 0, 0); }

// Asks isHidden() rather than isVisible(), which is false for all children until the window is
// shown; a field prepared before that would lose its foot.
void FormField::renderFoot() {
  message_->setVisible(!messageText_.isEmpty());
  // The message takes the explanation's place while it stands.
  helper_->setVisible(messageText_.isEmpty() && !helper_->text().isEmpty());
  // Without a line under the control there is no gap under it either.
  foot_->setVisible(!message_->isHidden() || !helper_->isHidden() || count_);
  // Layouts keep the heights they measured: those around the field measure again at once, so a
  // dialog fitted right after sees the field's new height.
  foot_->updateGeometry();
  updateGeometry();
}

// Wrapped lines count one by one, and a paragraph not yet laid out counts as one line. With a
// maximum of 8, a text of 12 lines at a spacing of 18, a margin of 8, a chrome of 2 and no slack
// gives 8 * 18 + 8 + 2 = 154.
void fitTextLines(QPlainTextEdit* field, int minLines, int maxLines, int slack) {
  int lines = 0;
  for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
  // minLines must not exceed maxLines, as std::clamp requires.
  lines = std::clamp(lines, minLines, maxLines);
  // What the field needs around its viewport, such as its frame, taken from the current sizes and
  // counted as at least 2 px below.
  const int chrome = field->height() - field->viewport()->height();
  // The document's margin lies both above and below the text, so it counts twice.
  const int margin = static_cast<int>(field->document()->documentMargin() * 2);
  field->setFixedHeight(lines * field->fontMetrics().lineSpacing() + margin + std::max(chrome, 2) + slack);
}

}  // namespace orvane
