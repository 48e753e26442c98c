#pragma once
// Getting staged files down to the disk, not only to the system: the coordinator copies them after
// this process has gone. How differs by operating system (*_linux.cpp, *_win.cpp).
#include <QFile>
#include <QString>

namespace orvane {

// Fails with the path: what could not be done to it.
[[noreturn]] void fileFailure(const QString& what, const QString& path);

// Writes the file's buffers and gets them to the disk at once.
void flushToDisk(QFile& file);

// Many files written into one folder: each one reported as written, the folder once all are.
class StagedWrites {
 public:
  void written(QFile& file);
  // Completes only once every file reported is on the disk.
  void finish(const QString& folder);
};

}  // namespace orvane
