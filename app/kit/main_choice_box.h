#pragma once
#include <QComboBox>

namespace orvane {

// A drop-down that draws its own arrow, since the field's style replaces the platform's.
class ChoiceBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvane
