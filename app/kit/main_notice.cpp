#include "main_notice.h"

#include <QEvent>
#include <QLabel>
#include <QTimer>

#include "main_theme.h"

namespace orvane {
namespace {
class NoticeOverlay : public QLabel {
  Q_OBJECT

 public:
  explicit NoticeOverlay(QWidget* window) : QLabel(window) {
    setObjectName("transientNotice");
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
    timer_.start(duration);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QLabel::eventFilter(watched, event);
  }

 private:
  void place() {
    const QWidget* window = parentWidget();
    const int width = std::min(560, window->width() - 32);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - 24, width, height);
  }

  QTimer timer_;
};
}  // namespace

void showTransientNotice(QWidget* from, const QString& text, std::chrono::milliseconds duration) {
  if (!from) return;
  QWidget* window = from->window();
  auto* overlay = window->findChild<NoticeOverlay*>("transientNotice", Qt::FindDirectChildrenOnly);
  if (!overlay) overlay = new NoticeOverlay(window);
  overlay->show(text, duration);
}

}  // namespace orvane

#include "main_notice.moc"
