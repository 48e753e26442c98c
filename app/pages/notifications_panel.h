#pragma once
// The inbox panel the bell opens, and the dialog that shows one notification in full.
#include <QDialog>

#include "api_json.h"
#include "main_form_dialog.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;

namespace orvane {

class NotificationBell;
class NotificationList;

// Modal; rebuilt from the bell's state whenever it changes.
class NotificationPanel : public QDialog {
  Q_OBJECT
 public:
  explicit NotificationPanel(NotificationBell& bell);
  void render();

  NotificationList* list() const { return list_; }
  QPushButton* enableButton() const { return enable_; }
  QToolButton* refreshButton() const { return refresh_; }
  QPushButton* closeButton() const { return close_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fitToWindow();

  NotificationBell& bell_;
  QWidget* content_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QPushButton* enable_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* error_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* empty_ = nullptr;
  NotificationList* list_ = nullptr;
  QPushButton* close_ = nullptr;
};

// The full notification: its time, message and body, all selectable.
class NotificationDetail : public DocumentDialog {
  Q_OBJECT
 public:
  NotificationDetail(const Json& record, const QString& body, QWidget* parent);
  QTextEdit* textView() const { return text_; }

 private:
  QTextEdit* text_ = nullptr;
};

}  // namespace orvane
