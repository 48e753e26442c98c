#include "orvane_settings_page.h"

namespace orvane {

OrvaneSettings::OrvaneSettings(Api& api, QWidget* parent) : QWidget(parent), api_(api) {
  setObjectName("orvaneSettings");
}

}  // namespace orvane
