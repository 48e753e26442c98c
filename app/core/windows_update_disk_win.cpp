// Windows has no flush of a whole file system for an ordinary user: each staged file is flushed as
// it is written.
#include <io.h>
#include <windows.h>

#include "windows_update_disk.h"

namespace orvane {

void flushToDisk(QFile& file) {
  if (!file.flush()) fileFailure(QStringLiteral("Could not write"), file.fileName());
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) == 0)
    fileFailure(QStringLiteral("Could not flush"), file.fileName());
}

StagedWrites::StagedWrites(const QString& folder) : folder_(folder) {}

StagedWrites::~StagedWrites() = default;

void StagedWrites::written(QFile& file) { flushToDisk(file); }

void StagedWrites::finish() {}

}  // namespace orvane
