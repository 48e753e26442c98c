#pragma once
// The few line icons of the module, drawn in code so that they take any colour.
#include <QColor>
#include <QIcon>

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
  // Filled shapes with the mark cut out, for the service states.
  checkCircle,
  warning,
  cancel,
};

QIcon icon(IconName name, const QColor& colour, int size = 24);

}  // namespace orvane
