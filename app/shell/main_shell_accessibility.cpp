#include "main_shell_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>

namespace orvane {
namespace {

constexpr char roleProperty[] = "orvaneShellRole";

class RoleInterface : public QAccessibleWidget {
 public:
  RoleInterface(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
  QString text(QAccessible::Text t) const override {
    QString own = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && own.isEmpty())
      if (auto* label = qobject_cast<QLabel*>(widget())) return label->text();
    return own;
  }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant role = widget->property(roleProperty);
  // Asked once for each class of the widget from its own down to QObject; the first answer counts.
  if (!role.isValid()) return nullptr;
  return new RoleInterface(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void setRole(QWidget* widget, QAccessible::Role role) {
  static const bool installed = (QAccessible::installFactory(roleFactory), true);
  (void)installed;
  widget->setProperty(roleProperty, static_cast<int>(role));
}

bool hidesItsText(QObject* object) {
  auto* edit = qobject_cast<QLineEdit*>(object);
  return edit && edit->echoMode() != QLineEdit::Normal;
}

QString masked(const QString& text) { return QString(text.size(), QChar(0x2022)); }

void maskHiddenText(QAccessibleEvent* event);

void passOn(QAccessibleEvent* event) {
  // While a handler is installed the events go to it alone; without one they take the toolkit's
  // own way to the platform's bridge.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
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

void readAsAlert(QLabel* label) { setRole(label, QAccessible::AlertMessage); }

void readAsGraphic(QWidget* widget) { setRole(widget, QAccessible::Graphic); }

void sayAlert(QLabel* label) {
  // The line has come to show as an alert, which the desktop's bridge passes on; the event is
  // for the bridges that read it (Windows), the announcement for those that have one.
  QAccessibleEvent alert(label, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QAccessibleAnnouncementEvent announcement(label, label->text());
  announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Assertive);
  QAccessible::updateAccessibility(&announcement);
#endif
}

void showAlert(QLabel* label, const QString& text) {
  const bool fresh = !text.isEmpty() && (text != label->text() || label->isHidden());
  label->setText(text);
  label->setVisible(!text.isEmpty());
  if (fresh) sayAlert(label);
}

}  // namespace orvane
