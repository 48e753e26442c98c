/*
 * Makes text printable and writes finished lines to standard error. The writer passes bytes
 * through unchanged, so escaping has to come first.
 */
#include "log.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace orvane::server {

std::string escapeForLog(std::string_view text, bool escapeSpace) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too: a literal \x0a in the input comes out as \x5cx0a and cannot
    // pass for an escaped line break.
    if ((byte > 0x20 || (byte == 0x20 && !escapeSpace)) && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

void writeLogLine(std::string_view text) {
  static std::mutex mutex;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  std::lock_guard lock(mutex);
  for (size_t done = 0; done < line.size();) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace orvane::server
