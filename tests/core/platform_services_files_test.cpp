// Reading a file the user chose: within the limit, beyond it, and what is no regular file.
#include "platform_services_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace orvane;

namespace {
QString writeFile(const QTemporaryDir& dir, const char* name, qint64 size) {
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(size, 'x'));
  return path;
}
}  // namespace

TEST(ReadUserFile, ReadsUpToTheLimitAndRefusesWhatIsNoRegularFile) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  struct Case {
    const char* name;
    QString path;
    FileRead::Outcome outcome;
    qint64 bytes;
  };
  const std::vector<Case> cases = {
      {"at the limit", writeFile(dir, "limit.png", 2000000), FileRead::Outcome::read, 2000000},
      {"empty", writeFile(dir, "empty.png", 0), FileRead::Outcome::read, 0},
      {"one byte more", writeFile(dir, "over.png", 2000001), FileRead::Outcome::tooLarge, 0},
      {"missing", dir.filePath("missing.png"), FileRead::Outcome::failed, 0},
      {"directory", dir.path(), FileRead::Outcome::failed, 0},
      // Would block a reading interface for as long as nobody writes to it.
      {"FIFO", fifo, FileRead::Outcome::failed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileRead read = readUserFile(c.path, 2000000);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.bytes.size(), c.bytes);
  }
}
