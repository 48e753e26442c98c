#pragma once
#include <QComboBox>

namespace orvane {

// A drop-down that draws its own arrow, since the field's style replaces the platform's.
// It is named by its caption, not by its choice (see main_accessibility).
class ChoiceBox : public QComboBox {
 public:
  explicit ChoiceBox(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvane
