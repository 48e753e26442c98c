#pragma once
// What the shell's own widgets tell assistive technology beyond the toolkit's default interfaces.
class QLabel;
class QString;

namespace orvane {

// Shows text in an alert line (a label read as an alert message), hidden while it is empty; a new
// sentence is announced.
void showAlert(QLabel* label, const QString& text);

// Text events of fields that hide what is typed (passwords) carry bullets in place of the
// characters: the toolkit would tell every listener on the accessibility bus the typed text. For
// the whole application, once.
void maskHiddenTextEvents();

}  // namespace orvane
