/*
 * Builds the Platform a session runs on from in-memory and recording doubles, and drives that
 * session's lifetime. The held vault and unanswered questions poll on short timers, so they move
 * on only while the event loop runs. SessionFixture connects its counters and questions before the
 * session starts, and ends the session before it declines what is still open.
 */
#include "session_fixture.h"

#include <QCoro/QCoroTimer>

#include "memory_notification_platform.h"

namespace orvane::test {

QCoro::Task<> HeldVault::waitForRelease() {
  // holding() stays true until the loop wakes after release(), about 5 ms later at most on an idle
  // event loop.
  ++held_;
  while (!released_) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  --held_;
}

QCoro::Task<std::optional<QString>> HeldVault::read(QString key) {
  if (hold_ == Hold::reads) co_await waitForRelease();
  // The base read runs after the wait, so it sees the entries and failure flags as they are by
  // then.
  co_return co_await MemoryVault::read(key);
}

QCoro::Task<VaultPeek> HeldVault::peek(QString key) {
  if (hold_ == Hold::reads) co_return VaultPeek{};
  co_return co_await MemoryVault::peek(std::move(key));
}

QCoro::Task<> HeldVault::write(QString key, QString value) {
  if (hold_ == Hold::writes) co_await waitForRelease();
  co_await MemoryVault::write(std::move(key), std::move(value));
}

void HeldVault::release() { released_ = true; }

PlatformDoubles::PlatformDoubles() {
  preferences = std::make_shared<QSettings>(dir.filePath("preferences.ini"), QSettings::IniFormat);
  timings.checkInterval = std::chrono::hours(1);
  timings.pollInterval = std::chrono::hours(1);
}

Platform PlatformDoubles::platform() {
  Platform p;
  p.apiBase = server.baseUrl();
  p.downloadBase = server.baseUrl();
  p.apiOptions = apiOptions ? *apiOptions : server.apiOptions(std::chrono::seconds(5));
  p.vault = vault;
  p.preferences = preferences;
  p.desktop = desktop;
  p.files = files;
  p.links = links;
  p.releases = std::make_shared<ScriptedReleaseSource>(releaseOffer);
  // Each platform gets a desktop that nothing else holds, so tests on this fixture cannot look at
  // what was shown.
  p.notifications = [] { return std::make_unique<MemoryNotificationPlatform>(std::make_shared<MemoryDesktop>()); };
  if (updates) {
    p.updates = *updates;
  } else {
    auto processes = std::make_shared<RecordingProcesses>();
    processes->onExit = [] { ADD_FAILURE() << "the application would have exited"; };
    p.updates.processes = processes;
  }
  p.timings = timings;
  p.shown = firstFrame;
  // Reads the member on each call, so a test moves the clock by assigning now; this object has to
  // outlive the platform's users.
  p.now = [this] { return now; };
  return p;
}

Json PlatformDoubles::grant(const Json& user, const char* token, Json expiresIn) {
  Json g = Json::object();
  g["token"] = token;
  // A null expiresIn leaves the field out instead of sending null.
  if (!expiresIn.is_null()) g["expiresIn"] = expiresIn;
  g["user"] = user;
  return g;
}

Json PlatformDoubles::user(const char* id, const char* organisation, const char* role, const char* type) {
  Json u = Json::object();
  u["id"] = id;
  u["displayName"] = std::string("User ") + id;
  u["role"] = role;
  u["organisation"] = organisation;
  u["organisationName"] = std::string("Org ") + organisation;
  u["organisationType"] = type;
  return u;
}

// The answer is shared with pending_, so answer() can drop its pointer while this coroutine has
// yet to read the value.
QCoro::Task<bool> Questions::wait(std::shared_ptr<std::optional<bool>> answer) {
  while (!*answer) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
  co_return **answer;
}

namespace {
QCoro::Task<bool> answeredAtOnce(bool yes) { co_return yes; }
}  // namespace

Ask Questions::asker() {
  return [this](Question question) -> QCoro::Task<bool> {
    // Recorded during the call itself, before any task is awaited.
    asked.push_back(question);
    if (autoAnswer) return answeredAtOnce(*autoAnswer);
    auto answer = std::make_shared<std::optional<bool>>();
    pending_.push_back(answer);
    return wait(answer);
  };
}

bool Questions::answer(bool yes) {
  if (pending_.empty()) return false;
  *pending_.front() = yes;
  // Oldest first: with two questions open, the first call settles the one asked first.
  pending_.erase(pending_.begin());
  return true;
}

void Questions::declineAll() {
  while (answer(false)) {
  }
}

SessionFixture::~SessionFixture() {
  close();
  server.stop();
}

Session& SessionFixture::start() {
  session_ = std::make_unique<Session>(platform());
  Session& s = *session_;
  s.confirmLoginAs = loginAsQuestions.asker();
  s.updates().confirmInstall = installQuestions.asker();
  QObject::connect(&s, &Session::passwordTaken, [this] { ++passwordTakenCount; });
  QObject::connect(&s, &Session::signedOut, [this] { ++signedOutCount; });
  QObject::connect(&s, &Session::identityEnding, [this] { ++identityEndingCount; });
  QObject::connect(&s, &Session::focusRequested, [this](Session::Field field) { focusRequests.push_back(field); });
  QObject::connect(&s, &Session::organisationRestored, [this](const QString& code) { restoredCodes.push_back(code); });
  s.start();
  return s;
}

void SessionFixture::close() {
  // The session goes first, so the declines below cannot be acted on by a live one.
  session_.reset();
  loginAsQuestions.declineAll();
  installQuestions.declineAll();
  // Let results that were still on their way arrive and be dropped.
  QTest::qWait(0);
}

}  // namespace orvane::test
