#pragma once
// The pieces of the self-update that differ by operating system or that tests replace: where
// releases come from, and the process start and exit of the hand-off.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "api_json.h"

namespace orvane {

// Where the periodic check looks for a newer release.
class ReleaseSource {
 public:
  virtual ~ReleaseSource() = default;
  // The verified offer ({version, signedWindows}); none when this build takes no releases. Fails
  // when the offer cannot be fetched or does not verify.
  virtual QCoro::Task<std::optional<Json>> offer() = 0;
};

// Starting the restart coordinator and ending this process once it has taken over.
class Processes {
 public:
  virtual ~Processes() = default;
  // Starts program with arguments in workingDirectory without waiting for it; false when it could
  // not be started.
  virtual bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory) = 0;
  // Ends the process at once with exit code 0.
  virtual void exitApp() = 0;
};

// The download server of this build (on Linux only when a dev or test build turns the Windows
// channel on; otherwise there is never an offer).
std::shared_ptr<ReleaseSource> systemReleaseSource();
std::shared_ptr<Processes> systemProcesses();

}  // namespace orvane
