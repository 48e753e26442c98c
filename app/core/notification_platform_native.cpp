#include "notification_platform_native.h"

#include <QByteArray>

namespace orvane {

int notificationIdentifier(const QString& id) {
  // FNV-1a over the UTF-8 bytes: the same in every run and on every platform (qHash is seeded).
  std::uint32_t hash = 2166136261u;
  for (char byte : id.toUtf8()) {
    // Where char is signed, a byte above 0x7F would sign-extend and flip the upper 24 bits too;
    // the cast prevents that.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  // Clearing the top bit keeps the result non-negative: an empty id leaves 0x811C9DC5, which
  // becomes 0x011C9DC5.
  return static_cast<int>(hash & 0x7FFFFFFFu);
}

}  // namespace orvane
