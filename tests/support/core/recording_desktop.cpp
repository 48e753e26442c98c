#include "recording_desktop.h"

namespace orvane {

bool RecordingDesktop::openUrl(const QUrl& url) {
  opened.push_back(url);
  return browserOpens;
}

bool RecordingDesktop::copyText(const QString& text) {
  if (clipboardWorks) copied.push_back(text);
  return clipboardWorks;
}

void RecordingDesktop::watchColourScheme(QObject* context, std::function<void(bool dark)> receiver) {
  watchedFor = context;
  watcher = std::move(receiver);
}

void RecordingDesktop::announce(bool scheme) {
  if (watchedFor && watcher) watcher(scheme);
}

namespace {
// A coroutine of its own, reading the answer when it runs; a pointer, as no class-type parameter
// may live in a coroutine frame (g++ 12).
QCoro::Task<std::optional<QString>> answerPick(const std::optional<QString>* path) { co_return *path; }
}  // namespace

QCoro::Task<std::optional<QString>> AnsweringFilePicker::pickFile(QWidget*, QString filterLabel,
                                                                  QStringList extensions) {
  requests.push_back({std::move(filterLabel), std::move(extensions)});
  return answerPick(&answer);
}

}  // namespace orvane
