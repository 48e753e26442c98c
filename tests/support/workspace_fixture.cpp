#include "workspace_fixture.h"

#include <QCoro/QCoroTimer>

#include "memory_notification_platform.h"

namespace orvane::test {

QCoro::Task<> HeldVault::waitForRelease() {
  ++held_;
  while (!released_) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  --held_;
}

QCoro::Task<std::optional<QString>> HeldVault::read(QString key) {
  if (hold_ == Hold::reads) co_await waitForRelease();
  co_return co_await MemoryVault::read(key);
}

QCoro::Task<> HeldVault::write(QString key, QString value) {
  if (hold_ == Hold::writes) co_await waitForRelease();
  co_await MemoryVault::write(std::move(key), std::move(value));
}

void HeldVault::release() { released_ = true; }

WorkspaceFixture::WorkspaceFixture() {
  preferences = std::make_shared<QSettings>(dir.filePath("preferences.ini"), QSettings::IniFormat);
  timings.checkInterval = std::chrono::hours(1);
  timings.pollInterval = std::chrono::hours(1);
  applyTheme(orvaneTheme(Brightness::light));
}

WorkspaceFixture::~WorkspaceFixture() {
  close();
  server.stop();
}

Platform WorkspaceFixture::platform() {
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
  p.now = [this] { return now; };
  return p;
}

PageServices WorkspaceFixture::services() { return pageServices(platform()); }

Workspace& WorkspaceFixture::start(int width, int height) {
  app_ = std::make_unique<OrvaneApp>(platform());
  app_->resize(width, height);
  app_->show();
  return app_->workspace();
}

void WorkspaceFixture::close() {
  app_.reset();
  // Let results that were still on their way arrive and be dropped.
  QTest::qWait(0);
}

SignedInFrame* WorkspaceFixture::frame() const { return app_ ? app_->findChild<SignedInFrame*>() : nullptr; }

bool WorkspaceFixture::shown(const QWidget* widget) const {
  return widget && widget->isVisibleTo(app_.get()) && app_->isVisible();
}

void WorkspaceFixture::click(const char* buttonName) {
  auto* button = find<QPushButton>(buttonName);
  ASSERT_NE(button, nullptr) << buttonName;
  ASSERT_TRUE(shown(button)) << buttonName;
  ASSERT_TRUE(button->isEnabled()) << buttonName;
  QTest::mouseClick(button, Qt::LeftButton);
}

void WorkspaceFixture::type(QLineEdit* field, const QString& text) {
  field->setFocus();
  QTest::keyClicks(field, text);
}

Json WorkspaceFixture::grant(const Json& user, const char* token, Json expiresIn) {
  Json g = Json::object();
  g["token"] = token;
  if (!expiresIn.is_null()) g["expiresIn"] = expiresIn;
  g["user"] = user;
  return g;
}

Json WorkspaceFixture::user(const char* id, const char* organisation, const char* role, const char* type) {
  Json u = Json::object();
  u["id"] = id;
  u["displayName"] = std::string("User ") + id;
  u["role"] = role;
  u["organisation"] = organisation;
  u["organisationName"] = std::string("Org ") + organisation;
  u["organisationType"] = type;
  return u;
}

}  // namespace orvane::test
