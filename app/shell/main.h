#pragma once
// The root view of the module.
#include <QWidget>

#include "main_theme.h"
#include "main_platform.h"

namespace orvane {

class Navigator;
class Workspace;

// Registers the bundled faces; false when none could be loaded.
bool registerFonts();
// The brightness the desktop asks for; light when it cannot be read.
Brightness systemBrightness();
// Applies the theme to the whole application.
void applyTheme(const Theme& theme);

class OrvaneApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* title = "Orvane Lumetra";
  explicit OrvaneApp(Platform platform, QWidget* parent = nullptr);
  Workspace& workspace() { return *workspace_; }
  Navigator& navigator() { return *navigator_; }

 private:
  Navigator* navigator_;
  Workspace* workspace_;
};

}  // namespace orvane
