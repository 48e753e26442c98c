#include "main_keys.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace orvane {
namespace {
class EnterPressesButtons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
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
}

}  // namespace orvane
