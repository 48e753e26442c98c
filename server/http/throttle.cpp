/*
 * Holds back password guesses and other repeated events with counters per key, kept in maps behind
 * one mutex per limiter. A guess passes through GuessLimiter::admit, which looks at every key
 * before it charges any of them, and comes back as a Guess that ends in settle exactly once: by
 * its verdict or, without one, by its destructor. The Guess holds a plain pointer to its limiter,
 * so the limiter must outlive it. RateLimiter is independent of this and simply counts events in a
 * window per key.
 */
#include "throttle.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvane::server {

int64_t steadySeconds() {
  using namespace std::chrono;
  // The epoch of a steady clock is arbitrary, so only differences between two readings mean
  // anything.
  return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

GuessLimiter::GuessLimiter(Policy policy, Clock clock) : policy_(policy), clock_(std::move(clock)) {}

GuessLimiter::Guess::Guess(Guess&& other) noexcept : owner_(other.owner_), keys_(std::move(other.keys_)) {
  // Without this the moved-from guess would settle too, and the keys would lose a pending count
  // that belongs to another guess.
  other.owner_ = nullptr;
}

GuessLimiter::Guess::~Guess() {
  if (owner_) owner_->settle(keys_, Outcome::Abandoned);
}

void GuessLimiter::Guess::failed() {
  // The owner is cleared before settling, so the destructor or a second verdict finds null and
  // does nothing.
  if (auto* owner = std::exchange(owner_, nullptr)) owner->settle(keys_, Outcome::Failed);
}

void GuessLimiter::Guess::succeeded() {
  if (auto* owner = std::exchange(owner_, nullptr)) owner->settle(keys_, Outcome::Succeeded);
}

GuessLimiter::Admission GuessLimiter::admit(std::vector<std::string> keys) {
  std::lock_guard lock(mutex_);
  int64_t now = clock_();
  if (entries_.size() >= policy_.maxKeys) forgetIdle(now);
  int64_t wait = 0;
  for (const auto& key : keys) {
    auto it = entries_.find(key);
    if (it == entries_.end()) continue;
    Entry& e = it->second;
    if (e.pending == 0 && now >= e.waitUntil && now - e.lastFailure >= policy_.forgetAfter) {
      entries_.erase(it);
      continue;
    }
    // With five free failures, 3 failures and 2 pending guesses refuse a sixth for one second.
    // After a delay has run out, 5 failures and nothing pending let a single guess through.
    if (now < e.waitUntil)
      wait = std::max(wait, e.waitUntil - now);
    else if (e.failures + e.pending >= policy_.freeFailures && e.pending > 0)
      wait = std::max<int64_t>(wait, 1);  // the one guess after a delay is still being checked
  }
  // Refused before any key is charged, so a refusal leaves no pending count that nobody would
  // settle.
  if (wait > 0) return {std::nullopt, wait};
  for (const auto& key : keys) ++entries_[key].pending;
  return {Guess(this, std::move(keys)), 0};
}

void GuessLimiter::settle(const std::vector<std::string>& keys, Outcome outcome) {
  std::lock_guard lock(mutex_);
  int64_t now = clock_();
  for (size_t i = 0; i < keys.size(); ++i) {
    auto it = entries_.find(keys[i]);
    if (it == entries_.end()) continue;
    Entry& e = it->second;
    if (e.pending > 0) --e.pending;
    if (outcome == Outcome::Failed) {
      ++e.failures;
      e.lastFailure = now;
      if (e.failures >= policy_.freeFailures) {
        // With the default policy the 5th failure waits 30 s, the 6th 60 s, and the 10th 900 s,
        // since 30 << 5 = 960 is over the maximum. The cap of 30 keeps the shift in range however
        // long the failures go on.
        int doublings = std::min(e.failures - policy_.freeFailures, 30);
        e.waitUntil = now + std::min(policy_.maxDelay, policy_.firstDelay << doublings);
      }
    } else if (outcome == Outcome::Succeeded && i == 0) {
      e.failures = 0;
      e.waitUntil = 0;
    }
    if (e.pending == 0 && e.failures == 0) entries_.erase(it);
  }
}

// The caller must hold mutex_, which is not recursive.
void GuessLimiter::forgetIdle(int64_t now) {
  auto idle = [&](const Entry& e) { return e.pending == 0 && now >= e.waitUntil; };
  std::erase_if(entries_, [&](const auto& item) {
    return idle(item.second) && now - item.second.lastFailure >= policy_.forgetAfter;
  });
  // Still full: a flood of names. Keys that wait or have guesses in flight are kept.
  if (entries_.size() >= policy_.maxKeys) std::erase_if(entries_, [&](const auto& item) { return idle(item.second); });
}

// The prefix keeps account and source keys apart in the one map they share.
std::string GuessLimiter::accountKey(const std::string& organisation, const std::string& email) {
  // E-mail addresses match without regard to ASCII case, so the key must too.
  std::string key = "account\n" + organisation + "\n";
  for (char c : email) key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return key;
}

std::string GuessLimiter::sourceKey(const std::string& address) { return "source\n" + address; }

RateLimiter::RateLimiter(int limit, int64_t window, Clock clock)
    : limit_(limit), window_(window), clock_(std::move(clock)) {}

int64_t RateLimiter::take(const std::string& key) {
  std::lock_guard lock(mutex_);
  int64_t now = clock_();
  // Dropping windows that have run out loses nothing: the next event on such a key would start a
  // new one anyway.
  if (windows_.size() > 100'000)
    std::erase_if(windows_, [&](const auto& item) { return now - item.second.start >= window_; });
  Window& w = windows_[key];
  if (now - w.start >= window_) w = Window{now, 0};
  // With a limit of 20 in 60 s and a window begun at 100, the 21st event at 130 gets 160 - 130 =
  // 30. Refused events are not counted and do not extend the window.
  if (w.count >= limit_) return std::max<int64_t>(1, w.start + window_ - now);
  ++w.count;
  return 0;
}

}  // namespace orvane::server
