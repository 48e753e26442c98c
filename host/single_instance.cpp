#include "single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QTimer>
#include <functional>
#include <optional>

namespace orvane {

namespace {

constexpr char answerTaken[] = "ok\n";
constexpr qsizetype answerLength = sizeof answerTaken - 1;

int remaining(const QDeadlineTimer& deadline) { return int(std::max<qint64>(0, deadline.remainingTime())); }

// One later start's message: a single line of at most maxLinkBytes, read within a time limit.
// The answer "ok" tells the sender that the link has been handled.
class Peer : public QObject {
 public:
  Peer(QLocalSocket* socket, std::function<void(const QString&)> deliver)
      : QObject(socket), socket_(socket), deliver_(std::move(deliver)) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::disconnected, this, [this] { finish(std::nullopt); });
    connect(socket, &QLocalSocket::readyRead, this, &Peer::read);
    QTimer::singleShot(SingleInstance::peerTimeoutMs, this, [this] { finish(std::nullopt); });
    read();
  }

 private:
  void read() {
    if (done_) return;
    switch (line_.add(socket_->read(line_.room()))) {
      case LinkLine::State::reading:
        return;
      case LinkLine::State::taken:
        finish(line_.link());
        return;
      case LinkLine::State::refused:
        finish(std::nullopt);
        return;
    }
  }

  void finish(std::optional<QString> link) {
    if (done_) return;
    done_ = true;
    if (link) {
      deliver_(*link);
      socket_->write(answerTaken, answerLength);
    }
    socket_->disconnectFromServer();
  }

  QLocalSocket* socket_;
  std::function<void(const QString&)> deliver_;
  LinkLine line_;
  bool done_ = false;
};

}  // namespace

LinkLine::State LinkLine::add(QByteArrayView piece) {
  if (state_ != State::reading) return state_;
  buffer_ += piece;
  const qsizetype end = buffer_.indexOf('\n');
  if (end < 0) {
    if (buffer_.size() > SingleInstance::maxLinkBytes) state_ = State::refused;
    return state_;
  }
  // Exactly one line of at most maxLinkBytes (a read may bring more than that before its line
  // end); anything after it, malformed text or a NUL is dropped without effect.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString link = utf8.decode(buffer_.left(end));
  const bool clean =
      end <= SingleInstance::maxLinkBytes && end + 1 == buffer_.size() && !utf8.hasError() && !link.contains(QChar(0));
  if (clean) link_ = link;
  state_ = clean ? State::taken : State::refused;
  buffer_.clear();
  return state_;
}

QString privateDirectoryProblem(const QString& path) {
  if (path.isEmpty()) return QStringLiteral("no runtime directory");
  // lstat: a link is refused as such, whatever it points to.
  const QString clean = QDir::cleanPath(path);
  struct stat info {};
  if (::lstat(QFile::encodeName(clean).constData(), &info) != 0) return clean + QStringLiteral(" does not exist");
  if (S_ISLNK(info.st_mode)) return clean + QStringLiteral(" is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return clean + QStringLiteral(" is not a directory");
  if (info.st_uid != ::geteuid()) return clean + QStringLiteral(" belongs to another user");
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return clean + QStringLiteral(" can be written by other users");
  return {};
}

SingleInstance::SingleInstance(QString directory, QString name, QObject* parent)
    : QObject(parent), directory_(QDir::cleanPath(directory)), name_(std::move(name)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::runtimeDirectory() {
  // Read directly rather than through QStandardPaths, which falls back to a folder of its own
  // or changes permissions when the value is unfit; here an unfit directory is refused.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return QDir::cleanPath(runtime);
  // Not "orvane-lumetra-<uid>": earlier versions left their socket under that name here.
  const QString own = QDir::tempPath() + QStringLiteral("/orvane-lumetra-runtime-%1").arg(::geteuid());
  // A folder that exists already is kept as it is; claim() decides whether it is ours.
  ::mkdir(QFile::encodeName(own).constData(), 0700);
  return own;
}

QString SingleInstance::defaultName() { return QStringLiteral("orvane-lumetra"); }

QString SingleInstance::socketPath() const { return directory_ + QLatin1Char('/') + name_; }

SingleInstance::Claim SingleInstance::claim() {
  problem_ = privateDirectoryProblem(directory_);
  if (!problem_.isEmpty()) return Claim::alone;
  const QString path = socketPath();
  lock_ = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
  lock_->setStaleLockTime(0);
  // The lock decides who is first. Held locks never age out; one whose process has died is
  // taken over by tryLock itself.
  if (!lock_->tryLock(100)) {
    const bool held = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
    if (held) return Claim::running;
    problem_ = QStringLiteral("cannot create a lock file in ") + directory_;
    return Claim::alone;
  }
  // listen() with an access option binds beside the path and renames onto it, so it would
  // silently take the place of a socket that is there. What is there is looked at first; the
  // lock keeps any other start of ours from coming in between.
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool answered = probe.waitForConnected(1000);
    const QLocalSocket::LocalSocketError error = probe.error();
    const QString why = probe.errorString();
    probe.abort();
    // Someone answers (or is too busy to) although the lock was free, as when the lock file
    // was removed under a running instance: that instance is the one the user sees.
    if (answered || error == QLocalSocket::SocketTimeoutError) {
      lock_.reset();
      return Claim::running;
    }
    // Only a socket nobody answers on is left over from a crash.
    if (error == QLocalSocket::ConnectionRefusedError) {
      QLocalServer::removeServer(path);
    } else if (error != QLocalSocket::ServerNotFoundError) {
      problem_ = path + QStringLiteral(": ") + why;
      lock_.reset();
      return Claim::alone;
    }
  }
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(path)) return Claim::first;
  problem_ = server_.errorString();
  // Without a socket the lock would only make later starts give up; let them run as well.
  lock_.reset();
  return Claim::alone;
}

bool SingleInstance::forward(const QString& link, int timeoutMs) const {
  QByteArray bytes = link.toUtf8();
  // A link is one bounded line; anything else could be cut into a different link on the way,
  // so it is not sent and the other instance is only shown.
  if (bytes.size() > maxLinkBytes || bytes.contains('\n') || bytes.contains('\r') || bytes.contains('\0'))
    bytes.clear();
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(remaining(deadline))) return false;
  socket.write(bytes + '\n');
  while (socket.bytesToWrite() > 0)
    if (!socket.waitForBytesWritten(remaining(deadline))) return false;
  // Wait for the answer, so the link is handled before this process ends.
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() < answerLength) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining(deadline))) return false;
    answer += socket.read(answerLength - answer.size());
  }
  return answer == answerTaken;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection())
    new Peer(socket, [this](const QString& link) { emit activated(link); });
}

}  // namespace orvane
