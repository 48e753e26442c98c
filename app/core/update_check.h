#pragma once
// The release side of the periodic check: a verified newer release is offered once per run and,
// when the user takes it, installed and handed over to the restart. Asking and showing progress
// are the screen's: this only holds what it does and says.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "api_json.h"
#include "main_platform.h"

namespace orvane {

// A yes/no question for the user; the screen asks it with a dialog.
struct Question {
  QString title;
  QString text;
  QString confirmLabel;
  QString cancelLabel = "Cancel";
};

// Asks a question and completes with the answer; true only for the confirming action.
using Ask = std::function<QCoro::Task<bool>(Question)>;

class UpdateCheck : public QObject {
  Q_OBJECT
 public:
  explicit UpdateCheck(const Platform& platform, QObject* parent = nullptr);

  // Looks for a verified newer release not offered before in this run and asks about it; on yes,
  // updates. Completes once the question is asked, not when it is answered.
  QCoro::Task<> offerRelease();
  // Downloads, installs and restarts into the offered release; exits on success.
  QCoro::Task<> update();
  // Removes the staging folders beside the installation that no update uses (see stagingInUse);
  // done once on the turn after construction.
  void removeUnusedStaging();

  bool updating() const { return updating_; }
  // The step an update is at, empty before the first.
  const QString& status() const { return status_; }
  const QString& offeredVersion() const { return offeredVersion_; }
  // An offer waits for its answer.
  bool asking() const { return asking_; }

  // Asks whether to install an offered release; unset, the answer is no.
  Ask confirmInstall;

 signals:
  // updating or status changed.
  void changed();
  // An update ended without restarting; its sentence for the message line.
  void failed(const QString& message);

 private:
  void setStatus(const QString& status);
  QCoro::Task<> askThenUpdate(QString version);

  std::shared_ptr<ReleaseSource> releases_;
  UpdateSource source_;
  UpdateOptions options_;
  QString offeredVersion_;
  QString status_;
  bool updating_ = false;
  bool asking_ = false;
};

}  // namespace orvane
