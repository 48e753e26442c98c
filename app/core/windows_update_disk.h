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

// Many files written into one folder: each one reported as written, the folder once all are. The
// folder is opened before the first write, so that what finish() reports covers every write since.
class StagedWrites {
 public:
  explicit StagedWrites(const QString& folder);
  ~StagedWrites();
  StagedWrites(const StagedWrites&) = delete;
  StagedWrites& operator=(const StagedWrites&) = delete;

  void written(QFile& file);
  // Completes only once every file reported is on the disk.
  void finish();

 private:
  QString folder_;
  // The open folder, where the system needs one to report on it; -1 otherwise.
  int handle_ = -1;
};

}  // namespace orvane
