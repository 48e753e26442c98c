#include "main.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <future>

#include "build_settings.h"
#include "host_api.h"
#include "main_event_trace.h"
#include "main_file_picker.h"
#include "main_first_frame.h"
#include "main_focus_ring.h"
#include "main_keys.h"
#include "main_navigator.h"
#include "main_shell_accessibility.h"
#include "main_signin_card.h"
#include "main_theme_fade.h"
#include "main_widgets.h"
#include "main_workspace.h"
#include "notifications_composer.h"
#include "platform_native.h"
#include "session_store.h"
#include "session_store_vault.h"

namespace orvane {

bool registerFonts() {
  bool any = false;
  const QDir fonts(assetPath("assets/fonts"));
  for (const QString& file : fonts.entryList({"*.ttf"}, QDir::Files))
    any = QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0 || any;
  return any;
}

Brightness systemBrightness(Desktop& desktop) {
  return desktop.prefersDark().value_or(false) ? Brightness::dark : Brightness::light;
}

void applyTheme(const Theme& theme) {
  setActiveTheme(theme);
  QFont font(fontFamily);
  font.setPixelSize(14);
  QApplication::setFont(font);
  QApplication::setPalette(theme.palette());
  qApp->setStyleSheet(theme.styleSheet());
  installFocusRings();
  installKeyRules();
  emit themeNotifier().changed();
}

namespace {
// The host's single instance receives the links of later starts.
class HostLinks final : public AppLinks {
 public:
  explicit HostLinks(HostServices& host) : host_(host) {}
  void subscribe(std::function<void(const QString&)> receiver) override { host_.subscribeLinks(std::move(receiver)); }

 private:
  HostServices& host_;
};
}  // namespace

Platform systemPlatform(HostServices& host, FirstFrameGate& shown) {
  Platform platform;
  platform.apiBase = settings::apiOrigin;
  platform.downloadBase = settings::downloadOrigin;
  platform.apiOptions = defaultApiOptions();
  // The start's look into the vault travels while the theme and the window are made.
  platform.vault = SessionStore::lookingAhead(systemVault());
  platform.desktop = systemDesktop();
  platform.files = std::make_shared<DialogFilePicker>();
  platform.links = std::make_shared<HostLinks>(host);
  platform.releases = systemReleaseSource();
  platform.notifications = nativeNotificationPlatform;
  platform.updates.processes = systemProcesses();
  // The gate belongs to the host's window, which outlives the workspace.
  platform.shown = [gate = &shown] { return gate->wait(); };
  return platform;
}

PageServices pageServices(const Platform& platform) {
  return PageServices{platform.files, platform.desktop, openNotificationComposer};
}

OrvaneApp::OrvaneApp(Platform platform, QWidget* parent) : QWidget(parent), themeChange_(platform.timings.themeChange) {
  setWindowTitle(title);
  // Room for the four tabs side by side, without scroll arrows, in either weight of the selected
  // label; still below the 600 pixels where the compact layout starts. The main window holds its
  // central widget's minimum.
  setMinimumSize(smallestSize);
  if (platform.desktop)
    platform.desktop->watchColourScheme(this, [self = QPointer<OrvaneApp>(this)](bool dark) {
      if (self) self->showBrightness(dark ? Brightness::dark : Brightness::light);
    });
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  navigator_ = new Navigator(this);
  layout->addWidget(navigator_);
  workspace_ = new Workspace(std::move(platform), *navigator_);
}

void OrvaneApp::showBrightness(Brightness brightness) {
  if (activeTheme().brightness == brightness) return;
  // Only a window on screen fades; before it is shown the theme is simply the one it starts with.
  QWidget* shown = window();
  ThemeFade* fade = shown->isVisible() && themeChange_.count() > 0 ? new ThemeFade(shown, themeChange_) : nullptr;
  applyTheme(orvaneTheme(brightness));
  if (fade) fade->start();
}

}  // namespace orvane

namespace {
// For start-up measurements (ORVANE_TRACE_STARTUP): how long each step of the module took.
class StepTrace {
 public:
  StepTrace() : on_(qEnvironmentVariableIsSet("ORVANE_TRACE_STARTUP")) { clock_.start(); }
  void step(const char* name) {
    if (!on_) return;
    std::fprintf(stderr, "start-up step %s: %lld ms\n", name, static_cast<long long>(clock_.restart()));
  }

 private:
  bool on_;
  QElapsedTimer clock_;
};
}  // namespace

extern "C" bool orvane_app_main(orvane::HostServices* host) {
  using namespace orvane;
  if (!host || !host->window()) return false;
  StepTrace trace;
  installEventTraceFromEnvironment();
  maskHiddenTextEvents();
  // The bundled faces and the desktop's colour scheme load while the platform is made, whose
  // vault has begun the start's look meanwhile. The theme is in before the first widget: a widget
  // built earlier would be laid out and styled again, and no other font or theme ever shows.
  // The module's own path is found through the dynamic loader, which a library load holds: it is
  // looked up before those loads start.
  assetPath({});
  std::future<bool> fonts = std::async(std::launch::async, registerFonts);
  prepareSignInIcon();
  QMainWindow* window = host->window();
  auto* shown = new FirstFrameGate(window);
  Platform platform = systemPlatform(*host, *shown);
  std::future<Brightness> desktopBrightness =
      std::async(std::launch::async, [desktop = platform.desktop] { return systemBrightness(*desktop); });
  window->setWindowTitle(OrvaneApp::title);
  const Brightness brightness = desktopBrightness.get();
  trace.step("settings portal");
  if (!fonts.get()) qDebug() << "Manrope could not be registered; the default font is used";
  trace.step("fonts");
  applyTheme(orvaneTheme(brightness));
  trace.step("theme");
  window->setCentralWidget(new OrvaneApp(std::move(platform)));
  trace.step("window content");
  // The new version has come up only once the user can see it.
  // The TLS backend and the vault's libraries are first needed by the restore, which waits for
  // the first frame: loading them earlier held the dynamic loader while the window was built.
  QObject::connect(shown, &FirstFrameGate::opened, shown, [] {
    startupMark(QStringLiteral("first frame passed"));
    markUpdateReady();
    static std::future<void> libraries = std::async(std::launch::async, [] {
      QSslConfiguration::defaultConfiguration();
      preloadSystemVault();
    });
  });
  return true;
}
