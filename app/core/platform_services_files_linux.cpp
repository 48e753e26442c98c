#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "platform_services_files.h"

namespace orvane {

FileRead readUserFile(const QString& path, qint64 limit) {
  FileRead result;
  // Opened without blocking, so that a FIFO with no writer cannot hold the interface.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return result;
  }
  if (info.st_size > limit) {
    ::close(fd);
    result.outcome = FileRead::Outcome::tooLarge;
    return result;
  }
  // The size may change while reading: one byte beyond the limit is enough to know.
  QByteArray bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    bytes.append(chunk, n);
    if (bytes.size() > limit) {
      ::close(fd);
      result.outcome = FileRead::Outcome::tooLarge;
      return result;
    }
  }
  ::close(fd);
  result.outcome = FileRead::Outcome::read;
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace orvane
