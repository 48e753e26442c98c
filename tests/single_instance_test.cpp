// The single instance: which directories may hold its socket, who is first, how a later start's
// link gets across, and what happens to a socket file that is already there.
#include "single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

namespace orvane {
namespace {

using Claim = SingleInstance::Claim;

QString makeDirectory(const QString& path, mode_t mode) {
  EXPECT_TRUE(QDir().mkpath(path));
  EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
  return path;
}

// The later start runs on a thread of its own: it blocks until the first instance, which needs
// this thread's event loop, has answered.
bool forwardFromAnotherStart(const SingleInstance& later, const QString& link) {
  std::future<bool> sent = std::async(std::launch::async, [&later, link] { return later.forward(link); });
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  return sent.get();
}

// A socket file whose owner is gone, as a crash leaves it: bound once, never listened on again.
void leaveStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(SingleInstanceDirectory, OnlyARealPrivateDirectoryOfThisUserIsUsed) {
  struct Case {
    const char* name;
    // Builds the state under the base folder; returns the path handed over.
    std::function<QString(const QString&)> make;
    bool accepted;
    bool needsRoot = false;
  };
  const std::vector<Case> cases = {
      {"0700", [](const QString& base) { return makeDirectory(base + "/d", 0700); }, true},
      {"readable but not writable by others", [](const QString& base) { return makeDirectory(base + "/d", 0755); },
       true},
      {"group-writable", [](const QString& base) { return makeDirectory(base + "/d", 0770); }, false},
      {"world-writable", [](const QString& base) { return makeDirectory(base + "/d", 0702); }, false},
      {"world-writable with the sticky bit", [](const QString& base) { return makeDirectory(base + "/d", 01777); },
       false},
      {"symbolic link to a private directory",
       [](const QString& base) {
         makeDirectory(base + "/target", 0700);
         EXPECT_TRUE(QFile::link(base + "/target", base + "/d"));
         return base + "/d";
       },
       false},
      {"owned by another user",
       [](const QString& base) {
         const QString path = makeDirectory(base + "/d", 0700);
         EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
         return path;
       },
       false, true},
      {"missing", [](const QString& base) { return base + "/d"; }, false},
      {"a file",
       [](const QString& base) {
         QFile file(base + "/d");
         EXPECT_TRUE(file.open(QIODevice::WriteOnly));
         return file.fileName();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can hand a folder to someone else
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString path = c.make(base.path());
    EXPECT_EQ(privateDirectoryProblem(path).isEmpty(), c.accepted) << privateDirectoryProblem(path).toStdString();
    SingleInstance instance(path);
    const Claim claim = instance.claim();
    EXPECT_EQ(claim, c.accepted ? Claim::first : Claim::alone);
    EXPECT_EQ(instance.problem().isEmpty(), c.accepted);
    if (c.accepted) {
      // The socket is in that directory, for this user only.
      struct stat socket {};
      ASSERT_EQ(::lstat(QFile::encodeName(path + "/" + SingleInstance::defaultName()).constData(), &socket), 0);
      EXPECT_TRUE(S_ISSOCK(socket.st_mode));
      EXPECT_EQ(socket.st_mode & 077, 0u);
    } else {
      // Nothing was made in the refused place, not even where a link points.
      QStringList made = QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
      made.removeAll("d");
      made.removeAll("target");
      EXPECT_TRUE(made.isEmpty()) << made.join(' ').toStdString();
      EXPECT_TRUE(QDir(base.path() + "/target").isEmpty());
      if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        EXPECT_TRUE(QDir(path).isEmpty());
      }
    }
  }
}

TEST(SingleInstanceDirectory, RuntimeDirectoryFallsBackToAPrivateFolderOfOurOwn) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  const QByteArray savedTemp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temp.path()));
  const QString own = temp.path() + QStringLiteral("/orvane-lumetra-runtime-%1").arg(::geteuid());
  struct Case {
    const char* runtime;  // nullptr: unset
    QString expected;
  };
  const std::vector<Case> cases = {
      {"/run/user/4242/", "/run/user/4242"},
      {nullptr, own},
      {"", own},
      // A relative value is no runtime directory.
      {"run/user/4242", own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runtime ? c.runtime : "(unset)");
    if (c.runtime)
      qputenv("XDG_RUNTIME_DIR", c.runtime);
    else
      qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::runtimeDirectory(), c.expected);
  }
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(privateDirectoryProblem(own).isEmpty());
  qputenv("XDG_RUNTIME_DIR", savedRuntime);
  if (savedTemp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", savedTemp);
}

