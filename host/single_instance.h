#pragma once
// One running instance per user: the first start owns a local socket; later starts hand it
// their app link and end.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace orvane {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // Links longer than this are not links of ours and are dropped unread.
  static constexpr qint64 maxLinkBytes = 2048;

  explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);
  // Per user: the socket lives in the user's runtime directory under this name.
  static QString defaultName();

  // True when this process is the first instance (it now owns the socket).
  bool claim();
  // Hands the link (may be empty) to the running instance; true when it was delivered.
  bool forward(const QString& link, int timeoutMs = 2000);

 signals:
  // Another start asked to be shown, with the link it was given (possibly empty).
  void activated(const QString& link);

 private:
  void accept();

  QString name_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace orvane
