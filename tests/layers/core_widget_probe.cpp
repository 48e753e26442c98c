// Built only by the core_layer_has_no_widgets test, which expects this include to fail: the core
// layer does not see QtWidgets.
#include <QWidget>

#include "api.h"
