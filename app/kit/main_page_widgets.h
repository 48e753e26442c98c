#pragma once
// Widgets the pages of the workspace share: a wrapping row, a circular progress indicator and icon
// buttons. Their style is part of the application's style sheet.
#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

class QPlainTextEdit;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

#include "main_icons.h"

namespace orvane {

// Keeps a multi-line field at most limit characters long: what was just typed or pasted before
// the cursor is cut, never half of a surrogate pair. Call it on every change of the text.
void limitText(QPlainTextEdit* field, int limit);

// A drop-down that draws its own arrow, since the field's style replaces the platform's.
class ChoiceBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Lays its items out left to right and wraps to new rows; each row's items are centred
// vertically in it. Reports its height for a width, so wrapped rows push what follows.
class FlowLayout : public QLayout {
 public:
  FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;
  // Spreads the items of a row over its width, the first at the start and the last at the end.
  void setJustified(bool justified) { justified_ = justified; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int horizontal_;
  int vertical_;
  bool justified_ = false;
};

// Holds one widget at most maxWidth wide, centred in the space given to it.
class CentredLayout : public QLayout {
 public:
  explicit CentredLayout(int maxWidth, QWidget* parent = nullptr);
  ~CentredLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return item_ ? 1 : 0; }
  QLayoutItem* itemAt(int index) const override { return index == 0 ? item_ : nullptr; }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
  bool hasHeightForWidth() const override { return item_ && item_->hasHeightForWidth(); }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int maxWidth_;
  QLayoutItem* item_ = nullptr;
};

// A card that acts as one button: a click (press and release on it) or Enter/Space emits
// clicked. Not clickable until setClickable(true).
class CardButton : public QFrame {
  Q_OBJECT
 public:
  explicit CardButton(QWidget* parent = nullptr);
  void setClickable(bool clickable);
  bool clickable() const { return clickable_; }

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool clickable_ = false;
  bool pressed_ = false;
  QPoint pressedAt_;
};

// A turning arc: the circular progress indicator.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int diameter = 36, double lineWidth = 4, QWidget* parent = nullptr);
  double lineWidth() const { return lineWidth_; }
  // 0..1 draws a still partial ring (a pull in progress); below 0 turns.
  void setProgress(double progress);
  QSize sizeHint() const override { return {diameter_, diameter_}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int diameter_;
  double lineWidth_;
  double progress_ = -1;
  int angle_ = 0;
  QTimer timer_;
};

// A thin indeterminate progress bar. All bars share one timer, and only those on screen are
// redrawn, so a page may hold thousands of them.
class LoadingBar : public QWidget {
  Q_OBJECT
 public:
  explicit LoadingBar(QWidget* parent = nullptr);
  ~LoadingBar() override;
  QSize sizeHint() const override { return {120, 4}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

// A round button showing one icon; the tooltip is also its accessible name.
QToolButton* makeIconButton(IconName name, const QString& tooltip, bool filled = false, QWidget* parent = nullptr);

// A spinner centred in a widget that takes the space given to it.
QWidget* centredSpinner(const char* objectName);

// A failure sentence with "Retry" after it, aligned left.
QWidget* errorRow(const QString& message, const char* labelName, const char* retryName, QObject* context,
                  std::function<void()> retry);
// A muted sentence centred in the space given to it.
QWidget* centredText(const QString& message, const char* name);
// A vertical scroll view around a column of cards, on the page's own background.
QScrollArea* listScroll(QWidget* column, const char* name);

// A column of cards made in order as they come within a screen of the scroll view: a list of
// thousands makes the few that can be seen. Below the made ones, a space as high as the rest are
// likely to be keeps the scroll bar's range about right.
class LazyColumn : public QWidget {
 public:
  // make builds card index inside the column given to it; the first cards are made at once.
  LazyColumn(int count, int spacing, std::function<QWidget*(int index, QWidget* column)> make, int first);
  // Makes cards as that view (whose content the column is) comes near them.
  void follow(QScrollArea* scroll);
  int made() const { return static_cast<int>(cards_.size()); }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int typical() const;
  void build(int upTo);
  void fill();
  void schedule();

  int count_;
  int spacing_;
  std::function<QWidget*(int, QWidget*)> make_;
  QVBoxLayout* layout_ = nullptr;
  QSpacerItem* tail_ = nullptr;
  std::vector<QWidget*> cards_;
  QPointer<QWidget> viewport_;
  bool pending_ = false;
};

}  // namespace orvane
