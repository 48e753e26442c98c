// The rules a release archive must pass, each on an archive made to break it, and for every
// refused archive the whole install: its sentence, and nothing written anywhere.
#include "windows_update_archive.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <map>

#include "run_task.h"
#include "windows_update_fixture.h"
#include "windows_update_updater.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

const std::string version = "2.0.37";
// In a ZIP entry made on Unix the upper 16 bits of the external attributes hold the file mode:
// 0120777 is a symbolic link, 0100644 below a regular file. The u suffix matters, as 0xA1FF
// shifted by 16 does not fit a signed 32-bit integer.
constexpr std::uint32_t unixLink = 0120777u << 16;
constexpr std::uint32_t unixFile = 0100644u << 16;

// Appends without replacing, so a name already present ends up in the list twice. To change an
// entry of the release, take it out with without() first.
std::vector<ZipEntry> with(std::vector<ZipEntry> entries, const std::vector<ZipEntry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}
std::vector<ZipEntry> release(const std::vector<ZipEntry>& more = {}) { return with(releaseEntries(version), more); }
// Compares the exact name; one that is not in the release removes nothing and gives back a
// complete release.
std::vector<ZipEntry> without(const std::string& name) {
  std::vector<ZipEntry> entries = releaseEntries(version);
  std::erase_if(entries, [&](const ZipEntry& e) { return e.name == name; });
  return entries;
}
// Empty files, so that just their number counts. A release has nine entries of its own: 10000 - 9
// more make exactly 10000, which passes, and 10000 - 8 make 10001, which is refused.
std::vector<ZipEntry> manyFiles(int count) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({"data/f" + std::to_string(i), ""});
  return entries;
}

// The sentence of the refusal, "" when the archive passes, "malformed" for a format error.
std::string refusal(const std::function<void()>& step) {
  // An exception of another type is not caught here and fails the calling test.
  try {
    step();
    return "";
  } catch (const UpdateException& refused) {
    return refused.what();
  } catch (const UpdateFormatError&) {
    return "malformed";
  }
}

// The archive is a function so that its bytes are built when a test reaches the case, not while
// the table is put together. expected is compared with what refusal() returns.
struct Case {
  std::string name;
  std::function<QByteArray()> archive;
  std::string expected;
};

const std::string unsafe = updateMessages::unsafeArchive;
const std::string incomplete = updateMessages::incomplete;

