#pragma once
// One user's inbox against the in-process server, with desktop delivery on an in-memory desktop:
// the server keeps the records, pages them and takes dismissed ones away. No widgets; the bell's
// tests build their views on top of it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api.h"
#include "memory_notification_platform.h"
#include "notification_platform_native.h"
#include "notifications_inbox.h"
#include "test_server.h"

// Waits on a condition while the event loop runs; fails the test when it does not come. The
// bound only ends a test that fails: it is wide, as a busy machine runs a test several times slower.
#ifndef WAIT_FOR
#define WAIT_FOR(condition) \
  ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, 20000)) << "waited for: " #condition
#endif

namespace orvane::test {

inline Json note(int i, bool read = false, bool hasBody = false, const char* severity = "neutral") {
  return Json{{"id", "n" + std::to_string(i)},
              {"title", "Title " + std::to_string(i)},
              {"message", "Message " + std::to_string(i)},
              {"severity", severity},
              {"read", read},
              {"hasBody", hasBody},
              {"targetName", "Harbour Portal"},
              {"createdAt", "2024-03-05T14:07:00"}};
}

inline std::vector<Json> notes(int from, int count) {
  std::vector<Json> out;
  for (int i = from; i < from + count; ++i) out.push_back(note(i));
  return out;
}

// The server's side of one user's inbox: pages of at most `pageSize` from `offset`, newest first;
// a dismissal takes the record away. Handlers run on the server's threads.
struct InboxStore {
  std::mutex mutex;
  std::vector<Json> records;
  qint64 unread = 0;
  std::size_t pageSize = 50;
  int listStatus = 200;
  std::string body = "The full text.";
};

class InboxFixture : public ::testing::Test {
 protected:
  InboxFixture() {
    server.on("GET", "/api/v1/notifications", [s = store](const Request& r) {
      std::lock_guard lock(s->mutex);
      if (s->listStatus != 200) return Reply{s->listStatus};
      const std::size_t offset = std::stoul(r.params.count("offset") ? r.params.find("offset")->second : "0");
      Json page = Json::array();
      for (std::size_t i = offset; i < s->records.size() && i < offset + s->pageSize; ++i)
        page.push_back(s->records[i]);
      return Reply{200, Json{{"notifications", page}, {"unread", s->unread}}};
    });
    server.on("GET", "/api/v1/notifications/*", [s = store](const Request&) {
      std::lock_guard lock(s->mutex);
      return Reply{200, Json{{"body", s->body}}};
    });
    server.on("POST", "/api/v1/notifications/*", [s = store](const Request& r) {
      std::lock_guard lock(s->mutex);
      const std::string prefix = "/api/v1/notifications/";
      const std::string rest = r.path.substr(prefix.size());
      const auto slash = rest.rfind('/');
      const std::string id = rest.substr(0, slash);
      if (rest.substr(slash + 1) == "dismiss")
        std::erase_if(s->records, [&id](const Json& n) { return n["id"] == id; });
      return Reply{200, Json::object()};
    });
  }
  ~InboxFixture() override {
    delete inbox;
    QTest::qWait(0);
    api.close();
    QTest::qWait(0);
    server.stop();
  }

  void serve(std::vector<Json> records, qint64 unread) {
    std::lock_guard lock(store->mutex);
    store->records = std::move(records);
    store->unread = unread;
  }
  void listStatus(int status) {
    std::lock_guard lock(store->mutex);
    store->listStatus = status;
  }

  NotificationsInbox& makeInbox(std::chrono::milliseconds poll = std::chrono::hours(1)) {
    InboxOptions options;
    options.pollInterval = poll;
    options.platform = [d = desktop] { return std::make_unique<MemoryNotificationPlatform>(d); };
    inbox = new NotificationsInbox(api, "u1", options);
    return *inbox;
  }
  NotificationsInbox& primedInbox() {
    NotificationsInbox& i = makeInbox();
    // Generous: a page of thousands takes a while under the sanitizers on a busy machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return i.primed() && !i.loading(); }, 30000));
    return i;
  }
  void loaded() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inbox->loading(); }, 30000));
  }
  std::vector<std::string> posts(const std::string& kind) const {
    std::vector<std::string> out;
    for (const Request& r : server.requests())
      if (r.method == "POST" && r.path.ends_with("/" + kind)) out.push_back(r.path);
    return out;
  }
  std::vector<std::string> listTargets() const {
    std::vector<std::string> out;
    for (const Request& r : server.requests("GET", "/api/v1/notifications")) out.push_back(r.target);
    return out;
  }
  std::vector<std::string> itemIds() const {
    std::vector<std::string> out;
    for (const SharedJson& r : inbox->items()) out.push_back((*r)["id"].get<std::string>());
    return out;
  }

  std::shared_ptr<InboxStore> store = std::make_shared<InboxStore>();
  TestServer server;
  Api api{server.baseUrl(), server.apiOptions()};
  std::shared_ptr<MemoryDesktop> desktop = std::make_shared<MemoryDesktop>();
  NotificationsInbox* inbox = nullptr;
};

}  // namespace orvane::test
