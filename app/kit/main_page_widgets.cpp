#include "main_page_widgets.h"

#include <QChildEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "main_accessibility.h"
#include "main_theme.h"
#include "main_widgets.h"

namespace orvane {

// Cuts the excess from just before the cursor, where typed or pasted text ends, so the text around
// it survives. With a limit of 10, 13 characters and the cursor at 8, characters 5 to 7 go.
void limitText(QPlainTextEdit* field, int limit) {
  const QString value = field->toPlainText();
  const int excess = static_cast<int>(value.size()) - limit;
  if (excess <= 0) return;
  QTextCursor cursor = field->textCursor();
  const int end = cursor.position();
  int start = std::max(0, end - excess);
  // A cut starting between the two halves of a surrogate pair would leave half a character behind,
  // so it takes the first half too.
  if (start > 0 && value.at(start).isLowSurrogate()) --start;
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  // Too little stood before the cursor: with 13 characters, a limit of 10 and the cursor at 2,
  // only 2 go and 11 remain. The rest is cut from the end.
  if (field->toPlainText().size() > limit) {
    cursor.setPosition(limit);
    // Here too a pair is dropped whole, which leaves the text one unit under the limit.
    if (field->toPlainText().at(limit).isLowSurrogate()) cursor.setPosition(limit - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  // textCursor() gave a copy; the field's own cursor moves only when it is set back.
  field->setTextCursor(cursor);
}

QToolButton* makeIconButton(IconName name, const QString& tooltip, bool filled, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon(name, filled ? ThemeColour::onBrand : ThemeColour::muted));
  button->setIconSize(QSize(22, 22));
  button->setToolTip(tooltip);
  // The button shows no text, so assistive tools get the tooltip as its name.
  button->setAccessibleName(tooltip);
  button->setCursor(Qt::PointingHandCursor);
  button->setProperty("iconButton", filled ? "filled" : "plain");
  button->setFixedSize(40, 40);
  return button;
}

QWidget* centredSpinner(const char* objectName, const QString& what) {
  auto* box = new QWidget;
  box->setObjectName(objectName);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 24, 0, 24);
  auto* spinner = new Spinner;
  spinner->setLoading(what);
  layout->addWidget(spinner, 0, Qt::AlignCenter);
  return box;
}

namespace {
// Asks for the width of its text on one line, and wraps when given less.
class SentenceLabel : public QLabel {
 public:
  explicit SentenceLabel(const QString& text) : QLabel(text) { alertWhenShown(this); }
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 2;
    return {width, heightForWidth(width)};
  }
};
}  // namespace

QWidget* errorRow(const QString& message, const char* labelName, const char* retryName, QObject* context,
                  std::function<void()> retry) {
  auto* row = new QWidget;
  auto* layout = new FlowLayout(8, 4, row);
  auto* label = new SentenceLabel(message);
  // The message is shown as it stands, even if it contains markup.
  label->setTextFormat(Qt::PlainText);
  label->setProperty("error", true);
  label->setObjectName(labelName);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* button = makeButton("Retry", ButtonKind::text);
  button->setObjectName(retryName);
  // The connection ends with context, so retry is not called for an owner that is gone.
  QObject::connect(button, &QPushButton::clicked, context, std::move(retry));
  layout->addWidget(button);
  return row;
}

QWidget* centredText(const QString& message, const char* name) {
  auto* label = makeLabel(message, {"muted"});
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

namespace {
// A list has a tab stop of its own only while nothing in it takes focus: the keyboard then needs
// the stop to scroll. Otherwise Tab walks the items and the area follows them, and a stop of its
// own would be a dead one.
class ListScroll : public QScrollArea {
 public:
  ListScroll() {
    // Focusable only to scroll: a screen reader still has to be told it is a list.
    setAccessibleRole(this, QAccessible::List);
    setAccessibleName(QStringLiteral("Scrollable list"));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // What the content holds changes with these; an item enabled or disabled (a form that was
    // busy) changes whether anything in it takes focus.
    const QEvent::Type type = event->type();
    // A widget added anywhere in the content is watched from then on, so the content is walked
    // whole only once: a list of thousands is looked over after every change.
    if (type == QEvent::ChildAdded && (watched == widget() || watched_.contains(watched))) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) watchAll(static_cast<QWidget*>(child));
    }
    if ((watched == widget() &&
         (type == QEvent::LayoutRequest || type == QEvent::ChildAdded || type == QEvent::ChildRemoved)) ||
        type == QEvent::EnabledChange)
      scheduleFollow();
    return QScrollArea::eventFilter(watched, event);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    // Settled before the list is seen, so the first Tab already meets the right policy.
    followContent();
    QScrollArea::showEvent(event);
  }

 private:
  // Many items change at once (a whole form enabled): one look afterwards is enough.
  void scheduleFollow() {
    if (followPending_) return;
    followPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          followPending_ = false;
          followContent();
        },
        Qt::QueuedConnection);
  }

  void watch(QWidget* w) {
    if (watched_.contains(w)) return;
    watched_.insert(w);
    w->installEventFilter(this);
    // A destroyed widget leaves the set at once, so followContent() never reads a dead pointer.
    connect(w, &QObject::destroyed, &watchGuard_, [this](QObject* gone) { watched_.remove(gone); });
  }
  void watchAll(QWidget* root) {
    watch(root);
    for (QWidget* w : root->findChildren<QWidget*>()) watch(w);
  }

  void followContent() {
    bool focusable = false;
    if (QWidget* content = widget()) {
      // The full walk is done once per content; later additions come in through eventFilter().
      if (walked_ != content) {
        walked_ = content;
        for (QWidget* w : content->findChildren<QWidget*>()) watch(w);
      }
      for (QObject* object : std::as_const(watched_)) {
        auto* w = static_cast<QWidget*>(object);
        // Widgets moved out of the content stay watched, so each is checked to be still inside.
        // isVisibleTo() asks whether it would show once the content does, which gives the right
        // answer even while the list is hidden.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && content->isAncestorOf(w) &&
            w->isVisibleTo(content)) {
          focusable = true;
          break;
        }
      }
    }
    setFocusPolicy(focusable ? Qt::NoFocus : Qt::StrongFocus);
    // The stop it held is a dead one now: the focus goes on to the first item.
    if (focusable && hasFocus()) focusNextChild();
  }

  bool followPending_ = false;
  // The content walked whole already.
  QPointer<QWidget> walked_;
  QSet<QObject*> watched_;
  // Goes before the set (and before the content is deleted): no widget reports to a set that is gone.
  QObject watchGuard_;
};
}  // namespace

QScrollArea* listScroll(QWidget* column, const char* name) {
  auto* scroll = new ListScroll;
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  column->setAutoFillBackground(false);
  scroll->setWidget(column);
  // followContent() walks only the descendants, so the column itself gets its filter here.
  column->installEventFilter(scroll);
  // Transparent through the application's style sheet: a sheet of its own would make every
  // widget of a long list match its rules too, and polish them all again when set.
  scroll->setProperty("listScroll", true);
  return scroll;
}

}  // namespace orvane
