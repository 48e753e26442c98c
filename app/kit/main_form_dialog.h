#pragma once
// What the form dialogs share: the form in a scrolling column of a fixed width, under it a text
// button that cancels and a filled one for the main action, at the right; and a height that
// follows the form up to the window's.
#include <QString>

class QDialog;
class QPushButton;
class QScrollArea;
class QWidget;

namespace orvane {

struct FormDialogFrame {
  QScrollArea* scroll = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* accept = nullptr;
};

// Lays dialog out around column (width wide). Neither button is a default button: Enter in a
// field does not send the form.
FormDialogFrame frameFormDialog(QDialog* dialog, QWidget* column, int width, const QString& cancelLabel,
                                const QString& acceptLabel);

// As tall as the form, at most the window's height (never below minimumRoom); beyond that the
// form scrolls.
void fitFormDialog(QDialog* dialog, const FormDialogFrame& frame, QWidget* column, int width, int minimumRoom = 160);

}  // namespace orvane
