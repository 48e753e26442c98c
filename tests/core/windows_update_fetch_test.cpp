// The bounded download: what it returns, what it refuses and when, and that an endless answer
// never collects more than the limit.
#include <gtest/gtest.h>

#include <QSslConfiguration>
#include <atomic>

#include "run_task.h"
#include "test_server.h"
#include "windows_update_fixture.h"
#include "windows_update_updater.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

enum class Outcome { body, downloadFailed, tooLarge, transfer, malformed };

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  const char* names[] = {"body", "download failed", "too large", "transfer error", "malformed"};
  return out << names[static_cast<int>(outcome)];
}

class FetchTest : public ::testing::Test {
 protected:
  TestServer server;
  FetchLimits limits;

  WindowsUpdater updater() {
    UpdateOptions options;
    options.fetch = limits;
    return WindowsUpdater(UpdateSource{server.baseUrl(), {TestServer::caCertificate()}}, options);
  }
  QUrl at(const char* path) const { return QUrl(server.baseUrl() + path); }

  // What a fetch of path with limit gave, and the body when there was one.
  Outcome fetch(const char* path, qint64 limit, QByteArray* body = nullptr) {
    WindowsUpdater client = updater();
    const QUrl address = at(path);
    try {
      QByteArray got = runTask(client.fetch(address, limit), 60s);
      if (body) *body = got;
      return Outcome::body;
    } catch (const UpdateException& refused) {
      const std::string message = refused.what();
      if (message == updateMessages::downloadFailed) return Outcome::downloadFailed;
      if (message == updateMessages::tooLarge) return Outcome::tooLarge;
      ADD_FAILURE() << "unexpected sentence: " << message;
    } catch (const UpdateTransferError&) {
      return Outcome::transfer;
    } catch (const UpdateFormatError&) {
      return Outcome::malformed;
    }
    return Outcome::malformed;
  }
};

// The body in pieces of `piece` bytes without a declared length; `produced` counts what left.
Reply streamOf(std::size_t total, std::size_t piece, std::shared_ptr<std::atomic<std::size_t>> produced = nullptr) {
  return Reply::stream([=](std::size_t offset) {
    if (offset >= total) return std::string();
    const std::string chunk(std::min(piece, total - offset), 'x');
    if (produced) *produced += chunk.size();
    return chunk;
  });
}

TEST_F(FetchTest, ReturnsTheBodyOfA200UpToTheLimit) {
  const std::string text(1000, 'b');
  server.on("GET", "/declared", Reply::raw(200, text, "application/zip"));
  server.on("GET", "/streamed", streamOf(1000, 64));
  server.on("GET", "/empty", Reply::raw(200, "", "application/zip"));
  server.on("GET", "/declared-short", Reply::raw(200, std::string(700, 'b'), "application/zip"));
  struct Case {
    const char* path;
    char filler;
    qsizetype size;
    // The whole room is taken before the first byte (the declared length, else the limit), so the
    // body is never copied into a larger buffer while it arrives: its room is exactly that.
    qsizetype room;
  } cases[] = {{"/declared", 'b', 1000, 1000}, {"/streamed", 'x', 1000, 1000}, {"/declared-short", 'b', 700, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    QByteArray body;
    ASSERT_EQ(fetch(c.path, 1000, &body), Outcome::body);
    EXPECT_EQ(body, QByteArray(c.size, c.filler));
    EXPECT_EQ(body.capacity(), c.room);
  }
  QByteArray body("left over");
  ASSERT_EQ(fetch("/empty", 1000, &body), Outcome::body);
  EXPECT_TRUE(body.isEmpty());
}

TEST_F(FetchTest, RefusesOtherAnswersAndBodiesOverTheLimit) {
  server.on("GET", "/missing", Reply::raw(404, "{}"));
  server.on("GET", "/broken", Reply::raw(500, "{}"));
  server.on("GET", "/no-content", Reply::empty(204));
  server.on("GET", "/moved", Reply::redirect(server.baseUrl().toStdString() + "/target"));
  server.on("GET", "/target", Reply::raw(200, "the target"));
  server.on("GET", "/declared-over", Reply::raw(200, std::string(1001, 'b'), "application/zip"));
  server.on("GET", "/streamed-over", streamOf(1001, 100));
  server.on("GET", "/reset", Reply::reset());
  const std::vector<std::pair<const char*, Outcome>> cases = {
      {"/missing", Outcome::downloadFailed},
      {"/broken", Outcome::downloadFailed},
      {"/no-content", Outcome::downloadFailed},
      {"/moved", Outcome::downloadFailed},
      {"/declared-over", Outcome::downloadFailed},
      {"/streamed-over", Outcome::tooLarge},
      {"/reset", Outcome::transfer},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fetch(path, 1000), expected);
  }
  EXPECT_TRUE(server.requests("GET", "/target").empty()) << "the redirect was followed";
}

