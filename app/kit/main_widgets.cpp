/*
 * Makes labels, buttons and text views whose look comes mostly from the application's style sheet.
 * The factories set dynamic properties that its selectors match, and restyle() has them matched
 * again after a later change.
 */
#include "main_widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include "main_accessibility.h"
#include "platform_native.h"

namespace orvane {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  // Ignoring the text's width lets a layout squeeze the label; the zero minimum width below
  // removes the other limit.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  QRect area = contentsRect();
  // Cut afresh at each paint for the current width; text() keeps the whole string, so widening
  // brings it back.
  painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

QPushButton* makeButton(const QString& label, ButtonKind kind, QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setProperty("kind", kind == ButtonKind::filled     ? "filled"
                              : kind == ButtonKind::outlined ? "outlined"
                                                             : "text");
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

QLabel* makeLabel(const QString& text, std::initializer_list<const char*> roles, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Markup in the text is shown as typed, not interpreted.
  label->setTextFormat(Qt::PlainText);
  for (const char* role : roles) {
    label->setProperty(role, true);
    // An error line is said when it appears, wherever the focus is.
    if (qstrcmp(role, "error") == 0) alertWhenShown(label);
  }
  return label;
}

void restyle(QWidget* widget) {
  // Property selectors are matched when a widget is polished, so the old styling is taken off
  // first.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

QString assetPath(const QString& relative) {
  // Assets sit beside the module (data/assets), wherever the program that loaded it lives.
  static const QString base = moduleDirectory();
  // An absolute path comes back unchanged.
  return QDir(base).filePath(relative);
}

QTextEdit* makeReadOnlyDocument(const char* objectName, int width) {
  // Has no parent yet: the caller owns it until a layout or parent takes it.
  auto* text = new QTextEdit;
  text->setObjectName(objectName);
  text->setReadOnly(true);
  text->setAcceptRichText(false);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setLineWrapMode(QTextEdit::WidgetWidth);
  // Breaks even a word longer than the line, which the fixed width would otherwise cut off.
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text->setFrameShape(QFrame::NoFrame);
  text->setFixedWidth(width);
  text->setStyleSheet("QTextEdit { background: transparent; border: none; padding: 0; font-size: 15px; }");
  text->viewport()->setAutoFillBackground(false);
  text->document()->setDocumentMargin(0);
  return text;
}

}  // namespace orvane
