// Release archives: any bytes either pass every rule or fail with an update error, and reading an
// entry never hands over more than its central directory declares.
#include <QByteArray>
#include <cstdint>

#include "fuzz_support.h"
#include "windows_update_archive.h"
#include "windows_update_offer.h"

namespace {

using namespace orvane;

// Entries are read in small pieces, and only small ones: a few fuzzed bytes may declare gigabytes.
constexpr qint64 largestRead = 1 << 20;

void readEntries(const QByteArray& bytes) {
  try {
    const WindowsArchive archive(bytes);
    int left = 64;
    for (const WindowsArchiveEntry& entry : archive.entries()) {
      if (--left < 0) break;
      if (entry.directory || entry.size > largestRead) continue;
      qint64 delivered = 0;
      try {
        archive.read(
            entry,
            [&](QByteArrayView piece) {
              delivered += piece.size();
              fuzz::require(delivered <= entry.size, "no entry hands over more than it declares");
            },
            4096);
        fuzz::require(delivered == entry.size, "an entry read whole hands over its declared size");
      } catch (const UpdateFormatError&) {
      }
    }
  } catch (const UpdateFormatError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  readEntries(bytes);
  try {
    const WindowsArchive archive = validateWindowsArchive(bytes, QStringLiteral("2.0.37"));
    for (const WindowsArchiveEntry& entry : archive.entries()) {
      fuzz::require(!entry.link && !entry.path.startsWith(u'/'), "a passing archive holds no link or absolute name");
      for (const QString& segment : entry.path.split(u'/', Qt::SkipEmptyParts))
        fuzz::require(!unsafeSegment(segment), "a passing archive holds no unsafe name");
    }
  } catch (const UpdateException&) {
  } catch (const UpdateFormatError&) {
  }
  return 0;
}