// Both the validation test and the install test run through this table. A case with an empty
// expected text is skipped by the install test; one with a sentence must be refused by both in the
// same words.
std::vector<Case> cases() {
  std::vector<Case> all = {
      {"a release", [] { return libzipArchive(release()); }, ""},
      {"a release with directories and a backslash name",
       [] {
         return libzipArchive(release({{"data", "", true}, {"data\\locales\\en.pak", "en"}}));
       },
       ""},
      {"VERSION with a line break",
       [] {
         // The line break is dropped before the comparison, so "2.0.37\r\n" counts as 2.0.37.
         return libzipArchive(with(without("VERSION"), {{"VERSION", version + "\r\n"}}));
       },
       ""},
      {"a link without a target is a file",
       [] {
         return libzipArchive(release({{"data/empty", "", false, {{3, unixLink}}}}));
       },
       ""},
      {"link bits from a host other than Unix",
       [] {
         // The same bits as in the link cases, but host 0 instead of 3 (Unix): there they are no
         // file mode, so the entry passes although it has content.
         return libzipArchive(release({{"data/dos", "x", false, {{0, unixLink}}}}));
       },
       ""},
      {"a Unix file",
       [] {
         return libzipArchive(release({{"data/plain", "x", false, {{3, unixFile}}}}));
       },
       ""},
      {"exactly 10000 entries", [] { return libzipArchive(release(manyFiles(10000 - 9))); }, ""},
      {"the same name twice",
       [] {
         // Written raw because libzip does not add a second entry under a name it already has. An
         // exact repeat gets its own sentence; the next two cases, equal only after folding case
         // or slashes, are refused as unsafe.
         return rawArchive(release({{"data/app.so", "again"}}));
       },
       updateMessages::duplicateEntries},
      {"names differing in case",
       [] {
         return libzipArchive(release({{"Data/App.so", "other"}}));
       },
       unsafe},
      {"names differing in the slash",
       [] {
         return libzipArchive(release({{"data\\app.so", "other"}}));
       },
       unsafe},
      {"a Unix link",
       [] {
         return libzipArchive(release({{"data/link", "/etc/passwd", false, {{3, unixLink}}}}));
       },
       unsafe},
      {"more than 10000 entries", [] { return libzipArchive(release(manyFiles(10000 - 8))); }, unsafe},
      {"over 600 MiB unpacked from a small file",
       [] {
         // Compressing 600 MiB takes a while: once per run.
         static const QByteArray bomb = libzipArchive(
             release({{"data/zeros-1", "", false, {}, 300u << 20}, {"data/zeros-2", "", false, {}, (300u << 20) + 1}}));
         // The two entries unpack to 629145600 + 1 bytes, one more than 600 MiB, while either
         // alone is about half of that: the limit applies to the sum.
         return bomb;
       },
       unsafe},
      {"declared sizes whose sum passes every integer",
       [] {
         // 600000000 is still below 600 MiB (629145600). The second size is 16 short of 2^63, so a
         // signed 64-bit total that adds before it compares would overflow and could come out
         // negative, under the limit.
         return archiveDeclaringSizes(release({{"data/big", "x"}, {"data/huge", "x"}}),
                                      {{"data/big", 600000000u}, {"data/huge", 0x7FFFFFFFFFFFFFF0u}});
       },
       unsafe},
      // Past what a signed 64-bit size holds: refused as unsafe like any other oversized entry.
      {"a declared size of 2^63",
       [] {
         return archiveDeclaringSizes(release({{"data/huge", "x"}}), {{"data/huge", 0x8000000000000000u}});
       },
       unsafe},
      {"a declared size of 2^64 - 1",
       [] {
         // Read as a signed 64-bit number this is -1, which a plain comparison with the maximum
         // would let through.
         return archiveDeclaringSizes(release({{"data/huge", "x"}}), {{"data/huge", 0xFFFFFFFFFFFFFFFFu}});
       },
       unsafe},
      {"VERSION only as a directory",
       [] {
         return libzipArchive(with(without("VERSION"), {{"VERSION", "", true}}));
       },
       incomplete},
      {"a required file in other letters",
       [] {
         // Required names are matched with their case, even though Windows itself would find the
         // file under either spelling.
         return libzipArchive(with(without("orvane_lumetra.exe"), {{"Orvane_Lumetra.exe", "x"}}));
       },
       incomplete},
      {"a required file only as a directory",
       [] {
         return libzipArchive(with(without("data/app.so"), {{"data/app.so", "", true}}));
       },
       incomplete},
      {"another version",
       [] {
         return libzipArchive(with(without("VERSION"), {{"VERSION", "2.0.38\n"}}));
       },
       updateMessages::versionMismatch},
      {"a version with a prefix",
       [] {
         return libzipArchive(with(without("VERSION"), {{"VERSION", "v2.0.37"}}));
       },
       updateMessages::versionMismatch},
      {"no archive at all", [] { return QByteArray("PK but not a ZIP archive"); }, "malformed"},
  };
  // Every unsafe name, each in an otherwise complete release; raw, as libzip writes some of them
  // differently or not at all.
  for (const char* name : {"..\\evil.dll",
                           "../evil.dll",
                           "data/../../evil.dll",
                           "/abs.dll",
                           "\\abs.dll",
                           "data/aux.txt",
                           "data/COM1",
                           "Lpt9.log",
                           "nul",
                           "a:b",
                           "C:/evil.dll",
                           "name.",
                           "data/name ",
                           "tab\there",
                           "a<b",
                           "a>b",
                           "a\"b",
                           "a|b",
                           "a?b",
                           "a*b",
                           "data/COM\u00B9.dll",
                           "LPT\u00B3",
                           "CON .txt",
                           "nul..txt",
                           "data/CONOUT$",
                           "a//b",
                           "a/./b",
                           "data//",
                           "",
                           "."})
    all.push_back({name, [name] { return rawArchive(release({{name, "x"}})); }, unsafe});
  // A NUL byte in a name, which the ZIP reader would hand over as a space.
  for (const bool utf8 : {true, false}) {
    all.push_back({std::string("a NUL byte in a name") + (utf8 ? "" : " not marked as UTF-8"),
                   [utf8] {
                     // The length is given because a string built from the bare literal would end
                     // at the NUL, leaving "data/a". The 12 bytes include the NUL.
                     ZipEntry nul{std::string("data/a\0b.dll", 12), "x"};
                     nul.utf8 = utf8;
                     return rawArchive(release({nul}));
                   },
                   unsafe});
  }
  // A control byte in a name not marked as UTF-8 (libzip will not open one so marked).
  all.push_back({"a control character",
                 [] {
                   // The literal is split because a hex escape takes every hex digit that follows:
                   // "\x01b" would be the single byte 0x1B instead of 0x01 and a "b".
                   ZipEntry control{
                       "data/a\x01"
                       "b",
                       "x"};
                   control.utf8 = false;
                   return rawArchive(release({control}));
                 },
                 unsafe});
  for (const QString& name : requiredWindowsEntries()) {
    const std::string required = name.toStdString();
    // Copies the name into the function, which runs long after this loop variable is gone.
    all.push_back({"no " + required, [required] { return libzipArchive(without(required)); }, incomplete});
  }
  return all;
}

TEST(WindowsArchive, PassesOnlyAnArchiveThatFollowsEveryRule) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = c.archive();
    EXPECT_EQ(refusal([&] { validateWindowsArchive(bytes, QString::fromStdString(version)); }), c.expected);
  }
}

