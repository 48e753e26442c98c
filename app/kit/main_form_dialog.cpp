/*
 * Sizes two kinds of dialog to their content, up to a limit taken from the window they belong to.
 * FormDialog is built once by setForm and measured on every show: its growing fields first, then
 * the column, then the dialog itself. DocumentDialog wraps its text at the width of the view and
 * takes the height that results. In both, the scrolling part gets a fixed height and adjustSize()
 * lets the dialog follow.
 */
#include "main_form_dialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "main_widgets.h"

namespace orvane {

namespace {
constexpr int marginTop = 24;
constexpr int marginBottom = 20;
constexpr int spacing = 16;
}  // namespace

FormDialog::FormDialog(QWidget* parent) : QDialog(parent) {}

void FormDialog::setForm(QWidget* column, int width, const QString& cancelLabel, const QString& acceptLabel,
                         int minimumRoom) {
  column_ = column;
  width_ = width;
  minimumRoom_ = minimumRoom;
  auto* scroll = scroll_ = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The form's own controls take the tab stops; the area follows the focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(column);
  // Room for the scroll bar beside the column, so the form keeps its width when the bar appears.
  scroll->setMinimumWidth(width + scroll->verticalScrollBar()->sizeHint().width());
  scroll->setStyleSheet("QScrollArea { background: transparent; }");
  // Must follow setWidget(), which turns the column's background filling on.
  column->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = makeButton(cancelLabel, ButtonKind::text);
  cancel_->setAutoDefault(false);
  accept_ = makeButton(acceptLabel, ButtonKind::filled);
  accept_->setDefault(true);
  actions->addWidget(cancel_);
  actions->addWidget(accept_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, marginTop, 24, marginBottom);
  outer->setSpacing(spacing);
  outer->addWidget(scroll, 1);
  outer->addLayout(actions);
}

void FormDialog::fitToContent() {
  // Goes first, since the fields' heights are part of the column height measured below.
  fitFields();
  if (!column_) return;
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  // All the dialog's height apart from the form: 24 + 20 + 16 = 60, plus the button.
  const int chrome = marginTop + marginBottom + spacing + accept_->sizeHint().height();
  // In a window 700 high with a 40 px button the form gets up to 700 - 32 - 100 = 568. Without a
  // parent there is no limit.
  const int room = host ? std::max(minimumRoom_, host->height() - 32 - chrome) : QWIDGETSIZE_MAX;
  // Wrapped texts take the height they need at the form's width, not at their preferred one.
  const int needed = column_->hasHeightForWidth() ? column_->heightForWidth(width_) : column_->sizeHint().height();
  scroll_->setFixedHeight(std::min(needed, room));
  adjustSize();
}

void FormDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitToContent();
}

DocumentDialog::DocumentDialog(QWidget* parent) : QDialog(parent) {}

void DocumentDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!document_) return;
  // Opened from a dialog, the room is that of the main window below it.
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  QWidget* main = host && host->parentWidget() ? host->parentWidget()->window() : host;
  // A main window 900 high allows 630; without a parent the limit is 480.
  const int room = main ? std::max(160, main->height() * 7 / 10) : 480;
  // The width has to be set before the size is read, because the height depends on where the lines
  // wrap.
  document_->document()->setTextWidth(document_->viewport()->width());
  const int wanted = static_cast<int>(document_->document()->size().height()) + 4;
  // room is at least 160, so the bounds of the clamp cannot cross.
  document_->setFixedHeight(std::clamp(wanted, 60, room));
  adjustSize();
}

}  // namespace orvane
