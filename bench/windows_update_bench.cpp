// The self-update's heavy steps beside baselines of the same run: the archive digest beside
// OpenSSL's own EVP loop over the same 250 MiB, and validating and staging an archive of 10 000
// entries (about 600 MiB unpacked) beside `unzip -q` of the same file. The install step's peak
// memory is reported against its budget: the archive, its largest entry and 64 MiB above idle.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zip.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>

#include "run_task.h"
#include "test_server.h"
#include "windows_update_archive.h"
#include "windows_update_offer.h"
#include "windows_update_updater.h"

namespace {

using orvane::Json;
using orvane::test::Reply;
using orvane::test::TestServer;

// 250 MiB is 262 144 000 bytes, a multiple of 8, so filling the buffer in 64-bit words leaves no
// tail.
constexpr qsizetype digestBytes = 250 << 20;
constexpr int archiveEntries = 10000;
// 9 991 x 62 900 is 628 433 900 bytes, against 629 145 600 for 600 MiB. Some 700 000 bytes are
// left for the small required entries, so raising this by even 100 bytes goes past 600 MiB.
constexpr int entrySize = 62900;  // 9 991 of them: just below the 600 MiB of unpacked content

// Filled on the first call and then shared, so both digest benchmarks hash the same bytes; the
// fixed seed repeats them from run to run. The buffer can start uninitialised because the loop
// overwrites all of it.
const QByteArray& digestInput() {
  static const QByteArray bytes = [] {
    QByteArray b(digestBytes, Qt::Uninitialized);
    std::mt19937_64 random(7);
    auto* words = reinterpret_cast<std::uint64_t*>(b.data());
    for (qsizetype i = 0; i < digestBytes / 8; ++i) words[i] = random();
    return b;
  }();
  return bytes;
}

void BM_Sha256Hex250MiB(benchmark::State& state) {
  const QByteArray& bytes = digestInput();
  for (auto _ : state) benchmark::DoNotOptimize(orvane::sha256Hex(bytes));
  // Reported as throughput too, which can be set directly beside the OpenSSL loop.
  state.SetBytesProcessed(state.iterations() * digestBytes);
}
BENCHMARK(BM_Sha256Hex250MiB)->Unit(benchmark::kMillisecond);

// Baseline: OpenSSL's EVP digest fed 1 MiB at a time.
void BM_OpenSslEvpLoop250MiB(benchmark::State& state) {
  const QByteArray& bytes = digestInput();
  for (auto _ : state) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    // The last step takes what is left. At 250 MiB that is again a full 1 MiB, so the minimum
    // matters only if digestBytes stops being a whole number of MiB.
    for (qsizetype offset = 0; offset < bytes.size(); offset += 1 << 20)
      EVP_DigestUpdate(context, bytes.constData() + offset,
                       static_cast<size_t>(std::min<qsizetype>(1 << 20, bytes.size() - offset)));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * digestBytes);
}
BENCHMARK(BM_OpenSslEvpLoop250MiB)->Unit(benchmark::kMillisecond);

// Text of a few hundred words in random order: it packs about as well as program files do.
std::string corpus() {
  static const char* words[] = {"orvane", "lumetra", "release", "module", "engine", "window", "render",  "layout",
                                "signal", "status",  "project", "client", "server", "update", "archive", "stage"};
  // A fixed seed gives the same text each time the archive has to be made.
  std::mt19937 random(11);
  std::string text;
  // The size is checked between words, so the text ends a few bytes past 4 MiB at most. It has to
  // stay longer than entrySize, which is subtracted from its size when the entries are cut from
  // it.
  while (text.size() < (4u << 20)) {
    text += words[random() % 16];
    text += std::to_string(random() % 1000);
    text += ' ';
  }
  return text;
}

