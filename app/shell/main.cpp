#include "main.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <QMainWindow>
#include <QTimer>
#include <QVBoxLayout>

#include "build_settings.h"
#include "host_api.h"
#include "main_navigator.h"
#include "main_widgets.h"
#include "main_workspace.h"
#include "platform_native.h"

namespace orvane {

bool registerFonts() {
  bool any = false;
  const QDir fonts(assetPath("assets/fonts"));
  for (const QString& file : fonts.entryList({"*.ttf"}, QDir::Files))
    any = QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0 || any;
  return any;
}

Brightness systemBrightness() { return desktopPrefersDark().value_or(false) ? Brightness::dark : Brightness::light; }

void applyTheme(const Theme& theme) {
  setActiveTheme(theme);
  QFont font(fontFamily);
  font.setPixelSize(14);
  QApplication::setFont(font);
  QApplication::setPalette(theme.palette());
  qApp->setStyleSheet(theme.styleSheet());
}

Platform systemPlatform() {
  Platform platform;
  platform.apiBase = settings::apiOrigin;
  platform.downloadBase = settings::downloadOrigin;
  platform.apiOptions = defaultApiOptions();
  platform.vault = systemVault();
  platform.openUrl = openExternalUrl;
  platform.copyText = [](const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return clipboard->text() == text;
  };
  return platform;
}

OrvaneApp::OrvaneApp(Platform platform, QWidget* parent) : QWidget(parent) {
  setWindowTitle(title);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  navigator_ = new Navigator(this);
  layout->addWidget(navigator_);
  workspace_ = new Workspace(std::move(platform), *navigator_);
}

}  // namespace orvane

extern "C" bool orvane_app_main(orvane::HostServices* host) {
  using namespace orvane;
  if (!host || !host->window()) return false;
  if (!registerFonts()) qDebug() << "Manrope could not be registered; the default font is used";
  applyTheme(orvaneTheme(systemBrightness()));
  Platform platform = systemPlatform();
  platform.subscribeLinks = [host](std::function<void(const QString&)> receiver) { host->subscribeLinks(std::move(receiver)); };
  QMainWindow* window = host->window();
  window->setWindowTitle(OrvaneApp::title);
  window->setCentralWidget(new OrvaneApp(std::move(platform)));
  // After the first frame: the update-ready marker.
  QTimer::singleShot(0, window, [] { markUpdateReady(); });
  return true;
}