TEST(SingleInstanceLink, TheSecondStartHandsItsLinkToTheFirst) {
  struct Case {
    const char* name;
    QString link;
    QString delivered;
  };
  const QString complete = "orvane-lumetra://auth/complete";
  const QString longest(int(SingleInstance::maxLinkBytes), QLatin1Char('a'));
  const std::vector<Case> cases = {
      {"the completion link", complete, complete},
      {"no link: only shown", "", ""},
      {"text beyond ASCII", "orvane-lumetra://auth/complete?name=Zoë", "orvane-lumetra://auth/complete?name=Zoë"},
      {"the longest link", longest, longest},
      // Not cut into something shorter that could be taken for another link: only shown.
      {"one byte too long", longest + "a", ""},
      {"far too long", QString(100000, QLatin1Char('a')), ""},
      {"a second line", complete + "\nmore", ""},
      {"a carriage return", complete + "\r", ""},
      {"a NUL", complete + QChar(0), ""},
  };
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString dir = makeDirectory(base.path() + "/run", 0700);
  SingleInstance first(dir);
  ASSERT_EQ(first.claim(), Claim::first);
  QSignalSpy activated(&first, &SingleInstance::activated);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    activated.clear();
    SingleInstance later(dir);
    ASSERT_EQ(later.claim(), Claim::running);
    // True only once the first instance has handled the link.
    EXPECT_TRUE(forwardFromAnotherStart(later, c.link));
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), c.delivered);
  }
}

TEST(SingleInstanceLink, MalformedMessagesAreDroppedAndNotAnswered) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"invalid UTF-8", "orvane-lumetra://\xff\xfe\n"},
      {"two lines", "orvane-lumetra://auth/complete\nsecond\n"},
      {"no line end before closing", "orvane-lumetra://auth/complete"},
      {"longer than a link", QByteArray(int(SingleInstance::maxLinkBytes) + 10, 'a') + "\n"},
  };
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  SingleInstance first(makeDirectory(base.path() + "/run", 0700));
  ASSERT_EQ(first.claim(), Claim::first);
  QSignalSpy activated(&first, &SingleInstance::activated);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLocalSocket peer;
    peer.connectToServer(first.socketPath());
    ASSERT_TRUE(peer.waitForConnected(2000));
    peer.write(c.bytes);
    peer.flush();
    if (!c.bytes.endsWith('\n')) peer.disconnectFromServer();
    // The first instance closes the connection without the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(peer.readAll().isEmpty());
    EXPECT_EQ(activated.count(), 0);
  }
}

// The framing on its own, fed whole and byte by byte: how a socket cuts the line must not change
// the outcome, and no line longer than a link is taken, however it arrives.
TEST(SingleInstanceLink, ALineIsJudgedTheSameHoweverItArrives) {
  using State = LinkLine::State;
  struct Case {
    const char* name;
    QByteArray bytes;
    State state;
    QString link;
  };
  const qsizetype most = SingleInstance::maxLinkBytes;
  const std::vector<Case> cases = {
      {"a link", "orvane-lumetra://auth/complete\n", State::taken, "orvane-lumetra://auth/complete"},
      {"an empty line", "\n", State::taken, ""},
      {"the longest link", QByteArray(most, 'a') + "\n", State::taken, QString(most, QLatin1Char('a'))},
      {"one byte longer", QByteArray(most + 1, 'a') + "\n", State::refused, ""},
      {"no line end yet", "orvane-lumetra://auth", State::reading, ""},
      {"a NUL", QByteArray("a\0b\n", 4), State::refused, ""},
  };
  for (const Case& c : cases) {
    for (const qsizetype piece : {c.bytes.size(), qsizetype(1)}) {
      SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", byte by byte" : ", whole"));
      LinkLine line;
      for (qsizetype at = 0, take = 0; at < c.bytes.size() && line.state() == State::reading; at += take) {
        take = std::min({piece, c.bytes.size() - at, line.room()});
        line.add(QByteArrayView(c.bytes).sliced(at, take));
      }
      EXPECT_EQ(line.state(), c.state);
      EXPECT_EQ(line.link(), c.link);
    }
  }
}

TEST(SingleInstanceSocket, AStaleSocketIsTakenOverAndALiveOneIsLeftAlone) {
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString dir = makeDirectory(base.path() + "/run", 0700);
  {
    SingleInstance first(dir);
    leaveStaleSocket(first.socketPath());
    SingleInstance later(dir);
    EXPECT_FALSE(later.forward("", 1000)) << "nobody answers on a stale socket";
    ASSERT_EQ(first.claim(), Claim::first);
    QSignalSpy activated(&first, &SingleInstance::activated);
    ASSERT_EQ(later.claim(), Claim::running);
    EXPECT_TRUE(forwardFromAnotherStart(later, "orvane-lumetra://auth/complete"));
    EXPECT_EQ(activated.count(), 1);
  }
  // A listener that is not ours, with no lock beside it: this start yields to it and keeps
  // its socket.
  QLocalServer foreign;
  const QString path = dir + "/" + SingleInstance::defaultName();
  QFile::remove(path);
  ASSERT_TRUE(foreign.listen(path));
  SingleInstance instance(dir);
  EXPECT_EQ(instance.claim(), Claim::running);
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_TRUE(foreign.isListening());
  QLocalSocket probe;
  probe.connectToServer(path);
  EXPECT_TRUE(probe.waitForConnected(2000)) << "the foreign socket no longer answers";
}

}  // namespace
}  // namespace orvane
