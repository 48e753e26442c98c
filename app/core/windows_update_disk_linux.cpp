// On Linux one syncfs of the staging folder's file system after the last write gets every staged
// file to the disk at once, instead of a journal commit per file (ten thousand entries made that
// the slowest part of staging).
#include <fcntl.h>
#include <unistd.h>

#include "windows_update_disk.h"

namespace orvane {

void flushToDisk(QFile& file) {
  if (!file.flush()) fileFailure(QStringLiteral("Could not write"), file.fileName());
  if (::fsync(file.handle()) != 0) fileFailure(QStringLiteral("Could not flush"), file.fileName());
}

void StagedWrites::written(QFile& file) {
  if (!file.flush()) fileFailure(QStringLiteral("Could not write"), file.fileName());
}

void StagedWrites::finish(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::syncfs(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) fileFailure(QStringLiteral("Could not flush"), folder);
}

}  // namespace orvane
