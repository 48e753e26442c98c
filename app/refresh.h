#pragma once
// Pieces every page shares: the layout rule, pull-to-refresh, the Notify button and yes/no dialogs.
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

#include "api.h"

class QAbstractScrollArea;
class QDialog;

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

// Opens the dialog (modal, open() rather than exec()) and waits until it finishes: true when it
// was accepted, false when it was rejected or went away unanswered. The dialog is not deleted.
QCoro::Task<bool> showDialog(QDialog* dialog);

class Spinner;

// Pull-to-refresh around a page's content. On a mobile layout a downward pull that starts at
// the top of the area's own surface or of a scrollable directly inside the content (not one
// nested deeper) runs onRefresh and shows the indicator until it finishes; this works however
// short the content is, since the content always fills the area. Otherwise the content is
// shown as it is, without the gesture.
class RefreshArea : public QWidget {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<>()>;
  // How far a pull must travel before letting go refreshes.
  static constexpr int pullDistance = 80;

  RefreshArea(Action onRefresh, QWidget* child, QWidget* parent = nullptr);
  ~RefreshArea() override;
  QWidget* child() const { return child_; }
  bool pullEnabled() const { return pullEnabled_; }
  bool refreshing() const { return refreshing_; }
  Spinner* indicator() const { return indicator_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateMode();
  // Whether a press on `target` may start a pull: on the area's own surface, or in a
  // scrollable one level inside the content that is scrolled to its top.
  bool pullSource(QWidget* target) const;
  void placeIndicator(int offset);
  QCoro::Task<> refresh();

  Action onRefresh_;
  QPointer<QWidget> child_;
  Spinner* indicator_ = nullptr;
  bool pullEnabled_ = false;
  bool refreshing_ = false;
  bool tracking_ = false;
  bool pressSeen_ = false;
  int pressY_ = 0;
  int pulled_ = 0;
};

// "Notify" with a bell-and-plus icon: opens the notification composer for one project or
// organisation (targetType "project" or "organisation").
class NotifyButton : public QPushButton {
  Q_OBJECT
 public:
  NotifyButton(Api& api, QString targetType, QString targetId, QString targetName, QWidget* parent = nullptr);
  const QString& targetType() const { return targetType_; }
  const QString& targetId() const { return targetId_; }
  const QString& targetName() const { return targetName_; }

 private:
  void openComposer();

  Api& api_;
  QString targetType_;
  QString targetId_;
  QString targetName_;
};

}  // namespace orvane
