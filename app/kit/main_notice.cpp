#include "main_notice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "main_accessibility.h"
#include "main_theme.h"

namespace orvane {
namespace {
// The window a notice belongs to: a dialog's is the main window under it.
QWidget* mainWindowOf(QWidget* widget) {
  QWidget* window = widget->window();
  while (window->parentWidget()) window = window->parentWidget()->window();
  return window;
}

class NoticeOverlay : public QLabel {
  Q_OBJECT

 public:
  explicit NoticeOverlay(QWidget* window) : QLabel(window) {
    setObjectName("transientNotice");
    // Read as a notice, and said as it appears: it goes by itself before the focus could reach it.
    setAccessibleRole(this, QAccessible::Notification);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
  }

  void show(const QString& text, std::chrono::milliseconds duration) {
    const Theme& theme = activeTheme();
    // The inverse of the surface, as a notice stands apart from the page under it.
    setStyleSheet(QStringLiteral("QLabel#transientNotice { background: %1; color: %2; border-radius: 8px; "
                                 "padding: 12px 16px; font-size: 14px; }")
                      .arg(theme.onSurface.name(), theme.surface.name()));
    setText(text);
    // Polished now, so the first notice is measured with its padding and font, not before them.
    ensurePolished();
    place();
    QLabel::show();
    raise();
    announce(this, text);
    timer_.start(duration);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QLabel::eventFilter(watched, event);
  }

 private:
  // At the bottom of the window, clear of a dialog open over it: below the dialog where the
  // window has room for it, else above; the notice never lies hidden under the dialog's buttons.
  void place() {
    const QWidget* window = parentWidget();
    const int width = std::min(560, window->width() - 32);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    QRect at((window->width() - width) / 2, window->height() - height - 24, width, height);
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!qobject_cast<QDialog*>(top) || !top->isVisible() || mainWindowOf(top) != window) continue;
      const QRect dialog(window->mapFromGlobal(top->frameGeometry().topLeft()), top->frameGeometry().size());
      if (!dialog.intersects(at)) continue;
      if (window->height() - dialog.bottom() - 1 >= height + 16)
        at.moveTop(dialog.bottom() + 1 + (window->height() - dialog.bottom() - 1 - height) / 2);
      else if (dialog.top() >= height + 16)
        at.moveTop((dialog.top() - height) / 2);
    }
    // Nor over a button of the window itself (a page's "Close" at the bottom of a narrow window):
    // it rises just above the buttons it would cover, as long as the window has room.
    for (bool moved = true; moved;) {
      moved = false;
      for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->window() != window) continue;
        // Only what shows of it: a button scrolled out of its area is covered by nothing.
        const QRect rect = button->visibleRegion().boundingRect().translated(button->mapTo(window, QPoint()));
        if (!rect.intersects(at) || rect.top() - 8 - height < 0) continue;
        at.moveBottom(rect.top() - 9);
        moved = true;
      }
    }
    setGeometry(at);
  }

  QTimer timer_;
};
}  // namespace

void showTransientNotice(QWidget* from, const QString& text, std::chrono::milliseconds duration) {
  if (!from) return;
  QWidget* window = mainWindowOf(from);
  auto* overlay = window->findChild<NoticeOverlay*>("transientNotice", Qt::FindDirectChildrenOnly);
  if (!overlay) overlay = new NoticeOverlay(window);
  overlay->show(text, duration);
}

}  // namespace orvane

#include "main_notice.moc"
