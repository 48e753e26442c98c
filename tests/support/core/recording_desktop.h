#pragma once
// The desktop, the file picker and the app links as tests drive them: what the program asked of
// them is recorded, and the answers are set by the test.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "platform_native.h"

namespace orvane {

class RecordingDesktop : public Desktop {
 public:
  bool openUrl(const QUrl& url) override;
  bool copyText(const QString& text) override;
  std::optional<bool> prefersDark() override { return dark; }
  void watchColourScheme(QObject* context, std::function<void(bool dark)> receiver) override;
  // The desktop switches to the scheme: tells the watcher, while its context lives.
  void announce(bool dark);

  // Every URL asked for, opened or not; false: the browser cannot be started.
  std::vector<QUrl> opened;
  bool browserOpens = true;
  // Every text put on the clipboard; false: the clipboard refuses.
  std::vector<QString> copied;
  bool clipboardWorks = true;
  std::optional<bool> dark;
  // The last watcher and what it lives for.
  QPointer<QObject> watchedFor;
  std::function<void(bool dark)> watcher;
};

class AnsweringFilePicker : public FilePicker {
 public:
  struct Request {
    QString filterLabel;
    QStringList extensions;
  };
  QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString filterLabel, QStringList extensions) override;

  // What the user picks: the path of a file, none for a cancel.
  std::optional<QString> answer;
  std::vector<Request> requests;
};

class RecordingLinks : public AppLinks {
 public:
  void subscribe(std::function<void(const QString& link)> subscriber) override { receiver = std::move(subscriber); }
  std::function<void(const QString& link)> receiver;
};

}  // namespace orvane