// The archive, made once and kept beside the benchmark program.
const QString& archivePath() {
  static const QString path = [] {
    const QString file = QCoreApplication::applicationDirPath() + "/windows-update-bench-2.0.37.zip";
    // An archive from an earlier run is used as it is. After a change to the entry count, sizes,
    // text or version, delete the file, or the benchmarks go on measuring the old one.
    if (QFile::exists(file)) return file;
    // zip_source_buffer with a last argument of 0 neither copies nor frees its data, and libzip
    // reads it only in zip_close. Both strings must therefore outlive that call.
    static const std::string text = corpus();
    static const std::string version = "2.0.37";
    // Written under a temporary name and renamed once complete, so an interrupted run leaves
    // nothing that the existence check above would accept. ZIP_TRUNCATE discards a leftover
    // partial file.
    zip_t* archive = zip_open((file + ".part").toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const QString& name : orvane::requiredWindowsEntries()) {
      // VERSION holds the version string that the staging benchmark passes on; the other required
      // entries are each the first 4096 bytes of the text.
      zip_source_t* source = name == "VERSION" ? zip_source_buffer(archive, version.data(), version.size(), 0)
                                               : zip_source_buffer(archive, text.data(), 4096, 0);
      zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    }
    for (int i = 0; i < archiveEntries - orvane::requiredWindowsEntries().size(); ++i) {
      // Each entry is a different window of the text. Entry 1 starts at 7919; entry 600 would
      // start at 4 751 400 and wraps to about 620 000. The modulus keeps offset + entrySize inside
      // the text.
      const size_t offset = (static_cast<size_t>(i) * 7919) % (text.size() - entrySize);
      zip_source_t* source = zip_source_buffer(archive, text.data() + offset, entrySize, 0);
      // 500 files share a folder: entry 1234 becomes data/part2/file1234.bin.
      const std::string name = "data/part" + std::to_string(i / 500) + "/file" + std::to_string(i) + ".bin";
      const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
    }
    // The compressing and writing happen here, so this is where a failure shows. It ends the
    // program, since the remaining archive benchmarks have nothing to work on without the file.
    if (zip_close(archive) != 0) std::abort();
    QFile::rename(file + ".part", file);
    return file;
  }();
  return path;
}

