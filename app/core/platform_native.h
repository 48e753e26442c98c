#pragma once
// Facilities that differ by operating system; one implementation per platform.
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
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
// platform has no offer. This platform does not update itself yet, so it never has one.
QCoro::Task<std::optional<Json>> windowsRelease();
// Records that this version started; called once after the first frame.
void markUpdateReady();
// The desktop's colour-scheme preference: true for dark, false for light, none when unknown.
std::optional<bool> desktopPrefersDark();
// The directory holding the loaded module.
QString moduleDirectory();

}  // namespace orvane
