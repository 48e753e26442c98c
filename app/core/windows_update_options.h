#pragma once
// What one self-update attempt is given: its limits and hand-off, and the download server.
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "build_settings.h"
#include "ca_certificates.h"
#include "platform_native_release.h"
#include "windows_update_fetch.h"

namespace orvane {

// How an attempt runs; the defaults are this build's key, the running executable's folder and
// the documented limits. Tests hand in their own.
struct UpdateOptions {
  // Base64, spaces ignored.
  QString releasePublicKey = QString::fromLatin1(settings::releasePublicKey);
  // Empty: the folder of the running executable.
  QString installation;
  FetchLimits fetch;
  // The coordinator's readiness file is looked for this many times, this far apart.
  int readinessTries = 100;
  std::chrono::milliseconds readinessInterval{100};
  // The offer waits until input has been quiet this long, so that it never comes up under keys
  // meant for a field, and ignores key presses and clicks for its first moments on screen.
  std::chrono::milliseconds offerIdle{std::chrono::seconds(3)};
  std::chrono::milliseconds offerArming{std::chrono::seconds(1)};
  // Starts the coordinator and ends the process once it has taken over; none, nothing can be
  // handed over.
  std::shared_ptr<Processes> processes;
};

// The download server and what it is trusted with.
struct UpdateSource {
  QString downloadBase;
  CaCertificates extraCaCertificates;
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

// This build's download server.
UpdateSource defaultUpdateSource();

}  // namespace orvane
