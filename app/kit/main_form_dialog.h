#pragma once
// The sizing the dialogs of forms and documents share: a form dialog is as tall as its form, a
// document dialog as tall as its text, each at most the window's height; beyond that it scrolls.
#include <QDialog>
#include <QString>

class QPushButton;
class QScrollArea;
class QTextEdit;

namespace orvane {

// A dialog around a form: the form in a scrolling column of a fixed width, under it a text button
// that cancels and a filled one for the main action, at the right. Fitted to the form when shown
// and whenever fitToContent() is called.
class FormDialog : public QDialog {
  Q_OBJECT
 protected:
  explicit FormDialog(QWidget* parent = nullptr);

  // Lays the dialog out around column (width wide); call once, from the constructor. The main
  // action is the default button: Enter in a single-line field or a drop-down sends the form, on a
  // button it presses that button, and in a text area it breaks the line. The dialog is never
  // lower than minimumRoom while the window has room for it.
  void setForm(QWidget* column, int width, const QString& cancelLabel, const QString& acceptLabel,
               int minimumRoom = 160);
  QScrollArea* formScroll() const { return scroll_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* acceptButton() const { return accept_; }

  // Brings the growing parts of the form to their height (fitFields), then the dialog to the form.
  void fitToContent();
  virtual void fitFields() {}

  void showEvent(QShowEvent* event) override;

 private:
  QWidget* column_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* accept_ = nullptr;
  int width_ = 0;
  int minimumRoom_ = 160;
};

// A dialog whose content is one read-only document (makeReadOnlyDocument): as tall as the text,
// at most seven tenths of the main window, when it is shown.
class DocumentDialog : public QDialog {
  Q_OBJECT
 protected:
  explicit DocumentDialog(QWidget* parent = nullptr);
  void setDocumentView(QTextEdit* view) { document_ = view; }
  void showEvent(QShowEvent* event) override;

 private:
  QTextEdit* document_ = nullptr;
};

}  // namespace orvane
