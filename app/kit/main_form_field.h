#pragma once
// One field of a form: its caption above the control, under it the message of the last check (or,
// while there is none, a line of explanation) and, for a line with a limit, its count.
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpacerItem;

namespace orvane {

// The message of a check stands until the control is edited: checked again only on the next
// submit, a message about the old value would mislead. Line edits, text areas, drop-downs and
// buttons (check boxes) are watched on their own; for any other control (a row of widgets, as the
// logo picker's) the form calls clearMessage() when the value changes.
class FormField : public QWidget {
  Q_OBJECT
 public:
  // An empty caption shows none. The control is placed in the field and shown with it; it takes
  // the caption as its accessible name.
  FormField(const QString& caption, QWidget* control, QWidget* parent = nullptr);

  QWidget* control() const { return control_; }
  QLabel* captionLabel() const { return caption_; }
  QLabel* messageLabel() const { return message_; }
  QLabel* helperLabel() const { return helper_; }
  // Null until showCount().
  QLabel* countLabel() const { return count_; }

  void setCaption(const QString& caption);
  // The line of explanation, shown while no message stands.
  void setHelper(const QString& helper);
  // While a message stands it is also the control's accessible description, so the field reads
  // its error when it gets the focus; the message line itself is said as it appears.
  void setMessage(const QString& message);
  void clearMessage() { setMessage({}); }
  const QString& message() const { return messageText_; }
  // "n/limit" at the end of the line under a line edit, following its text.
  void showCount(QLineEdit* edit, int limit);
  // The space between the control and the lines under it; 6 unless set.
  void setGapBelow(int pixels);

  static constexpr int captionGap = 6;

 private:
  void renderFoot();

  QWidget* control_;
  QLabel* caption_ = nullptr;
  QSpacerItem* captionSpace_ = nullptr;
  QWidget* foot_ = nullptr;
  QHBoxLayout* footLayout_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* helper_ = nullptr;
  QLabel* count_ = nullptr;
  QString messageText_;
  // The control's own description, given back when the message goes.
  QString controlDescription_;
};

// Keeps a text area between minLines and maxLines tall as its text grows, then it scrolls; slack
// is room under the last line. Call it on every change of the text and of the width.
void fitTextLines(QPlainTextEdit* field, int minLines, int maxLines, int slack = 0);

}  // namespace orvane
