#pragma once
// Throttles for what anyone can send without signing in: password guesses (per account and per
// source address) and browser sign-in starts (per source address); and for notification sends
// (per sender). Kept in memory: a restart forgets them, which costs an attacker a restart they
// cannot cause.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::server {

// Seconds on a steady clock; tests hand in their own.
using Clock = std::function<int64_t()>;
int64_t steadySeconds();

// After `freeFailures` wrong passwords in a row on a key, every further guess on it waits: the
// delay starts at `firstDelay` and doubles with each further failure, up to `maxDelay`. A
// guess that arrives while a key waits is refused unchecked, the right password too. Guesses
// in flight count against the free ones, so parallel guesses cannot slip past the limit.
class GuessLimiter {
 public:
  struct Policy {
    int freeFailures = 5;
    int64_t firstDelay = 30;
    int64_t maxDelay = 15 * 60;
    // A key without a failure for this long is forgotten.
    int64_t forgetAfter = 30 * 60;
    size_t maxKeys = 100'000;
  };

  explicit GuessLimiter(Clock clock = steadySeconds) : GuessLimiter(Policy{}, std::move(clock)) {}
  GuessLimiter(Policy policy, Clock clock);

  // One guess on all of its keys (an account and a source address), taken before the password
  // is checked and settled exactly once. A success clears the failures of the first key only,
  // the account: it shows that its owner knows the password, nothing about the other keys. A
  // source keeps its count, so a guesser who signs in to an account of their own between
  // guesses is held all the same.
  class Guess {
   public:
    Guess(Guess&& other) noexcept;
    Guess(const Guess&) = delete;
    Guess& operator=(const Guess&) = delete;
    ~Guess();  // settles as abandoned: neither failure nor success
    void failed();
    void succeeded();

   private:
    friend class GuessLimiter;
    Guess(GuessLimiter* owner, std::vector<std::string> keys) : owner_(owner), keys_(std::move(keys)) {}
    GuessLimiter* owner_;
    std::vector<std::string> keys_;
  };

  // The guess, or the seconds to wait (at least 1) when any key is waiting.
  struct Admission {
    std::optional<Guess> guess;
    int64_t retryAfter = 0;
  };
  Admission admit(std::vector<std::string> keys);

  static std::string accountKey(const std::string& organisation, const std::string& email);
  static std::string sourceKey(const std::string& address);

 private:
  enum class Outcome { Abandoned, Failed, Succeeded };
  struct Entry {
    int failures = 0;
    int pending = 0;
    int64_t waitUntil = 0;
    int64_t lastFailure = 0;
  };
  void settle(const std::vector<std::string>& keys, Outcome outcome);
  void forgetIdle(int64_t now);

  Policy policy_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

// At most `limit` events per `window` seconds per key (a fixed window per key).
class RateLimiter {
 public:
  RateLimiter(int limit, int64_t window, Clock clock = steadySeconds);
  // 0 when the event may happen (and counts it), else the seconds until it may.
  int64_t take(const std::string& key);

 private:
  struct Window {
    int64_t start = 0;
    int count = 0;
  };
  int limit_;
  int64_t window_;
  Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Window> windows_;
};

// What the server throttles with; one per server.
struct Throttles {
  explicit Throttles(Clock clock = steadySeconds)
      : guesses(clock),
        desktopStarts(kDesktopStartsPerMinute, 60, clock),
        notificationSends(kNotificationSendsPerMinute, 60, clock) {}
  // A desktop client starts one sign-in per click; a page of people behind one address may
  // start a few each.
  static constexpr int kDesktopStartsPerMinute = 20;
  // Each send is confirmed by hand in the composer; more than this is a script or a stolen
  // session filling everybody's inbox.
  static constexpr int kNotificationSendsPerMinute = 30;
  GuessLimiter guesses;
  RateLimiter desktopStarts;
  RateLimiter notificationSends;  // per sender
};

}  // namespace orvane::server
