#include "windows_update_dialog.h"

#include <QCloseEvent>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "main_keys.h"
#include "main_widgets.h"
#include "refresh_confirm.h"

namespace orvane {

UpdateDialog::UpdateDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("updateDialog");
  // done() deletes the dialog because of this attribute, so no pointer to it may be relied on
  // after finish().
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Updating Orvane Lumetra"));
  // No close button in the title bar: nothing but the update itself ends this dialog.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* title = makeLabel(windowTitle(), {"headline"});
  title->setObjectName("updateTitle");
  layout->addWidget(title);
  status_ = makeLabel({});
  status_->setObjectName("updateStatus");
  status_->setWordWrap(true);
  status_->setFixedWidth(contentWidth);
  layout->addWidget(status_);
  // The layout's own 16 plus these 4 make a gap of 20.
  layout->addSpacing(20 - layout->spacing());
  progress_ = new QProgressBar;
  progress_->setObjectName("updateProgress");
  // Indeterminate: no step reports how far it is.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedWidth(contentWidth);
  layout->addWidget(progress_);
}

void UpdateDialog::setStatus(const QString& text) { status_->setText(text); }

QString UpdateDialog::status() const { return status_->text(); }

void UpdateDialog::finish() {
  // Set first, so that a close passing through reject() or closeEvent() is let through.
  finishing_ = true;
  done(QDialog::Rejected);
}

void UpdateDialog::reject() {
  if (finishing_) QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent* event) {
  if (finishing_)
    QDialog::closeEvent(event);
  else
    event->ignore();
}

void UpdateDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog turns Escape into reject(), so these keys are not passed on to it.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

UpdateOfferDialog::UpdateOfferDialog(const Question& question, std::chrono::milliseconds arming, QWidget* parent)
    : QDialog(parent), arming_(arming), window_(parent ? parent->window() : nullptr) {
  setObjectName("updateOfferDialog");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(question.title);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(16);
  auto* title = makeLabel(question.title, {"headline"});
  title->setObjectName("offerTitle");
  layout->addWidget(title);
  auto* body = makeLabel(question.text);
  body->setObjectName("offerText");
  body->setWordWrap(true);
  body->setMinimumWidth(320);
  body->setMaximumWidth(520);
  layout->addWidget(body);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  later_ = makeButton(question.cancelLabel, ButtonKind::outlined);
  later_->setObjectName("offerLater");
  later_->setDefault(true);
  // The offer answers keys itself (nothing in its first second, then Enter is "Later"), so the
  // application's Enter rule leaves both of its buttons alone.
  later_->setProperty(enterGoesToDefault, true);
  install_ = makeButton(question.confirmLabel, ButtonKind::filled);
  install_->setObjectName("offerInstall");
  // Enter on a focused "Install and restart" still goes to the default "Later": only a deliberate
  // Space or click installs.
  install_->setAutoDefault(false);
  install_->setProperty(enterGoesToDefault, true);
  actions->addWidget(later_);
  actions->addWidget(install_);
  layout->addLayout(actions);
  connect(later_, &QPushButton::clicked, this, &QDialog::reject);
  connect(install_, &QPushButton::clicked, this, &QDialog::accept);
  for (QPushButton* button : {later_, install_}) button->installEventFilter(this);
  if (window_) window_->installEventFilter(this);
  later_->setFocus();
}

void UpdateOfferDialog::present() {
  armed_ = arming_ <= std::chrono::milliseconds::zero();
  if (!armed_) QTimer::singleShot(arming_, this, [this] { armed_ = true; });
  show();
  raise();
  activateWindow();
  later_->setFocus();
}

void UpdateOfferDialog::done(int result) {
  answered_ = true;
  QDialog::done(result);
}

bool UpdateOfferDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_) {
    // Looked at once the close has been handled: a window that refused to close keeps its offer.
    if (event->type() == QEvent::Close)
      QTimer::singleShot(0, this, [this] {
        if (!answered_ && (!window_ || !window_->isVisible())) reject();
      });
    return false;
  }
  if (!armed_) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return true;
      default:
        break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void UpdateOfferDialog::keyPressEvent(QKeyEvent* event) {
  if (!armed_) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

QCoro::Task<bool> answerOf(UpdateOfferDialog* dialog) {
  auto* relay = new detail::DialogAnswer;
  // One answer only, as confirm() takes it: a dialog answered and destroyed in the same turn would
  // otherwise answer twice.
  QObject::connect(dialog, &QDialog::finished, relay, [relay, dialog](int result) {
    QObject::disconnect(dialog, nullptr, relay, nullptr);
    emit relay->answered(result == QDialog::Accepted);
  });
  QObject::connect(dialog, &QObject::destroyed, relay, [relay] { emit relay->answered(false); });
  const bool yes = co_await qCoro(relay, &detail::DialogAnswer::answered);
  relay->deleteLater();
  co_return yes;
}

}  // namespace orvane
