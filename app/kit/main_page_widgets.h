#pragma once
// Widgets the pages of the workspace share: a wrapping row, a circular progress indicator and icon
// buttons. Their style is part of the application's style sheet. The widgets have headers of their
// own; this one holds the small helpers and brings the widgets in, so a page includes one header.
#include <QString>
#include <QToolButton>
#include <functional>

#include "main_card_button.h"
#include "main_centred_layout.h"
#include "main_choice_box.h"
#include "main_flow_layout.h"
#include "main_icons.h"
#include "main_lazy_column.h"
#include "main_loading_bar.h"
#include "main_spinner.h"

class QPlainTextEdit;
class QScrollArea;

namespace orvane {

// Keeps a multi-line field at most limit characters long: what was just typed or pasted before
// the cursor is cut, never half of a surrogate pair. Call it on every change of the text.
void limitText(QPlainTextEdit* field, int limit);

// A round button showing one icon; the tooltip is also its accessible name.
QToolButton* makeIconButton(IconName name, const QString& tooltip, bool filled = false, QWidget* parent = nullptr);

// A spinner centred in a widget that takes the space given to it.
// what names what loads for assistive technology ("dashboard": "Loading dashboard").
QWidget* centredSpinner(const char* objectName, const QString& what = {});

// A failure sentence with "Retry" after it, aligned left.
QWidget* errorRow(const QString& message, const char* labelName, const char* retryName, QObject* context,
                  std::function<void()> retry);
// A muted sentence centred in the space given to it.
QWidget* centredText(const QString& message, const char* name);
// A vertical scroll view around a column of cards, on the page's own background.
QScrollArea* listScroll(QWidget* column, const char* name);

}  // namespace orvane
