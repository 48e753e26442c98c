#pragma once
// The order in which a dashboard's next releases load, and how many at once.
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <vector>

#include "home_dashboard_next_release_state.h"

namespace orvane {

// Loads the states of one dashboard load a few at a time: those near the view first, then the
// rest from the top. A request made behind thousands of others would wait for a connection long
// past its time limit, and each one waiting holds its reply and its coroutine; a few at a time
// keep the host's connections busy all the same.
class NextReleaseQueue : public QObject {
  Q_OBJECT
 public:
  // Enough to keep Qt's six connections to the host busy while an answer is being taken in.
  static constexpr int defaultInFlight = 8;

  NextReleaseQueue(const std::vector<std::unique_ptr<NextReleaseState>>& states, int inFlight,
                   QObject* parent = nullptr);

  // Starts loading; until then nothing is requested.
  void start();
  // The states from first to last (inclusive) are near the view: they load next.
  void prefer(int first, int last);
  int inFlight() const { return running_; }

 private:
  void pump();
  // Index of the next state to load, or -1.
  int next();
  QCoro::Task<> run(NextReleaseState* state);

  const std::vector<std::unique_ptr<NextReleaseState>>& states_;
  std::vector<bool> started_;
  int limit_;
  int running_ = 0;
  bool active_ = false;
  bool pumping_ = false;
  // The rest load in order from here; everything before it has started.
  int cursor_ = 0;
  int preferFirst_ = 0;
  int preferLast_ = -1;
};

}  // namespace orvane
