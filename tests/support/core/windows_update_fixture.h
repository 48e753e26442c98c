/*
 * Makes update test inputs in memory and offers small helpers for putting files on disk and
 * looking at them afterwards. An offer starts as a JSON payload, is dumped to bytes, signed with a
 * throwaway Ed25519 key and wrapped with its signature in base64. An archive starts as a list of
 * entries, usually the complete release set with a test's changes, and goes to one of three
 * writers: one through libzip, two that lay out the ZIP records by hand. The writers share the
 * entry type but honour different fields of it. Nothing is kept between calls, so each result
 * depends only on its arguments, apart from the random key and the clock.
 */
#pragma once
// What the update tests make for themselves: a release key and signed offers, and release
// archives, written with libzip or, where libzip will not write the case, byte by byte.
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api_json.h"
#include "test_server.h"
#include "windows_update_offer.h"

namespace orvane::test {

// Owns one freshly generated key pair for its lifetime. Copying is deleted because the raw pointer
// would otherwise be freed by both copies. Two instances hold different keys, so a second one
// gives a signature that the first one's public key rejects.
class ReleaseKey {
 public:
  ReleaseKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) throw std::runtime_error("no Ed25519 key");
  }
  ~ReleaseKey() { EVP_PKEY_free(key_); }
  ReleaseKey(const ReleaseKey&) = delete;
  ReleaseKey& operator=(const ReleaseKey&) = delete;

  // The raw 32-byte public key, without any ASN.1 wrapping. The length goes in as the buffer's
  // capacity and comes back as the number of bytes written.
  QByteArray publicBytes() const {
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_, raw, &length);
    return QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(length));
  }
  // As the build setting holds it.
  QString publicKey() const { return QString::fromLatin1(publicBytes().toBase64()); }
  // Ed25519 hashes internally, so the digest argument must be null and the whole message goes
  // through the one-shot EVP_DigestSign; the update/final calls do not work with this key type.
  // The signature is 64 raw bytes.
  QByteArray sign(const QByteArray& message) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof signature;
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                   static_cast<size_t>(message.size()));
    EVP_MD_CTX_free(context);
    return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length));
  }

 private:
  EVP_PKEY* key_;
};

// The sentence this platform shows: the Windows channel's own on Windows, its own words elsewhere.
inline QString onThisPlatform(const char* windows, const char* elsewhere) {
#ifdef Q_OS_WIN
  return QString::fromUtf8(windows);
#else
  return QString::fromUtf8(elsewhere);
#endif
}

// Sets a path's modification time this far back, without following a link; false when it could not.
inline bool age(const QString& path, std::chrono::seconds back) {
  // Whole seconds only, since the nanosecond part is zero. Passing 3600 s gives a time one hour
  // before now; a negative value gives one in the future.
  const timespec at{std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - back), 0};
  // The pair is access time, then modification time; both are set to the same moment.
  const timespec times[2] = {at, at};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Unix seconds with the fraction dropped, the form releasePayload takes for expiresAt.
