/*
 * Decides how widgets read to assistive technology and sends the events it hears. The setters keep
 * role, busy state and value as dynamic properties on the widget, then call renewAccessible, which
 * swaps an interface Qt made earlier for one chosen by make(). Those interfaces look the
 * properties up at each query, so a later change needs no new interface. Events leave through
 * send(), which shows them to the observer before handing them to Qt. The factory is installed
 * once, and only when the application object exists.
 */
#include "main_accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVariantList>
#include <QWidget>
#include <typeinfo>
#include <utility>

#include "main_card_button.h"

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif

namespace orvane {
namespace {

// These property names link the setters to the interfaces. A property never set reads as an
// invalid QVariant, which tells it apart from one set to false or 0.
constexpr const char* roleKey = "orvaneAccessibleRole";
constexpr const char* busyKey = "orvaneAccessibleBusy";
constexpr const char* valueKey = "orvaneAccessibleValue";
constexpr const char* valueTextKey = "orvaneAccessibleValueText";
// The label text as last announced; sayChangedAlerts compares the current text with it.
constexpr const char* saidKey = "orvaneAccessibleSaid";

std::function<void(QAccessibleEvent*)>& observer() {
  static std::function<void(QAccessibleEvent*)> observer;
  return observer;
}

// The events are locals of the callers, so an observer may read one during the call but must not
// keep the pointer.
void send(QAccessibleEvent* event) {
  if (observer()) observer()(event);
  QAccessible::updateAccessibility(event);
}

// The value's text needs no check of its own, as setAccessibleValue sets it together with the
// value.
bool marked(const QWidget* widget) {
  return widget->property(roleKey).isValid() || widget->property(busyKey).isValid() ||
         widget->property(valueKey).isValid();
}

// AccessibleList is no QObject, so only dynamic_cast can get from the widget to it.
AccessibleList* listOf(QWidget* widget) { return widget ? dynamic_cast<AccessibleList*>(widget) : nullptr; }

// A widget with the role, busy state and value set on it; a label reads its text as its name.
class KitAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  KitAccessible(QWidget* widget, QAccessible::Role fallback) : QAccessibleWidget(widget, fallback) {}

  QAccessible::Role role() const override {
    const QVariant role = widget()->property(roleKey);
    return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessibleWidget::role();
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (widget()->property(busyKey).toBool()) state.busy = true;
    return state;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      // A text that was set wins even when it is empty, because an empty QString is still a valid
      // QVariant.
      const QVariant value = widget()->property(valueTextKey);
      if (value.isValid()) return value.toString();
    }
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty())
      if (const auto* label = qobject_cast<const QLabel*>(widget())) text = label->text();
    return text;
  }
  // The value interface is offered only once a value is set; otherwise every marked widget would
  // read as having one. The cast matters: the caller gets a void pointer, and this base lies at
  // another address than the object's first base.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && widget()->property(valueKey).isValid())
      return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QVariant currentValue() const override { return part(0); }
  // Values are read-only here: a change asked for by assistive technology is ignored.
  void setCurrentValue(const QVariant&) override {}
  QVariant minimumValue() const override { return part(1); }
  QVariant maximumValue() const override { return part(2); }
  QVariant minimumStepSize() const override { return 0.0; }

 private:
  // Index 0 is current, 1 minimum and 2 maximum, the order setAccessibleValue stores. After
  // setAccessibleValue with 3, 0 and 10, part(2) gives 10; with no value set the list is empty and
  // the result is invalid.
  QVariant part(int index) const {
    const QVariantList value = widget()->property(valueKey).toList();
    return index < value.size() ? value[index] : QVariant();
  }
};

// A card that acts as a button: pressed from assistive technology as by a click. One of a list
// is a list item, so its position in the list is read with it.
class CardAccessible : public KitAccessible {
 public:
  explicit CardAccessible(CardButton* card) : KitAccessible(card, QAccessible::Button) {}
  // Looked up each time: a card may be read before it is placed in its list, or made clickable.
  QAccessible::Role role() const override {
    if (listOf(card()->parentWidget())) return QAccessible::ListItem;
    return card()->clickable() ? QAccessible::Button : QAccessible::Grouping;
  }
  QStringList actionNames() const override {
    QStringList names = KitAccessible::actionNames();
    if (card()->clickable()) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& action) override {
    if (action == pressAction() && card()->clickable())
      emit card()->clicked();
    else
      KitAccessible::doAction(action);
  }

 private:
  CardButton* card() const { return static_cast<CardButton*>(widget()); }
};

// All of a lazily made list's items, those not made yet included: asking for one makes it.
class ListAccessible : public KitAccessible {
 public:
  // list_ is the widget itself seen through its second base, so it is not owned here and lives as
  // long as the widget.
  ListAccessible(QWidget* widget, AccessibleList* list) : KitAccessible(widget, QAccessible::List), list_(list) {}
  int childCount() const override { return list_->accessibleItemCount(); }
  QAccessibleInterface* child(int index) const override {
    QWidget* item = list_->accessibleItem(index);
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // The widget check is what makes the static_cast below valid, as an interface may stand for an
    // object that is no widget.
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    return list_->accessibleIndexOf(static_cast<const QWidget*>(child->object()));
  }

 private:
  AccessibleList* list_;
};

// Qt reads a drop-down on Linux by its value, so two drop-downs of a form sound alike; this one
// is named by its caption and reads its choice as its value.
class ChoiceAccessible : public QAccessibleWidget {
 public:
  explicit ChoiceAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.hasPopup = true;
    // Read from the popup's view at each query, so no state has to be kept in step with opening
    // and closing.
    state.expanded = box()->view() && box()->view()->isVisible();
    return state;
  }
  int childCount() const override { return box()->view() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == box()->view() ? 0 : -1;
  }
  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction())
      box()->showPopup();
    else
      QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

