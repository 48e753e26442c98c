/*
 * Looks a host name up with a time limit by letting a detached thread do the blocking call while
 * the caller waits on a condition variable. The two meet in one shared record, guarded by its
 * mutex. A failed lookup and a timeout look the same to the caller.
 */
#include "resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane::server {

std::optional<std::vector<std::string>> resolveHost(const std::string& name, std::chrono::milliseconds timeout) {
  // getaddrinfo cannot be given a deadline: it runs on a thread of its own, which the waiter
  // leaves behind when the deadline passes.
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::vector<std::string>> addresses;
  };
  // Owned by both sides, so a thread that finishes after the timeout still writes to live memory;
  // the name is copied into the lambda for the same reason.
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, name] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list one address several times, once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::optional<std::vector<std::string>> addresses;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
      addresses.emplace();
      for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes = a->ai_family == AF_INET
                                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) && inet_ntop(a->ai_family, bytes, text, sizeof text))
          addresses->push_back(text);
      }
      ::freeaddrinfo(found);
    }
    std::lock_guard lock(lookup->mutex);
    lookup->addresses = std::move(addresses);
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  std::unique_lock lock(lookup->mutex);
  // The predicate covers a lookup that finished before the wait began, and spurious wakeups.
  if (!lookup->done.wait_for(lock, timeout, [&] { return lookup->finished; })) return std::nullopt;
  return lookup->addresses;
}

}  // namespace orvane::server
