#pragma once
// The few line icons of the module, drawn in code so that they take any colour.
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <functional>

#include "main_theme.h"

namespace orvane {

enum class IconName {
  logout,
  arrowDown,
  bell,
  bellPlus,
  business,
  refresh,
  add,
  chevronRight,
  arrowUp,
  arrowBack,
  openInNew,
  monitorHeart,
  edit,
  upload,
  search,
  // Filled shapes with the mark cut out, for the service states.
  checkCircle,
  warning,
  cancel,
  // Line icons of the notification inbox.
  close,
  bellActive,
  warningOutline,
  errorOutline,
};

// Drawn whenever it is painted, at the size asked for, in the colour `colour` gives at that moment:
// an icon in a theme colour follows a change of theme without being set again.
QIcon icon(IconName name, std::function<QColor()> colour);
QIcon icon(IconName name, ThemeColour role);
// In one fixed colour, the same in every theme.
QIcon icon(IconName name, const QColor& colour, int size = 24);

// A label that shows one icon, painted anew each time rather than kept as a picture.
class IconLabel : public QLabel {
  Q_OBJECT
 public:
  IconLabel(QIcon icon, int size, QWidget* parent = nullptr);
  void setIcon(QIcon icon);
  QSize sizeHint() const override { return {size_, size_}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QIcon icon_;
  int size_;
};

}  // namespace orvane