inline std::int64_t secondsOf(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// A payload that verifies against base at now (valid for an hour), unless a test changes it.
inline Json releasePayload(const QString& base, const std::string& version, std::int64_t expiresAt,
                           const std::string& sha256 = std::string(64, 'a')) {
  Json payload = Json::object();
  payload["version"] = version;
  // The address is derived from base and version here, so a test that later changes only the
  // version leaves the old one in the address.
  payload["url"] = windowsArchiveUrl(base, QString::fromStdString(version)).toStdString();
  payload["platform"] = "windows-x64";
  payload["expiresAt"] = expiresAt;
  payload["sha256"] = sha256;
  return payload;
}

// The signature is taken as given and not checked against the payload, so a test can pair a
// payload with a signature made for other bytes.
inline Json offerDocument(const QByteArray& payload, const QByteArray& signature) {
  Json document = Json::object();
  document["payload"] = payload.toBase64().toStdString();
  document["signature"] = signature.toBase64().toStdString();
  return document;
}

// The signature covers the raw payload bytes, not their base64 text. Since any bytes are accepted,
// a payload that is not JSON can be correctly signed too.
inline Json signedOffer(const ReleaseKey& key, const QByteArray& payload) {
  return offerDocument(payload, key.sign(payload));
}
// The JSON is dumped once and those same bytes are both signed and embedded, so key order and
// spacing cannot make the two differ.
inline Json signedOffer(const ReleaseKey& key, const Json& payload) {
  return signedOffer(key, QByteArray::fromStdString(payload.dump()));
}

// One archive member. libzipArchive ignores utf8 and marks each name as UTF-8; there directory
// wins over zeros, and zeros over content. rawArchive ignores zeros. archiveDeclaringSizes reads
// only name and content.
struct ZipEntry {
  std::string name;
  std::string content;
  // Written as a directory entry (libzip adds the slash).
  bool directory = false;
  // Host (upper byte of version made by) and external attributes.
  std::optional<std::pair<std::uint8_t, std::uint32_t>> attributes;
  // Content of that many zero bytes, made while libzip compresses it (never held).
  std::uint64_t zeros = 0;
  // rawArchive: the flag that says the name is UTF-8 (without it, readers may take a code page).
  bool utf8 = true;
};

// Every file a release needs, and VERSION holding version.
inline std::vector<ZipEntry> releaseEntries(const std::string& version, const std::string& versionText = "") {
  std::vector<ZipEntry> entries;
  for (const char* name : {"orvane_lumetra.exe", "Qt6Widgets.dll", "msvcp140.dll", "vcruntime140.dll",
                           "vcruntime140_1.dll", "data/app.so", "data/icudtl.dat", "windows-update.ps1"})
    entries.push_back({name, std::string("content of ") + name});
  // An empty versionText means "use version", so a release with an empty VERSION file has to be
  // made by editing the returned entries.
  entries.push_back({"VERSION", versionText.empty() ? version : versionText});
  return entries;
}

namespace detail {
// Read position of one all-zero entry. It is allocated by libzipArchive and deleted by zeroSource
// when libzip frees the source.
struct Zeros {
  std::uint64_t size;
  std::uint64_t offset = 0;
};

// Callback through which libzip pulls the content piece by piece. With size 10 and reads of 8
// bytes it returns 8, then 2, then 0, which signals the end.
inline zip_int64_t zeroSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* zeros = static_cast<Zeros*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // Rewinding on open lets the source be read again from the start.
      zeros->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::uint64_t n = std::min<std::uint64_t>(length, zeros->size - zeros->offset);
      std::memset(data, 0, n);
      zeros->offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = zeros->size;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_FREE:
      delete zeros;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // No seek command is announced, so libzip has to read the data in order. The -1 ends the
      // argument list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

// Bitwise CRC-32 as ZIP uses it. The unsigned loop variable matters: a signed char of 0x80 or
// above would be sign-extended and disturb the upper bits. Empty input gives 0.
inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Little-endian, as ZIP requires: 0x0800 becomes the bytes 00 08. Bits above the lowest 16 are
// dropped.
inline void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so 0x04034b50 comes out as 50 4b 03 04, the "PK" mark of a local header.
inline void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
}  // namespace detail

// Written by libzip, deflated.
inline QByteArray libzipArchive(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // The archive takes over one reference and drops it on closing; this extra one keeps the buffer
  // alive so the finished bytes can be read.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("libzip cannot write");
  for (const ZipEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.directory) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* content = nullptr;
      if (entry.zeros > 0) {
        content = zip_source_function(archive, detail::zeroSource, new detail::Zeros{entry.zeros});
      } else {
        // libzip copies nothing: the entry's text lives until zip_close.
        content = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      }
      index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_UTF_8);
      // libzip owns the source only once the add has succeeded; after a failure it is still ours
      // to free.
      if (index < 0) zip_source_free(content);
      if (index >= 0 && entry.zeros > 0)
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    }
    if (index < 0) throw std::runtime_error("libzip refused " + entry.name + ": " + zip_strerror(archive));
    if (entry.attributes)
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, entry.attributes->first,
                                       entry.attributes->second);
  }
  // The entries are read and compressed here, so zeroSource runs during this call and the entries
  // must still be alive.
  if (zip_close(archive) != 0) throw std::runtime_error("libzip could not finish the archive");
  // The size is found by seeking to the end, and the source is rewound before reading.
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

