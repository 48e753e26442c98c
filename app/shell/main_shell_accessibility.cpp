/*
 * Keeps hidden input from being read out and drives the shell's alert lines. One application-wide
 * handler receives the accessibility events, replaces the text events of a line edit that hides
 * its input with masked copies, and hands the rest on as they came.
 */
#include "main_shell_accessibility.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

#include "main_accessibility.h"

namespace orvane {
namespace {

// A null object or one that is no line edit gives false; password and no-echo modes both count as
// hiding.
bool hidesItsText(QObject* object) {
  auto* edit = qobject_cast<QLineEdit*>(object);
  return edit && edit->echoMode() != QLineEdit::Normal;
}

// The length stays, so the event's positions still fit: "abc" becomes three bullets.
QString masked(const QString& text) { return QString(text.size(), QChar(0x2022)); }

void maskHiddenText(QAccessibleEvent* event);

void passOn(QAccessibleEvent* event) {
  // While a handler is installed the events go to it alone; without one they take the toolkit's
  // own way to the platform's bridge.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  // Without this, the next event would go out unmasked.
  QAccessible::installUpdateHandler(maskHiddenText);
}

void maskHiddenText(QAccessibleEvent* event) {
  QObject* object = event->object();
  if (hidesItsText(object)) {
    switch (event->type()) {
      case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent safe(object, e->changePosition(), masked(e->textInserted()));
        passOn(&safe);
        return;
      }
      case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent safe(object, e->changePosition(), masked(e->textRemoved()));
        passOn(&safe);
        return;
      }
      case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent safe(object, e->changePosition(), masked(e->textRemoved()),
                                        masked(e->textInserted()));
        passOn(&safe);
        return;
      }
      default:
        break;
    }
  }
  passOn(event);
}

}  // namespace

void maskHiddenTextEvents() { QAccessible::installUpdateHandler(maskHiddenText); }

void showAlert(QLabel* label, const QString& text) {
  // Judged before setText, which would make the texts equal. Repeating a visible sentence is
  // silent; after an empty text has hidden the label, the same sentence counts as new.
  const bool fresh = !text.isEmpty() && (text != label->text() || label->isHidden());
  label->setText(text);
  label->setVisible(!text.isEmpty());
  if (fresh) announceAlert(label);
}

}  // namespace orvane