// An answer without a length that never ends: refused once the limit is passed, and because the
// client stops reading while its buffer is full, the server cannot push much beyond it either.
TEST_F(FetchTest, StopsAnEndlessBodyNearTheLimit) {
  auto produced = std::make_shared<std::atomic<std::size_t>>(0);
  const std::size_t limit = 4 << 20;
  server.on("GET", "/endless", streamOf(std::size_t(8) << 30, 64 << 10, produced));
  EXPECT_EQ(fetch("/endless", limit), Outcome::tooLarge);
  // Whatever is still under way sits in socket buffers, a few MiB on the loopback at most.
  EXPECT_LT(produced->load(), limit + (16u << 20));
  RecordProperty("bytesSent", std::to_string(produced->load()));
}

TEST_F(FetchTest, GivesUpWhenTheServerKeepsItWaiting) {
  limits.connect = 2s;
  limits.response = 300ms;
  limits.chunk = 300ms;
  server.on("GET", "/silent", Reply::neverAnswer());
  server.on("GET", "/stalled", Reply::stallBody(200, 100));
  server.on("GET", "/trickle", Reply::trickle(std::string(20, 't'), 600ms));
  for (const char* path : {"/silent", "/stalled", "/trickle"}) {
    SCOPED_TRACE(path);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(path, 1000), Outcome::transfer);
    // Ends by a limit, with room for a busy machine; without one it would wait forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  }
  // Pauses shorter than the limit are no failure, however long they add up to. The pauses stay
  // well inside the limit, so that a busy machine does not stretch one past it.
  limits.response = 10s;
  limits.chunk = 1s;
  server.on("GET", "/slow", Reply::trickle(std::string(8, 't'), 250ms));
  EXPECT_EQ(fetch("/slow", 1000), Outcome::body);
}

// The test server's certificate is issued by its own CA alone: trusting the system store and an
// unrelated extra certificate, the download is refused before anything is sent.
TEST_F(FetchTest, TrustsOnlyTheSystemStoreAndTheExtraCertificates) {
  server.on("GET", "/declared", Reply::raw(200, "body", "application/zip"));
  const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
  const QList<QSslCertificate> unrelated = system.isEmpty() ? QList<QSslCertificate>{} : system.mid(0, 1);
  WindowsUpdater client(UpdateSource{server.baseUrl(), unrelated}, UpdateOptions{});
  const QUrl address = at("/declared");
  EXPECT_THROW(runTask(client.fetch(address, 1000), 60s), UpdateTransferError);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(fetch("/declared", 1000), Outcome::body);
}

TEST_F(FetchTest, FailsWithoutAServer) {
  const QString gone = server.baseUrl();
  server.stop();
  WindowsUpdater client(UpdateSource{gone, {TestServer::caCertificate()}}, UpdateOptions{});
  const QUrl address(gone + "/downloads/windows/latest.json");
  EXPECT_THROW(runTask(client.fetch(address, 1000)), UpdateTransferError);
}

TEST_F(FetchTest, LatestIsTheOfferDocumentAsAJsonObject) {
  WindowsUpdater client = updater();
  const Json document = {{"payload", "cGF5bG9hZA=="}, {"signature", "c2ln"}};
  server.on("GET", "/downloads/windows/latest.json", Reply{200, document});
  EXPECT_EQ(runTask(client.latest()), document);
  for (const std::string& body : {std::string("[1,2]"), std::string("not json"), std::string("{\"a\":")}) {
    SCOPED_TRACE(body);
    server.on("GET", "/downloads/windows/latest.json", Reply::raw(200, body));
    EXPECT_THROW(runTask(client.latest()), UpdateFormatError);
  }
  server.on("GET", "/downloads/windows/latest.json", streamOf(offerLimit + 1, 4096));
  try {
    runTask(client.latest());
    ADD_FAILURE() << "an offer over 128 KiB was taken";
  } catch (const UpdateException& refused) {
    EXPECT_STREQ(refused.what(), updateMessages::tooLarge);
  }
}

}  // namespace
}  // namespace orvane::test
