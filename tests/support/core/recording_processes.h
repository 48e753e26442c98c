#pragma once
// The update's outside world as tests drive it: the release source answers what the test says, and
// process starts and the exit are recorded instead of happening.
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "api_json.h"
#include "platform_native_release.h"

namespace orvane {

class RecordingProcesses : public Processes {
 public:
  struct Start {
    QString program;
    QStringList arguments;
    QString workingDirectory;
  };
  bool start(const QString& program, const QStringList& arguments, const QString& workingDirectory) override {
    starts.push_back({program, arguments, workingDirectory});
    return onStart ? onStart(starts.back()) : true;
  }
  void exitApp() override {
    ++exits;
    if (onExit) onExit();
  }

  std::vector<Start> starts;
  // What the started program does; false: it could not be started.
  std::function<bool(const Start&)> onStart;
  int exits = 0;
  std::function<void()> onExit;
};

class ScriptedReleaseSource : public ReleaseSource {
 public:
  using Answer = std::function<QCoro::Task<std::optional<Json>>()>;
  explicit ScriptedReleaseSource(Answer answer) : answer_(std::move(answer)) {}
  QCoro::Task<std::optional<Json>> offer() override { return answer_ ? answer_() : none(); }

 private:
  static QCoro::Task<std::optional<Json>> none() { co_return std::nullopt; }
  Answer answer_;
};

}  // namespace orvane
