#pragma once
// One running instance per user: the first start owns a local socket in the user's private
// runtime directory; later starts hand it their app link and end.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace orvane {

// Why the socket must not live in `path`, or empty when it may: a real directory (not a link to
// one) of this user that nobody else can write to. Anything less lets another account take the
// name first, or swap the directory, and so keep every start of ours from running.
QString privateDirectoryProblem(const QString& path);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // Links longer than this are not links of ours and are dropped unread.
  static constexpr qint64 maxLinkBytes = 2048;
  // A later start that does not finish its line within this time is cut off.
  static constexpr int peerTimeoutMs = 3000;

  enum class Claim {
    first,    // this process is the instance; later starts reach it
    running,  // another instance answers: forward the link to it and end
    alone,    // the directory cannot be trusted (see problem()): run, unreachable by later starts
  };

  explicit SingleInstance(QString directory = runtimeDirectory(), QString name = defaultName(),
                          QObject* parent = nullptr);
  // XDG_RUNTIME_DIR, or when there is none our own folder in the temporary directory, created
  // private. Whether it may be used is decided by claim().
  static QString runtimeDirectory();
  static QString defaultName();

  Claim claim();
  // After Claim::alone: why, in one line.
  QString problem() const { return problem_; }
  QString socketPath() const;

  // Hands the link (may be empty) to the running instance and waits until it has taken it; true
  // when it did. Touches nothing but the path, so any thread may call it.
  bool forward(const QString& link, int timeoutMs = 2000) const;

 signals:
  // Another start asked to be shown, with the link it was given (possibly empty).
  void activated(const QString& link);

 private:
  void accept();

  QString directory_;
  QString name_;
  QString problem_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

// The one line a later start sends, taken in the pieces it arrives in. Kept apart from the
// socket so that the framing can be checked on its own.
class LinkLine {
 public:
  enum class State {
    reading,  // more may come
    taken,    // one whole clean line: link() holds it
    refused,  // too long, not UTF-8, a NUL, or more than one line
  };

  // The most the next piece should hold: enough to see a line end or an overlong line.
  qsizetype room() const { return SingleInstance::maxLinkBytes + 2 - buffer_.size(); }
  // Adds what one read gave. Once taken or refused, the state stays and pieces are ignored.
  State add(QByteArrayView piece);
  State state() const { return state_; }
  const QString& link() const { return link_; }

 private:
  QByteArray buffer_;
  QString link_;
  State state_ = State::reading;
};

}  // namespace orvane
