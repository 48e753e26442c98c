// Replays fuzz corpora without libFuzzer: every file under each argument goes through the
// target once, so the inputs fuzzing found interesting stay regression tests.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  QStringList files;
  for (int i = 1; i < argc; ++i) {
    const QString path = QString::fromLocal8Bit(argv[i]);
    if (QFileInfo(path).isDir()) {
      QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next();
    } else {
      files << path;
    }
  }
  files.sort();
  // An empty or mistyped corpus would pass without testing anything.
  if (files.isEmpty()) {
    std::fprintf(stderr, "no corpus files given\n");
    return 1;
  }
  for (const QString& path : files) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
      return 1;
    }
    // A copy of exactly the input's size, so ASan sees a read past its end as libFuzzer would.
    const QByteArray bytes = file.readAll();
    auto* copy = new uint8_t[size_t(bytes.size()) + (bytes.isEmpty() ? 1 : 0)];
    std::copy(bytes.begin(), bytes.end(), copy);
    std::fprintf(stderr, "%s\n", qPrintable(QFileInfo(path).fileName()));
    LLVMFuzzerTestOneInput(copy, size_t(bytes.size()));
    delete[] copy;
  }
  std::fprintf(stderr, "replayed %lld inputs\n", static_cast<long long>(files.size()));
  return 0;
}
