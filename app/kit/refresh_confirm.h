#pragma once
// Yes/no questions and modal dialogs, awaited without a nested event loop.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class QDialog;
class QWidget;

namespace orvane {

struct Confirmation {
  QString title;
  QString text;
  QString confirmLabel;
  QString cancelLabel = "Cancel";
  // Enter and the first focus go to the cancelling action; else to the confirming one.
  bool cancelIsDefault = false;
  // The confirming action destroys something: it is drawn in the error colour, and Enter and the
  // first focus go to the cancelling action, so that a key pressed by mistake keeps everything.
  bool destructive = false;
};

namespace detail {
// Turns "the dialog finished" and "the dialog went away unanswered" into one signal.
class DialogAnswer : public QObject {
  Q_OBJECT
 signals:
  void answered(bool yes);
};
}  // namespace detail

// Opens a yes/no dialog and waits for it without a nested event loop. True only for the
// confirming action; the cancelling action, Escape or closing the dialog give false.
QCoro::Task<bool> confirm(QWidget* parent, const Confirmation& question);

// "Discard changes?": true for "Discard", false for "Keep editing" (the default) or a dismissal.
QCoro::Task<bool> confirmDiscard(QWidget* parent);

// Opens the dialog (modal, open() rather than exec()) and waits until it finishes: true when it
// was accepted, false when it was rejected or went away unanswered. The dialog is not deleted.
QCoro::Task<bool> showDialog(QDialog* dialog);

}  // namespace orvane
