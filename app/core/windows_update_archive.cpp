/*
 * Opens a release ZIP held in memory, lists its entries and checks that it may be used as a
 * Windows update. The constructor reads the metadata of the entries once; file looks entries up
 * and read streams their contents through libzip. validateWindowsArchive refuses duplicates, then
 * unsafe names and sizes, then missing files, then a wrong version, and returns the open archive.
 * Unreadable data raises UpdateFormatError, while a broken rule raises UpdateException.
 */
#include "windows_update_archive.h"

#include <zip.h>

#include <QRegularExpression>
#include <QSet>
#include <limits>
#include <utility>

#include "windows_update_offer.h"

namespace orvane {

namespace {

constexpr zip_uint8_t unixHost = 3;
constexpr zip_uint32_t fileTypeLink = 0xA;

[[noreturn]] void corrupt(const char* what) { throw UpdateFormatError(std::string("The release archive ") + what); }

}  // namespace

// libzip reads straight from the caller's bytes without copying or owning them, so they must stay
// alive and unchanged as long as this archive is used.
WindowsArchive::WindowsArchive(const QByteArray& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    corrupt("cannot be read");
  }
  archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive_) {
    // A successful open takes over the source; after a failed one it still has to be freed here.
    zip_source_free(source);
    corrupt("is not a ZIP archive");
  }
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0) {
    zip_discard(archive_);
    corrupt("has no central directory");
  }
  entries_.reserve(static_cast<size_t>(count));
  try {
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      zip_stat_t stat;
      zip_stat_init(&stat);
      // The bytes as stored, read as UTF-8: a control byte stays one, whatever code page the
      // archive claims (CP437 would turn it into a symbol that passes every rule).
      const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
      // The size must be present and fit qint64, because later limits and reads rely on it as a
      // non-negative number.
      if (!name || zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
          stat.size > static_cast<zip_uint64_t>(std::numeric_limits<qint64>::max()))
        corrupt("has an unreadable entry");
      WindowsArchiveEntry entry;
      entry.index = index;
      entry.name = QString::fromUtf8(name);
      // Lookups and rules use this form, so "data\app.so" is found as "data/app.so"; name keeps
      // the original separators.
      entry.path = QString(entry.name).replace('\\', '/');
      entry.size = static_cast<qint64>(stat.size);
      entry.directory = entry.name.endsWith('/') || entry.name.endsWith('\\');
      zip_uint8_t host = 0;
      zip_uint32_t attributes = 0;
      if (zip_file_get_external_attributes(archive_, index, 0, &host, &attributes) != 0)
        corrupt("has an unreadable entry");
      // For Unix hosts the file mode sits in the upper 16 bits, with the file type in its top
      // four.
      entry.link = host == unixHost && (attributes >> 28) == fileTypeLink && entry.size > 0;
      entries_.push_back(std::move(entry));
    }
  } catch (...) {
    // The destructor does not run when the constructor throws, so the handle is released here.
    zip_discard(archive_);
    throw;
  }
}

WindowsArchive::~WindowsArchive() {
  if (archive_) zip_discard(archive_);
}

// Clearing the source's handle leaves one owner, so the archive is discarded once.
WindowsArchive::WindowsArchive(WindowsArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), entries_(std::move(other.entries_)) {}

// Matches the exact case and skips directories. The pointer refers into the entry list and must
// not outlive it.
const WindowsArchiveEntry* WindowsArchive::file(const QString& path) const {
  for (const auto& entry : entries_)
    if (!entry.directory && entry.path == path) return &entry;
  return nullptr;
}

// Hands the contents to sink piece by piece. Each view is valid only during its call, since the
// buffer is reused. Damage may show up after pieces were delivered, so a sink's result counts only
// once read returns. The entry must come from this archive, and chunk must be above zero.
void WindowsArchive::read(const WindowsArchiveEntry& entry, const std::function<void(QByteArrayView)>& sink,
                          qint64 chunk) const {
  zip_file_t* file = zip_fopen_index(archive_, entry.index, 0);
  if (!file) corrupt("has an entry that cannot be opened");
  QByteArray buffer(static_cast<qsizetype>(std::min<qint64>(std::max<qint64>(entry.size, 1), chunk)),
                    Qt::Uninitialized);
  qint64 remaining = entry.size;
  try {
    while (remaining > 0) {
      const zip_int64_t n =
          zip_fread(file, buffer.data(), static_cast<zip_uint64_t>(std::min<qint64>(remaining, buffer.size())));
      if (n <= 0) corrupt("has an entry shorter than declared or damaged");
      sink(QByteArrayView(buffer.constData(), static_cast<qsizetype>(n)));
      remaining -= n;
    }
    // Reading on to the end is what makes the reader check the entry's checksum; any byte more
    // than declared is a corrupt entry too.
    char beyond = 0;
    if (zip_fread(file, &beyond, 1) != 0) corrupt("has an entry longer than declared or damaged");
  } catch (...) {
    zip_fclose(file);
    throw;
  }
  // Outside the try block, because the handler would otherwise close the file a second time.
  if (zip_fclose(file) != 0) corrupt("has a damaged entry");
}