// Written byte by byte, stored: names exactly as given (duplicates, empty names, any bytes).
inline QByteArray rawArchive(const std::vector<ZipEntry>& entries) {
  using detail::put16;
  using detail::put32;
  // Local headers and data go into out while the central directory grows separately, because it
  // must follow the last entry.
  std::string out;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    const std::string name = entry.directory ? entry.name + "/" : entry.name;
    const std::uint32_t crc = detail::crc32(entry.content);
    const auto size = static_cast<std::uint32_t>(entry.content.size());
    // Taken before the local header is appended, since the central record must point at that
    // header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, entry.utf8 ? 0x0800 : 0);
    put16(out, 0);  // stored
    put16(out, 0);
    // A DOS date of 1 January 1980: month 1 shifted left by 5 plus day 1 is 0x21. Zero would be no
    // valid date, as months and days count from 1.
    put16(out, 0x21);
    put32(out, crc);
    // Compressed and uncompressed size are equal because the data is stored.
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    out += name;
    out += entry.content;
    const std::uint8_t host = entry.attributes ? entry.attributes->first : 0;
    // 0x10 is the DOS directory attribute, used unless the entry sets its own.
    const std::uint32_t external = entry.attributes ? entry.attributes->second : (entry.directory ? 0x10 : 0);
    put32(directory, 0x02014b50);
    // Host 3 (Unix) gives 0x0314: the host above, ZIP version 2.0 below.
    put16(directory, (static_cast<std::uint32_t>(host) << 8) | 20);
    put16(directory, 20);
    put16(directory, entry.utf8 ? 0x0800 : 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, external);
    put32(directory, offset);
    directory += name;
  }
  // Must be read before the directory is appended, as the end record gives the directory's start.
  // Counts are 16-bit and sizes and offsets 32-bit, so keep entries and data within those ranges.
  const auto start = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, start);
  put16(out, 0);
  return QByteArray::fromStdString(out);
}

// Stored entries whose central directory declares the given uncompressed sizes instead (in a ZIP64
// extra field), as only a hostile writer would make them.
inline QByteArray archiveDeclaringSizes(const std::vector<ZipEntry>& entries,
                                        const std::map<std::string, std::uint64_t>& sizes) {
  using detail::put16;
  using detail::put32;
  std::string out;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    const std::uint32_t crc = detail::crc32(entry.content);
    const auto size = static_cast<std::uint32_t>(entry.content.size());
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Looked up by name, so entries sharing a name all declare the same size; unlisted ones
    // declare their real size.
    const auto declared = sizes.find(entry.name);
    put32(out, 0x04034b50);
    for (std::uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) put16(out, v);
    // The local header keeps the true sizes; only the central directory differs.
    for (std::uint32_t v : {crc, size, size}) put32(out, v);
    put16(out, static_cast<std::uint32_t>(entry.name.size()));
    put16(out, 0);
    out += entry.name + entry.content;
    put32(directory, 0x02014b50);
    for (std::uint32_t v : {45u, 45u, 0u, 0u, 0u, 0x21u}) put16(directory, v);
    put32(directory, crc);
    put32(directory, size);
    // All ones tells the reader to take the real value from the ZIP64 extra field.
    put32(directory, declared == sizes.end() ? size : 0xFFFFFFFFu);
    put16(directory, static_cast<std::uint32_t>(entry.name.size()));
    // 12 bytes: a 2-byte id, a 2-byte length and the 8-byte size.
    put16(directory, declared == sizes.end() ? 0 : 12);
    for (std::uint32_t v : {0u, 0u, 0u}) put16(directory, v);
    put32(directory, 0);
    put32(directory, offset);
    directory += entry.name;
    if (declared != sizes.end()) {
      // The extra field must directly follow the name. It holds just the uncompressed size, the
      // one field marked with all ones. For 5 GiB (0x140000000) the low half is 0x40000000 and the
      // high half 1.
      put16(directory, 1);
      put16(directory, 8);
      put32(directory, static_cast<std::uint32_t>(declared->second));
      put32(directory, static_cast<std::uint32_t>(declared->second >> 32));
    }
  }
  const auto start = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054b50);
  for (std::uint32_t v : {0u, 0u, std::uint32_t(entries.size()), std::uint32_t(entries.size())}) put16(out, v);
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, start);
  put16(out, 0);
  return QByteArray::fromStdString(out);
}

// The names under folder, recursively, relative to it and sorted: what a step left on disk.
inline QStringList listing(const QString& folder) {
  QStringList names;
  QDir root(folder);
  std::vector<QString> pending = {folder};
  while (!pending.empty()) {
    const QString current = pending.back();
    pending.pop_back();
    // Hidden and System are included so leftovers such as dot files and dangling links show up
    // too.
    for (const QFileInfo& info :
         QDir(current).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
      names << root.relativeFilePath(info.absoluteFilePath());
      // A link to a folder is listed but not entered, so the walk stays under folder and cannot
      // loop.
      if (info.isDir() && !info.isSymLink()) pending.push_back(info.absoluteFilePath());
    }
  }
  // Folders are visited last found first, so only sorting gives an order a test can compare.
  names.sort();
  return names;
}

// A file that cannot be opened gives the same empty result as an empty file; check existence
// separately where that matters.
inline QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders and replaces existing content. A failed open or a short write
// throws, so a test does not go on with a broken setup.
inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace orvane::test
