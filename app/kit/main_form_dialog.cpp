/*
 * Gives form dialogs a common layout and a height limited by their parent window. frameFormDialog
 * builds the scroll area and the buttons and returns pointers to them; fitFormDialog then uses
 * that frame to size the scroll area. The margins and spacing are shared constants because the
 * second step subtracts exactly what the first one laid out.
 */
#include "main_form_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "main_widgets.h"

namespace orvane {

namespace {
constexpr int marginTop = 24;
constexpr int marginBottom = 20;
constexpr int spacing = 16;
}  // namespace

FormDialogFrame frameFormDialog(QDialog* dialog, QWidget* column, int width, const QString& cancelLabel,
                                const QString& acceptLabel) {
  FormDialogFrame frame;
  auto* scroll = frame.scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The form's own controls take the tab stops; the area follows the focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(column);
  // The scroll bar's width is reserved from the start, so the column keeps its full width when the
  // bar appears.
  scroll->setMinimumWidth(width + scroll->verticalScrollBar()->sizeHint().width());
  scroll->setStyleSheet("QScrollArea { background: transparent; }");
  // setWidget switches this on, so it has to be cleared after that call for the dialog's
  // background to show through.
  column->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  frame.cancel = makeButton(cancelLabel, ButtonKind::text);
  frame.cancel->setAutoDefault(false);
  frame.accept = makeButton(acceptLabel, ButtonKind::filled);
  frame.accept->setAutoDefault(false);
  actions->addWidget(frame.cancel);
  actions->addWidget(frame.accept);

  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(24, marginTop, 24, marginBottom);
  outer->setSpacing(spacing);
  outer->addWidget(scroll, 1);
  outer->addLayout(actions);
  return frame;
}

void fitFormDialog(QDialog* dialog, const FormDialogFrame& frame, QWidget* column, int width, int minimumRoom) {
  QWidget* host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
  const int chrome = marginTop + marginBottom + spacing + frame.accept->sizeHint().height();
  // With a host 600 high and a button 36 high, chrome is 24 + 20 + 16 + 36 = 96 and room is 600 -
  // 32 - 96 = 472. Without a parent there is no cap.
  const int room = host ? std::max(minimumRoom, host->height() - 32 - chrome) : QWIDGETSIZE_MAX;
  // Wrapped texts take the height they need at the form's width, not at their preferred one.
  const int needed = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
  // With room 472, a form needing 300 gets 300, and one needing 700 gets 472 and scrolls. The
  // height is fixed, so a form that grows later needs another call.
  frame.scroll->setFixedHeight(std::min(needed, room));
  dialog->adjustSize();
}

}  // namespace orvane
