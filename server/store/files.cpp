/*
 * Replaces a file as a whole and reads one as a whole, throwing std::runtime_error on failure.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::server {

void writeFileAtomically(const std::filesystem::path& path, const std::string& content, mode_t mode) {
  auto temp = path;
  // The temporary file sits in the same directory because rename() cannot cross file systems.
  temp += ".tmp";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
  bool ok = ::fchmod(fd, mode) == 0;  // open() applied the umask; make the mode exact
  size_t written = 0;
  while (ok && written < content.size()) {
    // A write may take only part of the data; the next round continues after the bytes already
    // written.
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      written += size_t(n);
  }
  // The data reaches the disk before the rename exposes it. Both calls stand left of && so that
  // they run even after a failed write.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    // Copied first, because unlink() may change errno.
    std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace orvane::server
