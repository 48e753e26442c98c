#pragma once
// Reading a file the user chose, within a size limit.
#include <QByteArray>
#include <QString>

namespace orvane {

struct FileRead {
  enum class Outcome { read, tooLarge, failed };
  Outcome outcome = Outcome::failed;
  // The whole file when read.
  QByteArray bytes;
};

// Reads the regular file at path when it holds at most limit bytes. Never more than limit + 1
// bytes are read, and anything but a regular file (a FIFO, a device, a directory) fails at once
// instead of blocking.
FileRead readUserFile(const QString& path, qint64 limit);

}  // namespace orvane