QByteArray archiveBytes() {
  QFile file(archivePath());
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Baseline: Info-ZIP's unzip writing the same archive into a fresh folder.
void BM_UnzipQuiet10000Entries(benchmark::State& state) {
  // Fetched before the loop, so making the archive on a first run is not timed.
  const QString archive = archivePath();
  for (auto _ : state) {
    state.PauseTiming();
    // The folder lies beside the program, as the staging benchmark's does, so both write to the
    // same place. Creating and removing it is left out of the time.
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + "/unzip-XXXXXX");
    const QString command = "unzip -q '" + archive + "' -d '" + folder.path() + "/out'";
    state.ResumeTiming();
    // The unpacking runs in a child process, so compare wall times: the benchmark's CPU time does
    // not include it.
    if (std::system(command.toLocal8Bit().constData()) != 0) state.SkipWithError("unzip failed");
    state.PauseTiming();
    folder.remove();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UnzipQuiet10000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every rule checked, then every entry written and flushed into a fresh staging folder.
void BM_ValidateAndStage10000Entries(benchmark::State& state) {
  const QByteArray bytes = archiveBytes();
  const QString version = "2.0.37";
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + "/stage-XXXXXX");
    QDir().mkpath(folder.path() + "/installation");
    orvane::UpdateOptions options;
    options.installation = folder.path() + "/installation";
    // stage() is handed the archive bytes directly, so the source is left at its defaults.
    orvane::WindowsUpdater updater(orvane::UpdateSource{}, options);
    state.ResumeTiming();
    orvane::test::runTask(updater.stage(bytes, version), std::chrono::minutes(5));
    state.PauseTiming();
    folder.remove();
    state.ResumeTiming();
  }
  state.counters["archiveMiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ValidateAndStage10000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

// Matches the field at the start of a line and reads the number after it: for "VmRSS:", a line
// "VmRSS:   204800 kB" gives 204800, as stoll skips the blanks and stops at the unit. Pass the
// name with its colon. The result is -1 if no line matches or the file cannot be opened.
qint64 statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
  return -1;
}

// The whole install from a server that streams the file (the server holds almost nothing):
// the peak resident memory above what the program held just before, against the budget.
void BM_InstallPeakMemory(benchmark::State& state) {
  const QString archive = archivePath();
  const qint64 archiveSize = QFileInfo(archive).size();
  // The archive's bytes live only inside this lambda. Kept any longer, they would count as idle
  // memory and hide part of the install's own peak.
  const QString digest = [&] {
    const QByteArray bytes = archiveBytes();
    return orvane::sha256Hex(bytes);
  }();
  // A key pair made for this run: the private half signs the offer below, and the raw 32-byte
  // public half is given to the updater as its release key.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  unsigned char raw[32];
  size_t rawLength = sizeof raw;
  EVP_PKEY_get_raw_public_key(key, raw, &rawLength);
  TestServer server;
  Json payload = {{"version", "2.0.37"},
                  {"url", orvane::windowsArchiveUrl(server.baseUrl(), "2.0.37").toStdString()},
                  {"platform", "windows-x64"},
                  {"expiresAt", std::time(nullptr) + 3600},
                  {"sha256", digest.toStdString()}};
  // The signature covers exactly these bytes, and the same string is what gets sent in Base64.
  // Signing one dump and sending another would risk a mismatch.
  const std::string text = payload.dump();
  unsigned char signature[64];
  size_t signatureLength = sizeof signature;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 takes no separate digest and signs in a single call, hence the null digest and
  // EVP_DigestSign without update steps.
  EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(context, signature, &signatureLength, reinterpret_cast<const unsigned char*>(text.data()),
                 text.size());
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  server.on("GET", "/downloads/windows/latest.json",
            Reply{200, Json{{"payload", QByteArray::fromStdString(text).toBase64().toStdString()},
                            {"signature",
                             QByteArray(reinterpret_cast<const char*>(signature), 64).toBase64().toStdString()}}});
  const std::string file = archive.toStdString();
  server.on("GET", "/downloads/windows/2.0.37/Orvane-Lumetra-2.0.37-windows-x64.zip",
            [file](const orvane::test::Request&) {
              // Each request opens its own stream, which the callback keeps alive through the
              // shared pointer.
              auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
              return Reply::stream(
                  [in](std::size_t offset) {
                    // At most 256 KiB are held at a time. For a file of 600 000 bytes, offset 524
                    // 288 gives a last chunk of 75 712 bytes, and offset 600 000 gives an empty
                    // one.
                    std::string chunk(256 << 10, '\0');
                    in->seekg(static_cast<std::streamoff>(offset));
                    in->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                    chunk.resize(static_cast<size_t>(std::max<std::streamsize>(0, in->gcount())));
                    // A short read sets the stream's fail bit, and without this a later seek would
                    // fail.
                    in->clear();
                    return chunk;
                  },
                  200, "application/zip");
            });

  double peakMiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir folder(QCoreApplication::applicationDirPath() + "/install-XXXXXX");
    QDir().mkpath(folder.path() + "/installation");
    orvane::UpdateOptions options;
    options.installation = folder.path() + "/installation";
    options.releasePublicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64());
    orvane::WindowsUpdater updater(orvane::UpdateSource{server.baseUrl(), {TestServer::caCertificate()}}, options);
    // The high-water mark starts again at what is resident now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    // The stream above is closed at the end of its block, so the reset has been written before
    // this baseline is read.
    const qint64 idle = statusKiB("VmRSS:");
    state.ResumeTiming();
    orvane::test::runTask(updater.install(), std::chrono::minutes(5));
    state.PauseTiming();
    // The highest of the runs is kept. From an idle 204 800 KiB, a high-water mark of 460 800 KiB
    // counts as 250 MiB.
    peakMiB = std::max(peakMiB, static_cast<double>(statusKiB("VmHWM:") - idle) / 1024);
    folder.remove();
    state.ResumeTiming();
  }
  // In MiB: an archive of 200 MiB would give 200 + 0.06 + 64, about 264. A peakOfBudget above 1
  // means the budget was exceeded; it is reported and does not fail the benchmark.
  const double budgetMiB = static_cast<double>(archiveSize) / (1 << 20) + entrySize / double(1 << 20) + 64;
  state.counters["peakAboveIdleMiB"] = peakMiB;
  state.counters["budgetMiB"] = budgetMiB;
  state.counters["peakOfBudget"] = peakMiB / budgetMiB;
}
BENCHMARK(BM_InstallPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
