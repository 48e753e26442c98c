#include <cerrno>
#include <csignal>

#include "windows_update_staging.h"

namespace orvane {

bool processRunning(qint64 pid) {
  if (pid <= 0) return false;
  // EPERM: it runs, under another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace orvane
