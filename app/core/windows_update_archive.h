#pragma once
// Release archives: a ZIP read from its central directory in memory, and the rules an archive
// must pass before anything of it reaches the disk.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct zip;

namespace orvane {

inline constexpr qint64 maxArchiveContent = 629145600;  // bytes, uncompressed, all entries together
inline constexpr qsizetype maxArchiveEntries = 10000;

struct WindowsArchiveEntry {
  quint64 index = 0;
  // As stored; a directory's ends with a slash or a backslash.
  QString name;
  // The name with every backslash turned into a slash.
  QString path;
  // Uncompressed, as the central directory declares it.
  qint64 size = 0;
  bool directory = false;
  // Made on a Unix host with the link file type and a non-empty target.
  bool link = false;
};

// A ZIP archive over bytes held elsewhere, which must outlive it.
class WindowsArchive {
 public:
  // UpdateFormatError when the bytes are no ZIP archive.
  explicit WindowsArchive(const QByteArray& bytes);
  ~WindowsArchive();
  WindowsArchive(WindowsArchive&& other) noexcept;
  WindowsArchive(const WindowsArchive&) = delete;
  WindowsArchive& operator=(const WindowsArchive&) = delete;
  WindowsArchive& operator=(WindowsArchive&&) = delete;

  // Every entry of the central directory, in archive order.
  const std::vector<WindowsArchiveEntry>& entries() const { return entries_; }
  // The first entry of that path that is a file, if any.
  const WindowsArchiveEntry* file(const QString& path) const;
  // Hands the entry's uncompressed bytes to sink in pieces of at most chunk bytes: exactly its
  // declared size, never more, so no entry can write beyond what the central directory promised.
  // UpdateFormatError for a corrupt entry (bad checksum, fewer or more bytes than declared).
  void read(const WindowsArchiveEntry& entry, const std::function<void(QByteArrayView)>& sink,
            qint64 chunk = 1 << 20) const;
  QByteArray readAll(const WindowsArchiveEntry& entry) const;

 private:
  zip* archive_ = nullptr;
  std::vector<WindowsArchiveEntry> entries_;
};

// A name segment that Windows would not take as it stands, or would take as something else:
// empty, "." or "..", ending in a dot or a space, holding a control character or one of : < > " | ? *,
// or a device name alone or with an extension.
bool unsafeSegment(const QString& segment);
// The files every release holds, in the order they are looked for.
const QStringList& requiredWindowsEntries();

// The archive, once it has passed every rule, in order: no two entries of one name; then per
// entry the size total and entry count, no link, no absolute name, no unsafe segment, no name
// that differs from another only in case or slash; every required file; VERSION holding
// expectedVersion (white space around it aside). UpdateException with the sentence of the
// failed rule.
WindowsArchive validateWindowsArchive(const QByteArray& bytes, const QString& expectedVersion);

}  // namespace orvane
