// The HTTPS test server itself: what component tests of other areas rely on.
#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>

#include "api.h"
#include "run_task.h"

using namespace std::chrono_literals;
using orvane::Api;
using orvane::ApiException;
using orvane::ApiTransportError;
using orvane::Json;
using orvane::test::Reply;
using orvane::test::Request;
using orvane::test::runTask;
using orvane::test::TestServer;

namespace {

using Clock = std::chrono::steady_clock;

// The routes are registered from widest to narrowest. /api/v1/projects/options matches all three
// GET patterns and must take the exact one; /api/v1/projects/7/releases matches both prefixes and
// must take the longer. If the first match won, all three paths would answer "api".
TEST(TestServerTest, RoutesPreferExactThenLongestPrefix) {
  TestServer server;
  server.on("GET", "/api/*", Reply{200, Json{{"route", "api"}}});
  server.on("GET", "/api/v1/projects/*", Reply{200, Json{{"route", "projects"}}});
  server.on("GET", "/api/v1/projects/options", Reply{200, Json{{"route", "options"}}});
  server.on("POST", "/api/v1/echo", [](const Request& request) {
    return Reply{
        201, Json{{"got", request.json()}, {"q", request.params.count("q") ? request.params.find("q")->second : ""}}};
  });
  Api api(server.baseUrl(), server.apiOptions());

  auto route = [&](const char* path) { return runTask(api.request(path)).value()["route"].get<std::string>(); };
  EXPECT_EQ(route("/api/v1/projects/options"), "options");
  EXPECT_EQ(route("/api/v1/projects/7/releases"), "projects");
  EXPECT_EQ(route("/api/v1/other"), "api");
  // The JSON body makes this a POST, and the handler finds q already decoded: a%20b arrives as "a
  // b".
  auto echoed = runTask(api.request("/api/v1/echo?q=a%20b", Json{{"x", 1}}));
  EXPECT_EQ(echoed->dump(), R"({"got":{"x":1},"q":"a b"})");
  try {
    runTask(api.request("/nowhere"));
    ADD_FAILURE() << "an unrouted path answered";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.statusCode, 404);
  }
  // Three GETs, the echo and the 404: a request without a route is recorded too, and the client
  // does not repeat it.
  EXPECT_EQ(server.requests().size(), 5u);
}

TEST(TestServerTest, GateHoldsTheAnswerUntilOpened) {
  TestServer server;
  auto gate = server.gate();
  server.on("GET", "/held", [gate](const Request&) {
    gate->wait();
    return Reply{200, Json{{"done", true}}};
  });
  Api api(server.baseUrl(), server.apiOptions());
  auto pending = api.request("/held");
  // Without this wait the next check would prove nothing, as the task is also unfinished while the
  // request is still on its way.
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_FALSE(pending.isReady());
  gate->open();
  EXPECT_TRUE(runTask(std::move(pending)));
}

TEST(TestServerTest, ResetClosesTheConnectionWithoutAnAnswer) {
  TestServer server;
  server.on("GET", "/reset", Reply::reset());
  Api api(server.baseUrl(), server.apiOptions());
  EXPECT_THROW(runTask(api.request("/reset")), ApiTransportError);
  // A lower bound, so the test holds whether or not the client tries again after a lost
  // connection.
  EXPECT_GE(server.requestCount(), 1u);
}

// Stalled answers and idle keep-alive connections must not hold stop() for seconds.
TEST(TestServerTest, StopReleasesStallsAndOpenConnections) {
  TestServer server;
  server.on("GET", "/ok", Reply{200, Json::object()});
  server.on("GET", "/never", Reply::neverAnswer());
  server.on("GET", "/stall", Reply::stallBody());
  server.on("GET", "/gate", [gate = server.gate()](const Request&) {
    gate->wait();
    return Reply{200, Json::object()};
  });
  // A client of its own, so that the three requests below do not take over the connection meant to
  // stay idle.
  Api idle(server.baseUrl(), server.apiOptions());
  ASSERT_TRUE(runTask(idle.request("/ok")));  // leaves an idle keep-alive connection open
  Api api(server.baseUrl(), server.apiOptions());
  auto never = api.request("/never");
  auto stall = api.request("/stall");
  auto gated = api.request("/gate");
  // /ok counts along with the three pending requests. Once all four have arrived, stop() has to
  // deal with stalled answers and not with requests still under way.
  ASSERT_TRUE(server.waitForRequests(4));

  const auto start = Clock::now();
  server.stop();
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_THROW(runTask(std::move(never)), ApiTransportError);
  EXPECT_THROW(runTask(std::move(stall)), ApiTransportError);
  try {
    runTask(std::move(gated));  // a released gate may still get its answer out
  } catch (const ApiTransportError&) {
  }
}

}  // namespace
