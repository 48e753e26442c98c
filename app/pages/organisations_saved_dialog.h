#pragma once
// The dialogs of the organisations page and the organisation editor.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include "main_page_services.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orvane {

// "Demo Organisation": the demo organisation is never edited, only explained. Resolves when it
// has closed.
QCoro::Task<> showDemoOrganisationDialog(QWidget* parent);

// "Organisation saved" with the sign-in set-up the server composed for the organisation's
// identity provider, to copy.
class OrganisationSavedDialog : public QDialog {
  Q_OBJECT
 public:
  OrganisationSavedDialog(const QString& instructions, PageServices services, QWidget* parent = nullptr);
  QString instructions() const;

 private:
  void copy();

  PageServices services_;
  QPlainTextEdit* text_ = nullptr;
  QLabel* copyError_ = nullptr;
};

// "User added": the one time the administrator sees the link the new account's owner sets a
// password with, to copy and pass on. The link is held by the dialog only.
class InvitationLinkDialog : public QDialog {
  Q_OBJECT
 public:
  // who names the account in the sentence.
  InvitationLinkDialog(const QString& link, const QString& who, PageServices services, QWidget* parent = nullptr);
  QString link() const;

 private:
  void copy();

  PageServices services_;
  QLineEdit* link_ = nullptr;
  QLabel* copied_ = nullptr;
};

}  // namespace orvane
