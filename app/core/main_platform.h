#pragma once
// The platform facilities the workspace uses, in one place: the real program fills it once
// (systemPlatform in the shell), tests hand in their own forms.
#include <QSettings>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "api.h"
#include "notification_platform_native.h"
#include "platform_native.h"
#include "platform_native_release.h"
#include "session_store_vault.h"
#include "windows_update_options.h"

namespace orvane {

// Intervals and limits; the defaults are the documented values, tests shorten them.
struct Timings {
  std::chrono::milliseconds checkInterval{std::chrono::seconds(30)};
  std::chrono::milliseconds pollInterval{std::chrono::seconds(2)};
  std::chrono::milliseconds signInDeadline{std::chrono::seconds(180)};
  // How often the browser sign-in's time left is shown anew.
  std::chrono::milliseconds countdownTick{std::chrono::seconds(1)};
  // The cross-fade from one theme to the other when the desktop's colour scheme changes.
  std::chrono::milliseconds themeChange{200};
  // How long the vault may take before the screen says it waits for the system keyring (which
  // may be showing its own unlock prompt).
  std::chrono::milliseconds keyringNotice{std::chrono::seconds(1)};
};

// Every facility may be unset: what it would do is then not done (no browser opens, no link
// arrives, no release is offered, the theme chosen at start stays).
struct Platform {
  // The API and download origins; sign-in and download URLs are trusted only on these.
  QString apiBase;
  QString downloadBase;
  ApiOptions apiOptions;
  std::shared_ptr<Vault> vault;
  // Preferences store; null means the application's own QSettings.
  std::shared_ptr<QSettings> preferences;
  // The browser, the clipboard and the colour scheme.
  std::shared_ptr<Desktop> desktop;
  std::shared_ptr<FilePicker> files;
  // App links handed to this instance.
  std::shared_ptr<AppLinks> links;
  // Looked at by the periodic check.
  std::shared_ptr<ReleaseSource> releases;
  // Desktop delivery for the inbox of each signed-in user.
  NotificationPlatformFactory notifications;
  // How an accepted offer is installed: release key, installation folder, limits, the
  // coordinator's start and the exit; its download server is downloadBase.
  UpdateOptions updates;
  Timings timings;
  // Completes once the window is on screen; the start's vault read waits for it, so the first
  // frame waits for no vault library, bus or vault service. Unset, nothing waits.
  std::function<QCoro::Task<>()> shown;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

  // Opens a URL in the system browser, outside the application; false when it could not.
  bool openUrl(const QUrl& url) const { return desktop && desktop->openUrl(url); }
  // Puts text on the clipboard; false when it could not.
  bool copyText(const QString& text) const { return desktop && desktop->copyText(text); }
};

}  // namespace orvane