TEST(WindowsArchive, ListsEntriesInArchiveOrderAndReadsThemWhole) {
  // One directory named without a slash and one file named with backslashes, to show that the
  // listing gives paths in a single form: "data/" and "data/sub/x.txt".
  const QByteArray bytes = libzipArchive(release({{"data", "", true}, {"data\\sub\\x.txt", "xyz"}}));
  const WindowsArchive archive = validateWindowsArchive(bytes, QString::fromStdString(version));
  QStringList paths;
  for (const auto& entry : archive.entries()) paths << entry.path;
  EXPECT_EQ(paths, (QStringList{"orvane_lumetra.exe", "Qt6Widgets.dll", "msvcp140.dll", "vcruntime140.dll",
                                "vcruntime140_1.dll", "data/app.so", "data/icudtl.dat", "windows-update.ps1", "VERSION",
                                "data/", "data/sub/x.txt"}));
  // The nine release files take indexes 0 to 8, so the added directory is at 9.
  EXPECT_TRUE(archive.entries()[9].directory);
  EXPECT_EQ(archive.readAll(*archive.file("data/sub/x.txt")), "xyz");
}

TEST(WindowsArchive, RefusesToReadAnEntryWhoseChecksumIsWrong) {
  // Needs an archive that stores its data uncompressed; otherwise the text would not be found in
  // the bytes and the replacement would change nothing.
  QByteArray bytes = rawArchive(release({{"data/payload.bin", "original bytes"}}));
  // Same length, other bytes: only the checksum tells.
  bytes.replace("original bytes", "replaced bytes");
  // Validation still passes: the damage in this entry comes out when it is read, not before.
  const WindowsArchive archive = validateWindowsArchive(bytes, QString::fromStdString(version));
  EXPECT_THROW(archive.readAll(*archive.file("data/payload.bin")), UpdateFormatError);
}

TEST(WindowsArchive, TellsUnsafeSegments) {
  for (const char* segment :
       {"", ".", "..", "a.", "a ", "con", "CON", "con.txt", "com0", "lpt9", "aux.", "a\x1f", "a:b", "a*b",
        // Windows takes superscript digits for digits, strips dots and spaces ending the base name,
        // and has two console devices more.
        "COM\u00B9", "com\u00B2", "lpt\u00B3.txt", "CON .txt", "CON.", "nul..txt", "aux . .log", "CONIN$",
        "conout$.txt"})
    EXPECT_TRUE(unsafeSegment(QString::fromUtf8(segment))) << segment;
  // Near misses of the names above: com10 has two digits, superscript four does not count as a
  // digit, and in "con b.txt" the space stands inside the base name, so nothing is stripped and
  // "con b" is no device.
  for (const char* segment : {"a", ".hidden", "..a", "a..b", "console", "com10", "lpt", "auxiliary.txt", "a b", "ü",
                              "com\u2074", "con b.txt", "nul_.txt", "conin", "conout$x"})
    EXPECT_FALSE(unsafeSegment(QString::fromUtf8(segment))) << segment;
}

// The whole install for each refused archive: the same sentence, and neither beside the
// installation nor anywhere in the folder around it has anything changed.
TEST(WindowsArchive, ARefusedArchiveLeavesNothingBehind) {
  TestServer server;
  ReleaseKey key;
  QTemporaryDir folder;
  const QString installation = folder.filePath("Orvane Lumetra");
  writeBytes(installation + "/orvane_lumetra.exe", "running program");
  writeBytes(installation + "/windows-update.ps1", "running script");
  // Taken once, before the first case, so anything a case leaves behind also shows up in the ones
  // after it.
  const QStringList before = listing(folder.path());
  // One fixed instant serves both the payload and the updater's clock, so slow cases cannot change
  // how the two relate.
  const auto now = std::chrono::system_clock::now();
  for (const Case& c : cases()) {
    if (c.expected.empty()) continue;
    SCOPED_TRACE(c.name);
    const QByteArray archive = c.archive();
    // The digest is that of the bad archive itself and the document is signed with the key the
    // updater is given, so the refusal has to come from the archive rules and not from a checksum
    // or signature.
    const Json payload =
        releasePayload(server.baseUrl(), version, secondsOf(now) + 3600, sha256Hex(archive).toStdString());
    server.on("GET", "/downloads/windows/latest.json", Reply{200, signedOffer(key, payload)});
    // The path spells out the version, so it has to change together with the constant at the top.
    server.on("GET", "/downloads/windows/2.0.37/Orvane-Lumetra-2.0.37-windows-x64.zip",
              Reply::raw(200, archive.toStdString(), "application/zip"));
    UpdateOptions options;
    options.releasePublicKey = key.publicKey();
    options.installation = installation;
    WindowsUpdater updater(UpdateSource{server.baseUrl(), {TestServer::caCertificate()}, [now] { return now; }},
                           options);
    // The comparison covers "malformed" too: the installer must let a format error through as it
    // is, without turning it into a sentence.
    EXPECT_EQ(refusal([&] { runTask(updater.install(), 60s); }), c.expected);
    EXPECT_FALSE(updater.staging());
    EXPECT_EQ(listing(folder.path()), before);
  }
}

}  // namespace
}  // namespace orvane::test
