#pragma once
// The platform's integration credentials, in the host organisation's editor.
#include <QWidget>

#include "api.h"

namespace orvane {

class OrvaneSettings : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneSettings(Api& api, QWidget* parent = nullptr);

 private:
  Api& api_;
};

}  // namespace orvane
