#pragma once
// The root view of the module.
#include <QWidget>
#include <chrono>

#include "main_page_services.h"
#include "main_platform.h"
#include "main_theme.h"

namespace orvane {

class FirstFrameGate;
class HostServices;
class Navigator;
class Workspace;

// The real facilities of this machine, with the build's origins: the one place the program's
// platform is filled. Links come from the host; the start's vault read waits for shown.
Platform systemPlatform(HostServices& host, FirstFrameGate& shown);
// What pages get from a platform, the composer of the notifications module included.
PageServices pageServices(const Platform& platform);

// Registers the bundled faces; false when none could be loaded.
bool registerFonts();
// The brightness the desktop asks for; light when it cannot be read.
Brightness systemBrightness(Desktop& desktop);
// Applies the theme to the whole application at once, every widget already built included.
void applyTheme(const Theme& theme);

class OrvaneApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* title = "Orvane Lumetra";
  static constexpr QSize smallestSize{520, 480};
  explicit OrvaneApp(Platform platform, QWidget* parent = nullptr);
  Workspace& workspace() { return *workspace_; }
  Navigator& navigator() { return *navigator_; }
  // Follows the desktop's colour scheme: a window on screen cross-fades to the other theme.
  void showBrightness(Brightness brightness);

 private:
  std::chrono::milliseconds themeChange_;
  Navigator* navigator_;
  Workspace* workspace_;
};

}  // namespace orvane
