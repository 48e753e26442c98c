#include "main_keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "main_card_button.h"
#include "main_lazy_column.h"

namespace orvane {
namespace {

bool isCard(const QWidget* w) { return w->property("card").toBool(); }

// The card that holds w (w itself included), within the list's content.
QWidget* cardOf(QWidget* w, const QWidget* content) {
  for (; w && w != content; w = w->parentWidget())
    if (isCard(w)) return w;
  return nullptr;
}

bool takesFocus(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible(); }

// The list the widget is in: the nearest scroll area around it, when that is a plain one (a list
// that answers its own arrow keys, like the inbox's, is a scroll area of another kind).
QScrollArea* listOf(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return qobject_cast<QScrollArea*>(area);
  return nullptr;
}

struct Stop {
  QWidget* card;
  QWidget* first;  // the card's first control that takes the focus
};

// The cards of the list that hold something to focus, in reading order: top to bottom, and left to
// right in a row. Where they stand decides, not when they were made.
std::vector<Stop> cardsOf(QScrollArea* list) {
  std::vector<Stop> cards;
  QSet<const QWidget*> known;
  QWidget* content = list->widget();
  for (QWidget* w = content->nextInFocusChain(); w && w != content; w = w->nextInFocusChain()) {
    if (!content->isAncestorOf(w) || !takesFocus(w) || listOf(w) != list) continue;
    QWidget* card = cardOf(w, content);
    if (!card || known.contains(card)) continue;
    known.insert(card);
    cards.push_back({card, w});
  }
  std::stable_sort(cards.begin(), cards.end(), [content](const Stop& a, const Stop& b) {
    const QPoint at = a.card->mapTo(content, QPoint(0, 0));
    const QPoint bt = b.card->mapTo(content, QPoint(0, 0));
    return at.y() != bt.y() ? at.y() < bt.y() : at.x() < bt.x();
  });
  return cards;
}

int indexOf(const std::vector<Stop>& cards, const QWidget* card) {
  for (std::size_t i = 0; i < cards.size(); ++i)
    if (cards[i].card == card) return static_cast<int>(i);
  return -1;
}

bool movesBetweenCards(QWidget* focused, int key) {
  // Radio buttons keep the arrows that choose among them.
  if (!focused || qobject_cast<QRadioButton*>(focused) ||
      !(qobject_cast<QAbstractButton*>(focused) || qobject_cast<CardButton*>(focused) || isCard(focused)))
    return false;
  QScrollArea* list = listOf(focused);
  if (!list || !list->widget()) return false;
  QWidget* card = cardOf(focused, list->widget());
  if (!card) return false;
  std::vector<Stop> cards = cardsOf(list);
  int at = indexOf(cards, card);
  if (at < 0) return false;
  // The keyboard goes on past the cards a lazy column has made so far.
  bool made = false;
  auto* column = dynamic_cast<LazyColumn*>(card->parentWidget());
  if (column && column->made() < column->count() &&
      (key == Qt::Key_End || (key == Qt::Key_Down && at == static_cast<int>(cards.size()) - 1))) {
    column->makeUpTo(key == Qt::Key_End ? column->count() : column->made() + 1);
    // Their places, before the order is read from them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    cards = cardsOf(list);
    at = indexOf(cards, card);
    made = true;
  }
  const int last = static_cast<int>(cards.size()) - 1;
  const int to = key == Qt::Key_Home ? 0 : key == Qt::Key_End ? last : key == Qt::Key_Up ? at - 1 : at + 1;
  // At either end the focus stays, rather than leaving the list for what happens to follow it.
  if (to < 0 || to > last) return true;
  const Stop& target = cards[static_cast<std::size_t>(to)];
  if (to != at) target.first->setFocus(to < at ? Qt::BacktabFocusReason : Qt::TabFocusReason);
  list->ensureWidgetVisible(target.card, 0, 16);
  // A card made just now has its place once its column has been laid out again.
  if (made)
    QTimer::singleShot(0, list, [list, card = QPointer<QWidget>(target.card)] {
      if (card) list->ensureWidgetVisible(card, 0, 16);
    });
  return true;
}

// The press of one of keys, with no modifier but the keypad's; none for anything else.
const QKeyEvent* plainPress(QEvent* event, std::initializer_list<int> keys) {
  if (event->type() != QEvent::KeyPress) return nullptr;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (std::find(keys.begin(), keys.end(), key->key()) == keys.end()) return nullptr;
  if (key->modifiers() & ~Qt::KeypadModifier) return nullptr;
  return key;
}

class CardKeys : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QKeyEvent* key = plainPress(event, {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End});
    if (!key) return false;
    const int code = key->key();
    auto* widget = qobject_cast<QWidget*>(watched);
    // Once, at the widget the key is for: a key handed on to a parent is not moved again.
    if (!widget || !widget->hasFocus()) return false;
    return movesBetweenCards(widget, code);
  }
};

class EnterPressesButtons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QKeyEvent* key = plainPress(event, {Qt::Key_Return, Qt::Key_Enter});
    if (!key) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->hasFocus() || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
      return false;
    // A dialog that answers its own keys exempts its buttons.
    if (button->property(enterGoesToDefault).toBool()) return false;
    // A held key presses once.
    if (key->isAutoRepeat() || !button->isEnabled()) return true;
    auto* tool = qobject_cast<QToolButton*>(button);
    if (tool && tool->menu() && tool->popupMode() != QToolButton::DelayedPopup)
      tool->showMenu();
    else
      button->click();
    return true;
  }
};
}  // namespace

void installKeyRules() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  qApp->installEventFilter(new EnterPressesButtons(qApp));
  qApp->installEventFilter(new CardKeys(qApp));
}

}  // namespace orvane
