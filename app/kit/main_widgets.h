#pragma once
// Small building blocks shared by the screens of the module.
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

namespace orvane {

// One line of plain text, cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
};

enum class ButtonKind { filled, outlined, text };

QPushButton* makeButton(const QString& label, ButtonKind kind, QWidget* parent = nullptr);
// role: "muted", "error", "headline", "titleLarge", "titleMedium", "small"; several may combine.
QLabel* makeLabel(const QString& text, std::initializer_list<const char*> roles = {}, QWidget* parent = nullptr);
// One read-only, selectable plain-text document of a fixed width on the dialog's own ground:
// a long text in one widget instead of a label per line. The caller fills its document.
QTextEdit* makeReadOnlyDocument(const char* objectName, int width);
// Re-applies the style after a dynamic property changed.
void restyle(QWidget* widget);
// The path of an asset shipped beside the module ("assets/…").
QString assetPath(const QString& relative);

}  // namespace orvane
