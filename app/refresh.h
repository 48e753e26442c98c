#pragma once
// Pieces every page shares: the layout rule, pull-to-refresh, the Notify button and yes/no dialogs.
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace orvane {

// Narrower than 600 logical pixels on a desktop; always on phone and tablet platforms.
bool mobileLayout(const QWidget* context);

enum class ConfirmStyle { standard, updateOffer };

struct Confirmation {
  QString title;
  QString text;
  QString confirmLabel;
  QString cancelLabel = "Cancel";
  ConfirmStyle style = ConfirmStyle::standard;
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

}  // namespace orvane