class AlertOnShow : public QObject {
 public:
  // Returns false so that the label still handles its own show event. A label shown without a text
  // is not announced.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* label = qobject_cast<QLabel*>(watched); label && !label->text().isEmpty()) announceAlert(label);
    return false;
  }
};

// The order of the tests matters. A card in a list must become a CardAccessible, which reports
// itself as a list item and can still be pressed; were the parent tested first, it would lose the
// press action. A role set on any other list item still wins, because ListItem is only the
// fallback there.
QAccessibleInterface* make(QWidget* widget) {
  // A widget being destroyed reads as a plain QWidget here; it is left to Qt, which makes none
  // for it, as an interface made now would outlive it in the cache.
  if (typeid(*widget) == typeid(QWidget)) return nullptr;
  if (AccessibleList* list = listOf(widget)) return new ListAccessible(widget, list);
  if (auto* card = qobject_cast<CardButton*>(widget)) return new CardAccessible(card);
  if (listOf(widget->parentWidget())) return new KitAccessible(widget, QAccessible::ListItem);
  if (auto* box = qobject_cast<QComboBox*>(widget)) return new ChoiceAccessible(box);
  // Client is the role of a widget that was given only a busy state or a value.
  if (marked(widget)) return new KitAccessible(widget, QAccessible::Client);
  return nullptr;
}

// Null means no interface of ours fits, and Qt goes on to its own factories.
QAccessibleInterface* factory(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  return make(static_cast<QWidget*>(object));
}

}  // namespace

void installAccessibility() {
  static bool installed = false;
  // Without the application object the flag stays false, so a later call can still install the
  // factory.
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  QAccessible::installFactory(factory);
}

void renewAccessible(QWidget* widget) {
  installAccessibility();
  QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
  // KitAccessible and its subclasses inherit the value interface, so this test finds the widgets
  // that already read through ours and leaves them alone.
  if (!cached || dynamic_cast<QAccessibleValueInterface*>(cached) || dynamic_cast<ChoiceAccessible*>(cached)) return;
  QAccessibleInterface* fresh = make(widget);
  if (!fresh) return;
  // The cache holds one interface per object, so the old one goes before the new one is
  // registered. Registering hands ownership of the new one to Qt; cached must not be used after
  // this.
  QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
  QAccessible::registerAccessibleInterface(fresh);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  // Stored before the renewal, because make() picks an interface for a plain widget only if
  // marked() finds a property.
  widget->setProperty(roleKey, static_cast<int>(role));
  renewAccessible(widget);
}

void setAccessibleBusy(QWidget* widget, bool busy) {
  const QVariant before = widget->property(busyKey);
  widget->setProperty(busyKey, busy);
  renewAccessible(widget);
  // The first call sends an event even for false, since nothing was set before. Calls with false,
  // true and true send two events: the third changes nothing.
  if (before.isValid() && before.toBool() == busy) return;
  QAccessible::State changed;
  // The event names the flag that changed, not its new value, so busy is true here also when the
  // load ends.
  changed.busy = true;
  QAccessibleStateChangeEvent event(widget, changed);
  send(&event);
}

void setAccessibleValue(QWidget* widget, double current, double minimum, double maximum, const QString& text) {
  widget->setProperty(valueKey, QVariantList{current, minimum, maximum});
  widget->setProperty(valueTextKey, text);
  renewAccessible(widget);
}

void announceAlert(QWidget* widget) {
  installAccessibility();
  // Noted before the event goes out, so that sayChangedAlerts does not say the same sentence
  // again.
  if (auto* label = qobject_cast<QLabel*>(widget)) label->setProperty(saidKey, label->text());
  QAccessibleEvent event(widget, QAccessible::Alert);
  send(&event);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  // From Qt 6.8 on the alert is also sent as an assertive announcement of the widget's name; for a
  // label without a name of its own, KitAccessible gives its text.
  if (const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget))
    announce(widget, iface->text(QAccessible::Name), true);
#endif
}

void alertWhenShown(QLabel* label) {
  setAccessibleRole(label, QAccessible::AlertMessage);
  static AlertOnShow* filter = new AlertOnShow;  // shared by every label; never destroyed
  // Calling this twice for a label does not announce it twice, as Qt keeps a given filter object
  // only once per watched object.
  label->installEventFilter(filter);
}

void setAccessibleEventObserver(std::function<void(QAccessibleEvent*)> watch) { observer() = std::move(watch); }

void sayChangedAlerts(QWidget* root) {
  if (!root) return;
  const QVariant alert = static_cast<int>(QAccessible::AlertMessage);
  for (QLabel* label : root->findChildren<QLabel*>()) {
    // Hidden labels are passed over; those set up by alertWhenShown are said by the filter once
    // they appear.
    if (label->property(roleKey) != alert || !label->isVisible() || label->text().isEmpty()) continue;
    if (label->property(saidKey).toString() != label->text()) announceAlert(label);
  }
}

void announce(QWidget* from, const QString& text, bool assertive) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  if (!from || text.isEmpty()) return;
  QAccessibleAnnouncementEvent event(from, text);
  event.setPoliteness(assertive ? QAccessible::AnnouncementPoliteness::Assertive
                                : QAccessible::AnnouncementPoliteness::Polite);
  send(&event);
#else
  Q_UNUSED(from);
  Q_UNUSED(text);
  Q_UNUSED(assertive);
#endif
}

}  // namespace orvane
