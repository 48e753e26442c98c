#pragma once
// The platform facilities the workspace uses, gathered so that tests can hand in fakes and a
// Windows form can sit beside the Linux one.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "api.h"
#include "platform_native.h"
#include "session_store_vault.h"
#include "windows_update_updater.h"

class QWidget;

namespace orvane {

// Intervals and limits; the defaults are the documented values, tests shorten them.
struct Timings {
  std::chrono::milliseconds checkInterval{std::chrono::seconds(30)};
  std::chrono::milliseconds pollInterval{std::chrono::seconds(2)};
  std::chrono::milliseconds signInDeadline{std::chrono::seconds(180)};
  // The cross-fade from one theme to the other when the desktop's colour scheme changes.
  std::chrono::milliseconds themeChange{200};
  // How long the vault may take before the screen says it waits for the system keyring (which
  // may be showing its own unlock prompt).
  std::chrono::milliseconds keyringNotice{std::chrono::seconds(1)};
};

// Asks the user for one file to open, offering one type group (its label and its extensions,
// without dots); the chosen file's path, none when the user cancelled.
using FilePicker =
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString filterLabel, QStringList extensions)>;

struct Platform {
  // The API and download origins; sign-in and download URLs are trusted only on these.
  QString apiBase;
  QString downloadBase;
  ApiOptions apiOptions;
  std::shared_ptr<Vault> vault;
  // Preferences store; null means the application's own QSettings.
  std::shared_ptr<QSettings> preferences;
  // Opens a URL in the system browser, outside the application; false when it could not.
  std::function<bool(const QUrl&)> openUrl;
  // Puts text on the clipboard; false when it could not.
  std::function<bool(const QString&)> copyText;
  // The desktop's file picker.
  FilePicker pickFile;
  // Registers the receiver of app links handed to this instance.
  std::function<void(std::function<void(const QString&)>)> subscribeLinks;
  // Calls the receiver with the desktop's colour scheme (true for dark) each time it changes, for
  // as long as the context lives; unset, the theme chosen at start stays.
  std::function<void(QObject* context, std::function<void(bool dark)>)> subscribeColourScheme;
  // The verified release offer, looked for by the periodic check; none when there is none.
  std::function<QCoro::Task<std::optional<Json>>()> releaseOffer = windowsRelease;
  // How an accepted offer is installed: release key, installation folder, limits, the
  // coordinator's start and the exit; its download server is downloadBase.
  UpdateOptions updates;
  Timings timings;
  // Completes once the window is on screen; the start's vault read waits for it, so the first
  // frame waits for no vault library, bus or vault service. Unset, nothing waits.
  std::function<QCoro::Task<>()> shown;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// The real facilities of this machine, with the build's API origin.
Platform systemPlatform();

}  // namespace orvane
