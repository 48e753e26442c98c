/*
 * Answers whether a process id is live by opening the process and reading its exit code.
 */
#include <windows.h>

#include "windows_update_staging.h"

namespace orvane {

bool processRunning(qint64 pid) {
  // Larger values would wrap in the DWORD cast: 0x100000004 would ask about process 4.
  if (pid <= 0 || pid > 0xFFFFFFFF) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Denied: it runs, under another account.
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // An ended process can still be opened while another handle to it exists, so opening it proves
  // nothing by itself.
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace orvane
