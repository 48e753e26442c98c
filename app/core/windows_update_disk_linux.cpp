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

// A write-back error is reported to a descriptor opened before it happened: the folder is opened
// first, so the one syncfs at the end reports every failed write of the staging.
StagedWrites::StagedWrites(const QString& folder) : folder_(folder) {
  handle_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle_ < 0) fileFailure(QStringLiteral("Could not open"), folder);
}

StagedWrites::~StagedWrites() {
  if (handle_ >= 0) ::close(handle_);
}

void StagedWrites::written(QFile& file) {
  if (!file.flush()) fileFailure(QStringLiteral("Could not write"), file.fileName());
}

void StagedWrites::finish() {
  if (::syncfs(handle_) != 0) fileFailure(QStringLiteral("Could not flush"), folder_);
}

}  // namespace orvane
