#include "api.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "run_task.h"
#include "test_server.h"

using namespace std::chrono_literals;
using orvane::Api;
using orvane::ApiException;
using orvane::ApiFormatError;
using orvane::ApiTransportError;
using orvane::CaCertificates;
using orvane::Json;
using orvane::listIn;
using orvane::pathSegment;
using orvane::readJson;
using orvane::recordsIn;
using orvane::test::Reply;
using orvane::test::runTask;
using orvane::test::TestServer;

namespace {

using Clock = std::chrono::steady_clock;
using Result = QCoro::Task<std::optional<Json>>;

// The failure of type E that the task ends with; none (and a test failure) for any other outcome.
template <typename E>
std::optional<E> failureOf(Result task) {
  try {
    auto value = runTask(std::move(task));
    ADD_FAILURE() << "succeeded with " << (value ? value->dump() : "no body");
  } catch (const E& error) {
    return error;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "failed otherwise: " << error.what();
  }
  return std::nullopt;
}

class ApiTest : public ::testing::Test {
 protected:
  TestServer server;
  std::unique_ptr<Api> api = std::make_unique<Api>(server.baseUrl(), server.apiOptions(10s));
};

TEST(PathSegments, IdentifiersStayOneSegmentAndDotSegmentsAreRefused) {
  EXPECT_EQ(pathSegment("p-1_x.y~z"), "p-1_x.y~z");
  EXPECT_EQ(pathSegment("../admin?x=1#y"), "..%2Fadmin%3Fx%3D1%23y");
  EXPECT_EQ(pathSegment("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(pathSegment("..."), "...");
  // Qt resolves these however they are encoded, so they would name another path.
  for (const char* id : {"", ".", ".."}) EXPECT_THROW(pathSegment(id), std::invalid_argument) << id;
}

TEST(AnswerLists, RecordsUnderTheirKeyOrAFormatError) {
  const Json answer = Json::parse(R"({"projects":[{"id":"a"},{"id":"b"}],"count":2,"none":null})");
  const auto records = recordsIn(answer, "projects");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ((*records[1])["id"], "b");
  EXPECT_EQ(listIn(answer, "projects").size(), 2u);
  for (const char* key : {"count", "none", "missing"}) EXPECT_THROW(listIn(answer, key), ApiFormatError) << key;
  EXPECT_THROW(listIn(Json::array(), "projects"), ApiFormatError);
}

std::string nested(int levels, const char* open = "[", const char* close = "]") {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += "0";
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonReader, RefusesNestingDeeperThanTheLimitWhileParsing) {
  const std::string pairs64 = nested(64, "{\"a\":[", "]}");  // 128 levels of objects and arrays
  struct Case {
    std::string text;
    bool read;
  };
  const Case cases[] = {
      {nested(128), true},
      {nested(129), false},
      {pairs64, true},
      {"[" + pairs64 + "]", false},
      {"[1,[2,[3]],{\"b\":" + nested(126) + "}]", true},
      {"[1,[2,[3]],{\"b\":" + nested(127) + "}]", false},
      {nested(15000), false},
      {nested(15000, "{\"a\":", "}"), false},
      {"[[[0]]", false},
      {"{\"a\":\"\xC3\"}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes)");
    EXPECT_EQ(readJson(c.text).has_value(), c.read);
  }
  EXPECT_TRUE(readJson(nested(16), 16));
  EXPECT_FALSE(readJson(nested(17), 16));
}

// Documents of one shape, n repeats: many small objects, one wide object, many numbers, long text.
std::string shaped(const std::string& shape, int n) {
  std::string text;
  if (shape == "objects") {
    text = "{\"a\":[";
    for (int i = 0; i < n; ++i) text += i ? ",{}" : "{}";
    text += "]}";
  } else if (shape == "members") {
    text = "{";
    for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    text += "}";
  } else if (shape == "numbers") {
    text = "[";
    for (int i = 0; i < n; ++i) text += i ? ",1" : "1";
    text += "]";
  } else {
    text = "[\"" + std::string(static_cast<size_t>(n), 'x') + "\"]";
  }
  return text;
}

// Each shape is read with the answers' limits in time linear in its size: before, 100 000 small
// objects or a 100 000-member object took minutes, far past the test's time limit.
TEST(JsonReader, ReadsEveryShapeUpToItsCountsAndRefusesMore) {
  struct Case {
    std::string shape;
    int n;
    bool read;
  };
  const Case cases[] = {
      {"objects", 99'998, true},  // with the outer object and array: 100 000 containers
      {"objects", 99'999, false}, {"members", 100'000, true}, {"numbers", 200'000, true}, {"text", 1'000'000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape + " x" + std::to_string(c.n));
    EXPECT_EQ(readJson(shaped(c.shape, c.n)).has_value(), c.read);
  }
  const std::optional<Json> wide = readJson(shaped("members", 100'000));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size(), 100'000u);
  EXPECT_EQ(wide->begin().key(), "k0");
  EXPECT_EQ((*wide)["k99999"], 0);
  // Values are counted as well as containers: elements and members alike.
  orvane::JsonLimits values = orvane::answerJsonLimits;
  values.maxValues = 200'001;
  EXPECT_TRUE(readJson(shaped("numbers", 200'000), values));
  EXPECT_FALSE(readJson(shaped("numbers", 200'001), values));
  EXPECT_FALSE(readJson(shaped("members", 200'001), values));
}

TEST(JsonReader, KeepsKeyOrderAndTheParsersOwnMeaning) {
  const std::optional<Json> read =
      readJson(R"({"b":1,"a":[1,-2,3.5,"x",null,true,{}],"c":{"d":18446744073709551615}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->dump(), R"({"b":1,"a":[1,-2,3.5,"x",null,true,{}],"c":{"d":18446744073709551615}})");
  EXPECT_TRUE((*read)["b"].is_number_integer());
  EXPECT_TRUE((*read)["a"][2].is_number_float());
  // A repeated name keeps its first place and its last value, as the parser's own objects do.
  EXPECT_EQ(readJson(R"({"a":1,"b":2,"a":3})")->dump(), R"({"a":3,"b":2})");
  EXPECT_EQ(readJson(R"({"a":{"x":1},"a":[2]})")->dump(), R"({"a":[2]})");
  for (const char* bad : {"", " ", "{", "[1,]", "{\"a\"}", "1 2", "[1]x", "{\"a\":1,}", "nul", "\"\\u12\""})
    EXPECT_FALSE(readJson(bad)) << bad;
  const orvane::JsonLimits small{4, 3, 10};
  EXPECT_TRUE(readJson("[[],{}]", small));
  EXPECT_FALSE(readJson("[[],{},[]]", small));
  EXPECT_TRUE(readJson("[1,2,3,4,5,6,7,8,9]", small));
  EXPECT_FALSE(readJson("[1,2,3,4,5,6,7,8,9,10]", small));
}

TEST_F(ApiTest, GetWithoutDataPostWithData) {
  server.on("GET", "/api/v1/projects", Reply{200, Json{{"b", 1}, {"a", Json::array({1, 2})}}});
  server.on("POST", "/api/v1/projects/update", Reply{200, Json{{"ok", true}}});

  auto got = runTask(api->request("/api/v1/projects?q=a%20b&x=1"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dump(), R"({"b":1,"a":[1,2]})");  // key order kept

  EXPECT_TRUE(runTask(api->request("/api/v1/projects/update", Json::object())));
  EXPECT_TRUE(runTask(api->request("/api/v1/projects/update", Json{{"name", "Zoë"}, {"id", 7}})));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  const auto& get = requests[0];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.path, "/api/v1/projects");
  EXPECT_EQ(get.query, "q=a%20b&x=1");
  EXPECT_EQ(get.body, "");
  EXPECT_FALSE(get.hasHeader("Content-Type"));

  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].body, "{}");
  EXPECT_EQ(requests[2].body, "{\"name\":\"Zo\xC3\xAB\",\"id\":7}");
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_FALSE(request.hasHeader("Authorization"));
  }
  for (const auto& post : {requests[1], requests[2]}) EXPECT_EQ(post.header("Content-Type"), "application/json");
}

TEST_F(ApiTest, TokenIsReadWhenTheRequestIsBuilt) {
  server.on("GET", "/*", Reply::empty(204));
  api->token = "first";
  auto first = api->request("/first");
  api->token = "second";
  auto second = api->request("/second");
  api->token.reset();
  auto anonymous = api->request("/anonymous");
  runTask(std::move(first));
  runTask(std::move(second));
  runTask(std::move(anonymous));

  ASSERT_EQ(server.requests("GET", "/first").size(), 1u);
  EXPECT_EQ(server.requests("GET", "/first")[0].header("Authorization"), "Bearer first");
  ASSERT_EQ(server.requests("GET", "/second").size(), 1u);
  EXPECT_EQ(server.requests("GET", "/second")[0].header("Authorization"), "Bearer second");
  ASSERT_EQ(server.requests("GET", "/anonymous").size(), 1u);
  EXPECT_FALSE(server.requests("GET", "/anonymous")[0].hasHeader("Authorization"));
}

TEST_F(ApiTest, EmptySuccessBodiesYieldNone) {
  for (int status : {200, 201, 204}) {
    SCOPED_TRACE(status);
    server.on("GET", "/empty", Reply::empty(status));
    EXPECT_EQ(runTask(api->request("/empty")), std::nullopt);
  }
}

TEST_F(ApiTest, StatusOutsideSuccessFailsWithThatStatus) {
  server.on("GET", "/target", Reply{200, Json::object()});
  struct Case {
    int status;
    Reply reply;
  };
  const Case cases[] = {
      {302, Reply::redirect(server.baseUrl().toStdString() + "/target")},
      {401, Reply{401, Json{{"error", "expired"}}}},
      {500, Reply{500, Json{{"detail", "ignored"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server.on("GET", "/call", c.reply);
    auto error = failureOf<ApiException>(api->request("/call"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->statusCode, c.status);
    EXPECT_EQ(std::string(error->what()), "Server request failed (" + std::to_string(c.status) + ")");
  }
  EXPECT_TRUE(server.requests("GET", "/target").empty());
}

TEST_F(ApiTest, BodyThatIsNotAnObjectFails) {
  for (const char* body : {"[1,2]", "42", "\"text\"", "null", "{\"a\":", "not json", "{\"a\":\"\xC3\"}"}) {
    SCOPED_TRACE(body);
    server.on("GET", "/body", Reply::raw(200, body));
    EXPECT_TRUE(failureOf<ApiFormatError>(api->request("/body")));
  }
}

TEST_F(ApiTest, AnswerNestedTooDeeplyIsAFormatError) {
  server.on("GET", "/deep", Reply::raw(200, nested(15000, "{\"a\":", "}")));
  EXPECT_TRUE(failureOf<ApiFormatError>(api->request("/deep")));
  server.on("GET", "/deep", Reply::raw(200, nested(128, "{\"a\":", "}")));
  EXPECT_TRUE(runTask(api->request("/deep")));
}

// The limit counts the body as it arrives (after decompression), whether a length was declared
// or not, and whatever the status.
TEST_F(ApiTest, BodiesOverTheLimitAreTransportErrors) {
  constexpr qint64 limit = 4096;
  auto options = server.apiOptions(10s);
  options.bodyLimit = limit;
  Api small(server.baseUrl(), options);
  auto streamed = [](std::string body, int status = 200) {
    return Reply::stream([body](std::size_t offset) { return offset < body.size() ? body.substr(offset, 1000) : ""; },
                         status);
  };
  auto object = [](qint64 size) { return "{\"a\":\"" + std::string(size - 8, 'x') + "\"}"; };
  struct Case {
    const char* name;
    Reply reply;
    bool fits;
  };
  const Case cases[] = {
      {"at the limit", Reply::raw(200, object(limit)), true},
      {"one byte over", Reply::raw(200, object(limit + 1)), false},
      {"chunked, at the limit", streamed(object(limit)), true},
      {"chunked, one byte over", streamed(object(limit + 1)), false},
      {"an error status's body over the limit", Reply::raw(500, object(limit + 1)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/big", c.reply);
    if (c.fits) {
      EXPECT_TRUE(runTask(small.request("/big")));
    } else {
      EXPECT_TRUE(failureOf<ApiTransportError>(small.request("/big")));
    }
  }
}

TEST_F(ApiTest, HugeBodiesEndAtSixteenMebibytes) {
  constexpr std::size_t limit = 16 * 1024 * 1024;
  EXPECT_EQ(orvane::ApiOptions{}.bodyLimit, qint64(limit));
  const std::string chunk(256 * 1024, ' ');
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {
      // Failing at once: the body is never sent, so only the 10 s limit would end it otherwise.
      {"declared over the limit", Reply::stallBody(200, limit + 1)},
      {"endless, no length", Reply::stream([chunk](std::size_t) { return chunk; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("GET", "/huge", c.reply);
    const auto start = Clock::now();
    EXPECT_TRUE(failureOf<ApiTransportError>(api->request("/huge")));
    EXPECT_LT(Clock::now() - start, 5s);
  }
}

// Qt refuses to inflate a body that expands far beyond its compressed size; that is a failure,
// never an empty answer. A compressed answer within bounds still reads.
TEST_F(ApiTest, BodyOverTheDecompressionLimitIsNoSuccess) {
  auto deflated = [](const QByteArray& plain) {
    Reply reply = Reply::raw(200, qCompress(plain).mid(4).toStdString(), "application/octet-stream");
    reply.headers.emplace("Content-Encoding", "deflate");
    return reply;
  };
  auto options = server.apiOptions(10s);
  options.bodyLimit = qint64(1) << 30;  // only Qt's own limit applies
  Api roomy(server.baseUrl(), options);

  server.on("GET", "/bomb", deflated("{\"a\":\"" + QByteArray(64 << 20, 'x') + "\"}"));
  EXPECT_TRUE(failureOf<ApiTransportError>(roomy.request("/bomb")));

  server.on("GET", "/small", deflated("{\"a\":1}"));
  const auto answer = runTask(roomy.request("/small"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(), R"({"a":1})");
}

TEST_F(ApiTest, ConnectionAndCertificateFailuresAreTransportErrors) {
  server.on("GET", "/me", Reply{200, Json::object()});
  QString closedPort;
  {
    TestServer gone;
    closedPort = gone.baseUrl();
  }
  Api untrusting(server.baseUrl(), orvane::ApiOptions{5s, {}});
  Api unreachable(closedPort, server.apiOptions(5s));
  for (Api* client : {&untrusting, &unreachable}) {
    client->token = "secret-token";
    auto error = failureOf<ApiTransportError>(client->request("/me"));
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()).find("secret-token"), std::string::npos);
  }
  EXPECT_TRUE(server.requests().empty());
}

// With extra CA certificates (PEM text, as a build names them) the client trusts exactly those at
// first and reads the system store (on a worker) only for a server that none of them vouches for;
// the request that met it goes once more, with the store trusted too, and so do all later ones. A
// server nobody vouches for gets no request at all; PEM text with no certificate is none given.
TEST(ApiTrust, SystemStoreOnlyForAServerTheExtraCertificatesDoNotVouchFor) {
  const QSslCertificate issuer = TestServer::caCertificate(), stranger = TestServer::otherCaCertificate();
  struct Case {
    const char* name;
    QByteArray extra;
    QList<QSslCertificate> system;
    bool answered;
    int storeReads;
  };
  const Case cases[] = {
      {"issued by an extra CA", issuer.toPem(), {issuer}, true, 0},
      {"issued by a CA of the system store", stranger.toPem(), {issuer}, true, 1},
      {"issued by neither", stranger.toPem(), {stranger}, false, 1},
      {"no certificate in the text", "-----BEGIN CERTIFICATE-----\nnone\n", {issuer}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    server.on("POST", "/save", Reply{200, Json{{"saved", true}}});
    server.on("GET", "/me", Reply{200, Json::object()});
    auto reads = std::make_shared<std::atomic<int>>(0);
    orvane::ApiOptions options = server.apiOptions(5s);
    options.extraCaCertificates = CaCertificates::fromPem(c.extra);
    options.systemCaCertificates = [reads, system = c.system] {
      ++*reads;
      return system;
    };
    Api api(server.baseUrl(), options);
    if (c.answered) {
      const auto saved = runTask(api.request("/save", Json::object()));
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->dump(), R"({"saved":true})");
      EXPECT_TRUE(runTask(api.request("/me")));
      const auto requests = server.requests();
      ASSERT_EQ(requests.size(), 2u);
      EXPECT_EQ(requests[0].method + " " + requests[0].path, "POST /save");
      EXPECT_EQ(requests[1].method + " " + requests[1].path, "GET /me");
    } else {
      EXPECT_TRUE(failureOf<ApiTransportError>(api.request("/save", Json::object())));
      EXPECT_TRUE(failureOf<ApiTransportError>(api.request("/me")));
      EXPECT_TRUE(server.requests().empty());
    }
    EXPECT_EQ(reads->load(), c.storeReads);
  }
}

// A prefetched GET is asked once: the next request of its path and token takes its answer, in flight
// or already in, and its failure too. Any other request, and any after the one that took it, goes
// to the server.
TEST_F(ApiTest, PrefetchedAnswerGoesToTheNextRequestOfItsPathAndToken) {
  auto served = std::make_shared<std::atomic<int>>(0);
  auto gate = server.gate();
  server.on("GET", "/list", [served](const orvane::test::Request&) { return Reply{200, Json{{"n", ++*served}}}; });
  server.on("GET", "/held", [served, gate](const orvane::test::Request&) {
    gate->wait();
    return Reply{200, Json{{"n", ++*served}}};
  });
  server.on("POST", "/list", Reply{200, Json{{"n", 0}}});
  server.on("GET", "/gone", Reply{401});
  struct Case {
    const char* name;
    const char* path;
    // Between the prefetch and the request.
    std::function<void(Api&)> meanwhile;
    std::optional<Json> data;
    int answered;  // the answer's n
    std::size_t sent;
  };
  const auto arrived = [](Api& client) { runTask(client.prefetchArrival(5s)); };
  const Case cases[] = {
      {"taken in flight", "/held", [gate](Api&) { QTimer::singleShot(0, [gate] { gate->open(); }); }, {}, 1, 1},
      {"taken once it is in", "/list", arrived, {}, 1, 1},
      {"another token meanwhile",
       "/list",
       [arrived](Api& client) {
         arrived(client);
         client.token = "other";
       },
       {},
       2,
       2},
      {"dropped",
       "/list",
       [arrived](Api& client) {
         arrived(client);
         client.dropPrefetched();
       },
       {},
       2,
       2},
      {"a POST of that path", "/list", arrived, Json::object(), 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    served->store(0);
    server.clearRequests();
    Api client(server.baseUrl(), server.apiOptions(5s));
    client.token = "first";
    client.prefetch(c.path);
    c.meanwhile(client);
    const auto answer = runTask(client.request(c.path, c.data));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("n", -1), c.answered);
    ASSERT_EQ(server.requestCount(), c.sent);
    if (c.sent == 2) {
      EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer " + client.token->toStdString());
    }
  }

  Api client(server.baseUrl(), server.apiOptions(5s));
  server.clearRequests();
  client.prefetch("/gone");
  auto refused = failureOf<ApiException>(client.request("/gone"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->statusCode, 401);
  EXPECT_EQ(server.requestCount(), 1u);
  // Taken once: the next request asks again.
  EXPECT_TRUE(failureOf<ApiException>(client.request("/gone")));
  EXPECT_EQ(server.requestCount(), 2u);
}

// Only a way to the server that is not there makes it unreachable; any answer, an error status
// too, makes it reachable again. A live server that is slow or cuts the connection stays reachable.
TEST(ApiReachability, GoesWithNoWayToTheServerAndComesBackWithAnyAnswer) {
  auto first = std::make_unique<TestServer>();
  const int port = first->port();
  first->on("GET", "/stall", Reply::neverAnswer());
  first->on("GET", "/reset", Reply::reset());
  Api client(first->baseUrl(), first->apiOptions(300ms));
  QSignalSpy changes(&client, &Api::reachabilityChanged);
  EXPECT_TRUE(failureOf<ApiTransportError>(client.request("/stall")));
  EXPECT_TRUE(failureOf<ApiTransportError>(client.request("/reset")));
  EXPECT_TRUE(client.reachable());
  EXPECT_EQ(changes.count(), 0);

  first.reset();
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(failureOf<ApiTransportError>(client.request("/me")));
  EXPECT_FALSE(client.reachable());
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes[0][0].toBool(), false);

  TestServer back(port);
  back.on("GET", "/me", Reply{401});
  EXPECT_TRUE(failureOf<ApiException>(client.request("/me")));
  EXPECT_TRUE(client.reachable());
  ASSERT_EQ(changes.count(), 2);
  EXPECT_EQ(changes[1][0].toBool(), true);
}

// Each wait is a total: a byte now and then does not extend it, and the body gets its own
// limit once the headers are in.
TEST_F(ApiTest, TimeLimitsEndStalledExchanges) {
  // Well above the headers' delay: on a busy machine they must still come within the first limit,
  // or the second one never starts.
  constexpr auto limit = 1000ms;
  struct Case {
    const char* name;
    Reply reply;
    std::chrono::milliseconds earliest;
  };
  Reply lateHeaders = Reply::stallBody();
  lateHeaders.delay = 200ms;
  const Case cases[] = {
      {"never answers", Reply::neverAnswer(), limit},
      {"headers, then nothing", lateHeaders, 200ms + limit},
      {"a byte every 100 ms", Reply::trickle("{\"pad\":\"" + std::string(600, 'x') + "\"}", 100ms), limit},
  };
  Api limited(server.baseUrl(), server.apiOptions(limit));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    server.on("GET", "/slow", c.reply);
    const auto start = Clock::now();
    EXPECT_TRUE(failureOf<ApiTransportError>(limited.request("/slow")));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, c.earliest);
    // A busy machine may add seconds; a missing or idle-based limit would take the trickle's 60 s
    // or forever.
    EXPECT_LT(elapsed, c.earliest + 20s);
    EXPECT_EQ(server.requestCount(), 1u);
  }
}

QCoro::Task<> countOutcome(Api* api, QString path, int* succeeded, int* done) {
  try {
    co_await api->request(path);
    ++*succeeded;
  } catch (...) {
  }
  ++*done;
}

// Qt sends at most six requests to a host at once; the rest wait for a connection, and that wait
// is not the server's to answer for. Three rounds of answers each taking 400 ms end long after
// the first limit would have run out had it started when the requests were made.
TEST_F(ApiTest, RequestsWaitingForAConnectionGetTheirWholeLimit) {
  Reply slow{200, Json::object()};
  slow.delay = 400ms;
  server.on("GET", "/slow", slow);
  Api limited(server.baseUrl(), server.apiOptions(1000ms));
  int succeeded = 0, done = 0;
  constexpr int count = 18;
  for (int i = 0; i < count; ++i) countOutcome(&limited, "/slow", &succeeded, &done);
  const auto end = Clock::now() + 20s;
  while (done < count && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(done, count);
  EXPECT_EQ(succeeded, count);
}

TEST_F(ApiTest, CloseEndsRequestsAndRefusesNewOnes) {
  server.on("GET", "/pending", Reply::neverAnswer());
  api->token = "secret-token";
  auto pending = api->request("/pending");
  ASSERT_TRUE(server.waitForRequests(1));

  api->close();
  EXPECT_FALSE(api->token);
  const auto start = Clock::now();
  EXPECT_TRUE(failureOf<ApiTransportError>(std::move(pending)));
  EXPECT_LT(Clock::now() - start, 5s);  // long before the 10 s limit

  EXPECT_TRUE(failureOf<ApiTransportError>(api->request("/after")));
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(ApiTest, DestroyingTheClientEndsItsRequests) {
  server.on("GET", "/pending", Reply::neverAnswer());
  auto pending = api->request("/pending");
  ASSERT_TRUE(server.waitForRequests(1));
  api.reset();
  // The caller resumes from the event loop, not inside the destructor of the client's owner.
  EXPECT_FALSE(pending.isReady());
  const auto start = Clock::now();
  EXPECT_TRUE(failureOf<ApiTransportError>(std::move(pending)));
  EXPECT_LT(Clock::now() - start, 5s);  // long before the 10 s limit
}

}  // namespace
