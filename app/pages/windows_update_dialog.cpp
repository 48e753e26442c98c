/*
 * Shows a modal dialog with a status line and a busy bar that the user cannot close. reject() and
 * closeEvent() do nothing until finish() has set finishing_, and Escape and Back are swallowed
 * outright; meanwhile the caller changes the text with setStatus().
 */
#include "windows_update_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "main_widgets.h"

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

}  // namespace orvane
