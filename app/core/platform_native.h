#pragma once
// Facilities that differ by operating system; one implementation per platform.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "api_json.h"

namespace orvane {

// Opens a URL in the system's default browser, outside the application.
bool openExternalUrl(const QUrl& url);
// Opens a sign-in or download URL when it is trusted; false without opening anything otherwise.
bool openBrowser(const QString& url);
// Ends the process at once with exit code 0.
[[noreturn]] void exitApp();
// The verified release offer of the download server ({version, signedWindows}); none when this
// build takes no releases (Linux, unless a dev or test build turns the Windows channel on). Fails
// when the offer cannot be fetched or does not verify.
QCoro::Task<std::optional<Json>> windowsRelease();
// Records that this version started (the file ORVANE_UPDATE_READY names gets the version);
// called once after the first frame.
void markUpdateReady();
// The desktop's colour-scheme preference: true for dark, false for light (also when it states no
// preference), none when it cannot be read.
std::optional<bool> desktopPrefersDark();
// Calls receiver with the desktop's colour scheme (true for dark) each time it changes, for as long
// as context lives.
void watchColourScheme(QObject* context, std::function<void(bool dark)> receiver);
// The directory holding the loaded module.
QString moduleDirectory();

}  // namespace orvane
