#pragma once
// The inbox panel the bell opens, and the dialog that shows one notification in full.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include "api_json.h"
#include "main_form_dialog.h"
#include "notifications_inbox.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QToolButton;

namespace orvane {

class NotificationDetail;
class NotificationList;

// Modal, a view of the inbox: rebuilt from its state whenever it changes. Sized after the window
// of its parent.
class NotificationPanel : public QDialog {
  Q_OBJECT
 public:
  NotificationPanel(NotificationsInbox& inbox, QWidget* parent);
  void render();
  // Fetches the record's full text, shows it until it is closed, then marks the record read (also
  // when it was read already).
  QCoro::Task<> detail(const SharedJson& record);

  NotificationList* list() const { return list_; }
  QPushButton* enableButton() const { return enable_; }
  QToolButton* refreshButton() const { return refresh_; }
  QPushButton* closeButton() const { return close_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fitToWindow();

  QPointer<NotificationsInbox> inbox_;
  bool detailOpen_ = false;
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
