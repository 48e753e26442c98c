#pragma once
// The focus ring of scroll areas.
#include <QWidget>

namespace orvane {

// Shows a ring in the brand's text tone around a scroll area while it has the keyboard focus. Other
// controls draw their ring through the style sheet; a scroll area cannot, since a border of its
// own would move its content when it appears. Installing it again does nothing.
void installFocusRings();

// The ring laid over one scroll area; it lets every input through.
class FocusRing : public QWidget {
  Q_OBJECT
 public:
  explicit FocusRing(QWidget* area);

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orvane
