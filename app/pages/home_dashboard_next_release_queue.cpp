#include "home_dashboard_next_release_queue.h"

#include <QPointer>
#include <algorithm>

#include "main_event_trace.h"

namespace orvane {

NextReleaseQueue::NextReleaseQueue(const std::vector<std::unique_ptr<NextReleaseState>>& states, int inFlight,
                                   QObject* parent)
    : QObject(parent), states_(states), started_(states.size(), false), limit_(std::max(1, inFlight)) {}

void NextReleaseQueue::start() {
  active_ = true;
  pump();
}

void NextReleaseQueue::prefer(int first, int last) {
  const int count = static_cast<int>(states_.size());
  preferFirst_ = std::clamp(first, 0, count);
  preferLast_ = std::clamp(last, -1, count - 1);
}

int NextReleaseQueue::next() {
  for (int i = std::max(preferFirst_, cursor_); i <= preferLast_; ++i)
    if (!started_[static_cast<std::size_t>(i)]) return i;
  const int count = static_cast<int>(states_.size());
  while (cursor_ < count && started_[static_cast<std::size_t>(cursor_)]) ++cursor_;
  return cursor_ < count ? cursor_ : -1;
}

void NextReleaseQueue::pump() {
  // A load that ends at once (a closed client) comes back here from inside run(): the loop that
  // is already running takes the next one, rather than a call per state deeper on the stack.
  if (pumping_) return;
  pumping_ = true;
  while (active_ && running_ < limit_) {
    const int index = next();
    if (index < 0) break;
    started_[static_cast<std::size_t>(index)] = true;
    ++running_;
    run(states_[static_cast<std::size_t>(index)].get());
  }
  pumping_ = false;
}

QCoro::Task<> NextReleaseQueue::run(NextReleaseState* state) {
  QPointer<NextReleaseQueue> self(this);
  // The state's load catches every failure; it ends (and drops its answer) if the state goes.
  co_await state->load();
  if (!self) co_return;
  --running_;
  pump();
  if (running_ == 0) startupMark(QStringLiteral("next releases all answered"));
}

}  // namespace orvane
