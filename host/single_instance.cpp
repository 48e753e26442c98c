#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <unistd.h>

namespace orvane {

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultName() { return QStringLiteral("orvane-lumetra-%1").arg(getuid()); }

bool SingleInstance::claim() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  lock_ = std::make_unique<QLockFile>(QDir(dir).filePath(name_ + ".lock"));
  lock_->setStaleLockTime(0);
  // The lock decides who is first. Held locks never age out; one whose process has died is
  // taken over by tryLock itself.
  if (!lock_->tryLock(100)) return false;
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_)) {
    // A socket file left behind by a crash: nobody answers on it any more.
    QLocalServer::removeServer(name_);
    if (!server_.listen(name_)) return false;
  }
  return true;
}

bool SingleInstance::forward(const QString& link, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(timeoutMs)) return false;
  QByteArray bytes = link.toUtf8().left(maxLinkBytes) + '\n';
  socket.write(bytes);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    auto* buffer = new QByteArray;
    QPointer<QLocalSocket> guard(socket);
    auto finish = [this, socket, buffer](bool deliver) {
      if (deliver) {
        QByteArray line = buffer->left(buffer->indexOf('\n') >= 0 ? buffer->indexOf('\n') : buffer->size());
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString link = utf8.decode(line);
        // Malformed input is dropped without effect.
        if (!utf8.hasError() && !link.contains(QChar(0))) emit activated(link);
      }
      buffer->clear();
      socket->disconnect(this);
      socket->deleteLater();
    };
    connect(socket, &QLocalSocket::readyRead, this, [socket, buffer, finish] {
      buffer->append(socket->readAll());
      if (buffer->size() > maxLinkBytes + 1) {
        finish(false);
        socket->abort();
      } else if (buffer->contains('\n')) {
        finish(true);
      }
    });
    connect(socket, &QLocalSocket::disconnected, this, [socket, buffer, finish] {
      if (!buffer->isEmpty()) finish(buffer->contains('\n'));
      else socket->deleteLater();
    });
    connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
    // A peer that never finishes its line is not waited for.
    QTimer::singleShot(3000, socket, [socket] { socket->abort(); });
  }
}

}  // namespace orvane
