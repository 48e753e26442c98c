#pragma once
// What assistive technology reads beyond a widget's name and description: roles Qt cannot tell
// from the class (a painted bar, a logo, a busy indicator), values, lists whose items are made
// as they come into view, and the sentences said without the focus moving (errors, notices,
// the end of a load).
#include <QAccessible>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace orvane {

// A container whose items are made lazily. It reads as a list of all its items; an item asked
// for is made then. Its items are direct children of the container.
class AccessibleList {
 public:
  virtual int accessibleItemCount() const = 0;
  // The item at index, made now if it was not yet; null outside the list.
  virtual QWidget* accessibleItem(int index) = 0;
  // -1 for a widget that is not one of the made items.
  virtual int accessibleIndexOf(const QWidget* item) const = 0;

 protected:
  ~AccessibleList() = default;
};

// Installs the application's interfaces; each helper below does it too. Needs the application
// object, as the widgets' own interfaces are installed with it and are consulted after ours.
void installAccessibility();

// Makes widget read through the application's interface where one fits it (a list, a card, a
// drop-down, a widget given a role below), also when Qt made its own already: with assistive
// technology on, a widget is read as soon as its base class sends its first event.
void renewAccessible(QWidget* widget);

void setAccessibleRole(QWidget* widget, QAccessible::Role role);
// The busy state (a load in progress); a change is told to assistive technology.
void setAccessibleBusy(QWidget* widget, bool busy);
// A value between minimum and maximum (a progress bar's), with the text read for it.
void setAccessibleValue(QWidget* widget, double current, double minimum, double maximum, const QString& text);

// An error shown in widget (an alert message): said at once, whatever has the focus.
void announceAlert(QWidget* widget);
// Makes label an alert message, said each time it is shown with a text: a form's error line is
// hidden while a save runs and shown again with the sentence of its failure.
void alertWhenShown(QLabel* label);
// Says the alert messages shown in root whose text changed since they were last said: a line that
// stays on screen while its sentence changes (a second check that fails otherwise).
void sayChangedAlerts(QWidget* root);
// A sentence said without moving the focus: politely, or at once when assertive. Only where the
// installed Qt can send announcements; elsewhere the role and state of what is shown tell it.
void announce(QWidget* from, const QString& text, bool assertive = false);

// Sees every event the helpers above send. Qt drops events while no assistive technology
// listens, so this is how tests see them; null stops it.
void setAccessibleEventObserver(std::function<void(QAccessibleEvent*)> observer);

}  // namespace orvane
