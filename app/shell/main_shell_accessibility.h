#pragma once
// What the shell's own widgets tell assistive technology beyond the toolkit's default interfaces.
class QLabel;
class QString;
class QWidget;

namespace orvane {

// The label is read as an alert, its text its name. Call it before the label first gets a text:
// the interface a label is first read with stays with it.
void readAsAlert(QLabel* label);
// A new sentence in an alert line: a screen reader reads it out wherever the focus is.
void sayAlert(QLabel* label);
// Shows text in the alert line, hidden while it is empty; a new sentence is announced.
void showAlert(QLabel* label, const QString& text);
// Read as a picture, named by its accessible name; call it before the name is set (see readAsAlert).
void readAsGraphic(QWidget* widget);

// Text events of fields that hide what is typed (passwords) carry bullets in place of the
// characters: the toolkit would tell every listener on the accessibility bus the typed text. For
// the whole application, once.
void maskHiddenTextEvents();

}  // namespace orvane
