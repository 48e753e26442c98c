#include "refresh_confirm.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "main_widgets.h"

namespace orvane {

namespace {
// Waits for the dialog's answer. Takes nothing but the dialog, so no class-type parameter lives
// in the coroutine frame (g++ 12 destroys such parameters twice in some call shapes).
QCoro::Task<bool> answerOf(QDialog* dialog) {
  auto* relay = new detail::DialogAnswer;
  // One answer only: the awaiter hears it through a queued call, and a second one (a dialog
  // answered and destroyed in the same turn) would reach an awaiter that has already gone.
  QObject::connect(dialog, &QDialog::finished, relay, [relay, dialog](int result) {
    QObject::disconnect(dialog, nullptr, relay, nullptr);
    emit relay->answered(result == QDialog::Accepted);
  });
  QObject::connect(dialog, &QObject::destroyed, relay, [relay] { emit relay->answered(false); });
  dialog->open();
  const bool yes = co_await qCoro(relay, &detail::DialogAnswer::answered);
  // Resumed from inside the relay's own signal: let it go once that has returned.
  relay->deleteLater();
  co_return yes;
}
}  // namespace

QCoro::Task<bool> confirm(QWidget* parent, const Confirmation& question) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName("confirmDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(question.title);
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(24, 24, 24, 20);
  layout->setSpacing(16);
  auto* title = makeLabel(question.title, {"headline"});
  title->setObjectName("confirmTitle");
  layout->addWidget(title);
  auto* body = makeLabel(question.text);
  body->setObjectName("confirmText");
  body->setWordWrap(true);
  body->setMinimumWidth(320);
  body->setMaximumWidth(520);
  layout->addWidget(body);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* no = makeButton(question.cancelLabel, ButtonKind::text);
  no->setObjectName("confirmCancel");
  auto* accept = makeButton(question.confirmLabel, ButtonKind::filled);
  accept->setObjectName("confirmAccept");
  if (question.destructive) accept->setProperty("danger", true);
  actions->addWidget(no);
  actions->addWidget(accept);
  layout->addLayout(actions);
  QPushButton* first = question.cancelIsDefault || question.destructive ? no : accept;
  first->setDefault(true);
  first->setFocus(Qt::OtherFocusReason);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
  return answerOf(dialog);
}

QCoro::Task<bool> confirmDiscard(QWidget* parent) {
  Confirmation question{QStringLiteral("Discard changes?"),
                        QStringLiteral("What you changed here has not been saved and will be lost."),
                        QStringLiteral("Discard"), QStringLiteral("Keep editing")};
  question.destructive = true;
  return confirm(parent, question);
}

QCoro::Task<bool> showDialog(QDialog* dialog) {
  dialog->setModal(true);
  return answerOf(dialog);
}

}  // namespace orvane