QByteArray WindowsArchive::readAll(const WindowsArchiveEntry& entry) const {
  QByteArray bytes;
  // Reserves the declared size before reading anything, so limits on that size have to be checked
  // beforehand.
  bytes.reserve(static_cast<qsizetype>(entry.size));
  read(entry, [&bytes](QByteArrayView piece) { bytes.append(piece); });
  return bytes;
}

bool unsafeSegment(const QString& segment) {
  if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return true;
  // Windows drops trailing dots and spaces, so "a.dll." would land on "a.dll".
  if (segment.endsWith('.') || segment.endsWith(' ')) return true;
  for (const QChar c : segment) {
    if (c.unicode() < 0x20) return true;
    switch (c.unicode()) {
      case ':':
      case '<':
      case '>':
      case '"':
      case '|':
      case '?':
      case '*':
        return true;
      default:
        break;
    }
  }
  // Device names stay reserved with an extension: "nul" and "NUL.txt" match, "console" does not.
  static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\.|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
  return device.match(segment).hasMatch();
}

// Spelling and case must equal the archive's paths, because file compares them exactly.
const QStringList& requiredWindowsEntries() {
  static const QStringList required = {
      QStringLiteral("orvane_lumetra.exe"), QStringLiteral("Qt6Widgets.dll"),     QStringLiteral("msvcp140.dll"),
      QStringLiteral("vcruntime140.dll"),   QStringLiteral("vcruntime140_1.dll"), QStringLiteral("data/app.so"),
      QStringLiteral("data/icudtl.dat"),    QStringLiteral("windows-update.ps1"), QStringLiteral("VERSION"),
  };
  return required;
}

WindowsArchive validateWindowsArchive(const QByteArray& bytes, const QString& expectedVersion) {
  WindowsArchive archive(bytes);
  const auto& entries = archive.entries();

  QSet<QString> names;
  for (const auto& entry : entries) names.insert(entry.name);
  // Compares the names as stored; those differing only in case or separator are caught by the
  // folded set below.
  if (static_cast<size_t>(names.size()) != entries.size()) throw UpdateException(updateMessages::duplicateEntries);

  qint64 total = 0;
  QSet<QString> folded;
  for (const auto& entry : entries) {
    // Compared before adding: a declared size may be anything up to the largest integer.
    bool unsafe = entry.size > maxArchiveContent - total || entries.size() > static_cast<size_t>(maxArchiveEntries) ||
                  entry.link || entry.path.startsWith('/');
    if (!unsafe) {
      total += entry.size;
      QString trimmed = entry.path;
      // A directory such as "data/" would otherwise split into "data" and an empty segment, which
      // is refused. Only one slash is removed, so "data//" still fails.
      if (trimmed.endsWith('/')) trimmed.chop(1);
      for (const QString& segment : trimmed.split('/')) {
        if (unsafeSegment(segment)) {
          unsafe = true;
          break;
        }
      }
    }
    if (!unsafe) {
      // Windows file names normally ignore case, so "Data/app.so" and "data/app.so" would
      // overwrite each other.
      const QString lower = entry.path.toLower();
      unsafe = folded.contains(lower);
      folded.insert(lower);
    }
    if (unsafe) throw UpdateException(updateMessages::unsafeArchive);
  }

  for (const QString& required : requiredWindowsEntries())
    if (!archive.file(required)) throw UpdateException(updateMessages::incomplete);

  // The loop above has established that VERSION exists, so the pointer is not null. Trimming
  // allows a final newline in the file.
  const QString version = QString::fromUtf8(archive.readAll(*archive.file(QStringLiteral("VERSION")))).trimmed();
  if (version != expectedVersion) throw UpdateException(updateMessages::versionMismatch);
  // The result still reads from bytes, which the caller must keep alive.
  return archive;
}

}  // namespace orvane
