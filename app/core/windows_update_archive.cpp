#include "windows_update_archive.h"

#include <zip.h>

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "windows_update_offer.h"

namespace orvane {

namespace {

constexpr zip_uint8_t unixHost = 3;
constexpr zip_uint32_t fileTypeLink = 0xA;

[[noreturn]] void corrupt(const char* what) { throw UpdateFormatError(std::string("The release archive ") + what); }

quint64 little(QByteArrayView bytes, qsizetype at, int width) {
  quint64 value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The names of a central directory exactly as stored, from the end-of-directory record at eocd;
// none when what is there is no complete directory.
std::optional<std::vector<QByteArrayView>> storedNames(QByteArrayView bytes, qsizetype eocd, size_t expected) {
  const auto size = static_cast<quint64>(bytes.size());
  quint64 count = little(bytes, eocd + 10, 2);
  quint64 offset = little(bytes, eocd + 16, 4);
  if (count == 0xFFFF || offset == 0xFFFFFFFF || little(bytes, eocd + 12, 4) == 0xFFFFFFFF) {
    // ZIP64: the locator just before the record names the record that holds the real figures.
    if (eocd < 20 || little(bytes, eocd - 20, 4) != 0x07064b50) return std::nullopt;
    const quint64 record = little(bytes, eocd - 12, 8);
    if (record > size || size - record < 56 || little(bytes, qsizetype(record), 4) != 0x06064b50) return std::nullopt;
    count = little(bytes, qsizetype(record) + 32, 8);
    offset = little(bytes, qsizetype(record) + 48, 8);
  }
  if (count != expected) return std::nullopt;
  std::vector<QByteArrayView> names;
  names.reserve(static_cast<size_t>(count));
  for (quint64 i = 0; i < count; ++i) {
    if (offset > size || size - offset < 46 || little(bytes, qsizetype(offset), 4) != 0x02014b50) return std::nullopt;
    const quint64 nameLength = little(bytes, qsizetype(offset) + 28, 2);
    const quint64 length =
        46 + nameLength + little(bytes, qsizetype(offset) + 30, 2) + little(bytes, qsizetype(offset) + 32, 2);
    if (size - offset < length) return std::nullopt;
    names.push_back(bytes.sliced(qsizetype(offset) + 46, qsizetype(nameLength)));
    offset += length;
  }
  return names;
}

// The reader replaces a NUL byte in a stored name by a space, so "data/a\0b.dll" would pass as
// "data/a b.dll". Every end-of-directory record in reach of the end (where the reader looks) whose
// directory lists the names the reader gave, NUL for space aside, has its NUL bytes put back;
// none when no directory found there agrees with the reader.
std::optional<std::vector<QByteArray>> namesWithNul(QByteArrayView bytes, std::vector<QByteArray> read) {
  bool agreed = false;
  const qsizetype last = bytes.size() - 22;
  for (qsizetype eocd = last; eocd >= 0 && eocd >= last - 0xFFFF; --eocd) {
    if (little(bytes, eocd, 4) != 0x06054b50) continue;
    const auto stored = storedNames(bytes, eocd, read.size());
    if (!stored) continue;
    bool same = true;
    for (size_t i = 0; same && i < read.size(); ++i) {
      const QByteArrayView name = (*stored)[i];
      same = name.size() == read[i].size();
      for (qsizetype k = 0; same && k < name.size(); ++k)
        same = name[k] == read[i][k] || (name[k] == '\0' && read[i][k] == ' ');
    }
    if (!same) continue;
    agreed = true;
    for (size_t i = 0; i < read.size(); ++i)
      for (qsizetype k = 0; k < read[i].size(); ++k)
        if ((*stored)[i][k] == '\0') read[i][k] = '\0';
  }
  if (!agreed) return std::nullopt;
  return read;
}

}  // namespace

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
    std::vector<QByteArray> names;
    names.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
      // The bytes as stored, read as UTF-8: a control byte stays one, whatever code page the
      // archive claims (CP437 would turn it into a symbol that passes every rule).
      const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (!name) corrupt("has an unreadable entry");
      names.emplace_back(name);
    }
    auto stored = namesWithNul(QByteArrayView(bytes), std::move(names));
    if (!stored) corrupt("has a central directory that reads two ways");
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      zip_stat_t stat;
      zip_stat_init(&stat);
      if (zip_stat_index(archive_, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        corrupt("has an unreadable entry");
      WindowsArchiveEntry entry;
      entry.index = index;
      // A NUL byte is kept: it is a control character, which no name may hold.
      entry.name = QString::fromUtf8((*stored)[static_cast<size_t>(i)]);
      entry.path = QString(entry.name).replace('\\', '/');
      // A size past the largest qint64 is held as that: more than any archive may unpack all the
      // same, so the rules refuse it as unsafe.
      entry.size = static_cast<qint64>(std::min<zip_uint64_t>(stat.size, std::numeric_limits<qint64>::max()));
      entry.directory = entry.name.endsWith('/') || entry.name.endsWith('\\');
      zip_uint8_t host = 0;
      zip_uint32_t attributes = 0;
      if (zip_file_get_external_attributes(archive_, index, 0, &host, &attributes) != 0)
        corrupt("has an unreadable entry");
      entry.link = host == unixHost && (attributes >> 28) == fileTypeLink && entry.size > 0;
      entries_.push_back(std::move(entry));
    }
  } catch (...) {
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
  // Windows takes the superscript digits for digits, and drops the dots and spaces that end a base
  // name: "CON .txt" and "nul..txt" open the devices.
  static const QRegularExpression device(
      QStringLiteral(
          "^(con|prn|aux|nul|conin\\$|conout\\$|com[0-9\u00B9\u00B2\u00B3]|lpt[0-9\u00B9\u00B2\u00B3])[ .]*(\\.|$)"),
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
