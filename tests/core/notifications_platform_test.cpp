// Desktop delivery on Linux against a notification service on a private session bus: what
// Notify carries, replacing a record's notification, activations of ours and of others, closing
// everything on dispose, and a bus without the service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "notification_platform_native.h"
#include "run_task.h"

namespace {

// A bus of this process alone, started before the application makes its first connection, so that
// the session bus the platform uses is this one.
// Without service directories, so that no installed notification daemon is started by activation.
// Run under timeout, so that a bus left behind by a crashed test still ends by itself.
pid_t busPid = 0;
const bool privateBus = [] {
  char config[] = "/tmp/orvane-test-bus-XXXXXX";
  const int fd = mkstemp(config);
  if (fd < 0) return false;
  const std::string text =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
      "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written) return false;
  const std::string addressFile = std::string(config) + ".address";
  const std::string command = std::string("timeout 300 dbus-daemon --config-file=") + config +
                              " --nofork --nopidfile --print-address=1 >" + addressFile + " 2>/dev/null & echo $!";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return false;
  char pid[32] = {};
  const bool started = std::fgets(pid, sizeof pid, out) != nullptr;
  pclose(out);
  if (!started) return false;
  busPid = static_cast<pid_t>(std::atoi(pid));
  std::atexit([] {
    if (busPid > 0) kill(busPid, SIGTERM);
  });
  std::string bus;
  for (int i = 0; i < 500 && bus.find('\n') == std::string::npos; ++i) {
    usleep(10000);
    if (FILE* in = std::fopen(addressFile.c_str(), "r")) {
      char line[512] = {};
      if (std::fgets(line, sizeof line, in)) bus = line;
      std::fclose(in);
    }
  }
  unlink(addressFile.c_str());
  unlink(config);
  while (!bus.empty() && (bus.back() == '\n' || bus.back() == '\r')) bus.pop_back();
  if (bus.empty()) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  return true;
}();

}  // namespace

namespace orvane::test {
namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

// The service's side, on a connection of its own: records every call and answers like a daemon.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Notice {
    QString app;
    uint replaces = 0;
    QString summary;
    QString body;
    QStringList actions;
    int timeout = 0;
    uint id = 0;
  };

  FakeNotifications() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-notifications")) {}
  ~FakeNotifications() override { stop(); }

  bool start() {
    return bus_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) && bus_.registerService(serviceName);
  }
  void stop() {
    bus_.unregisterService(serviceName);
    bus_.unregisterObject(objectPath);
  }
  void emitSignal(const char* name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, serviceName, QString::fromLatin1(name));
    signal.setArguments(arguments);
    bus_.send(signal);
  }

  std::vector<Notice> notices;
  std::vector<uint> closed;
  QStringList capabilities = {"actions", "body"};
  int probes = 0;
  uint next = 100;

 public slots:
  QStringList GetCapabilities() {
    ++probes;
    return capabilities;
  }
  uint Notify(const QString& app, uint replaces, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int timeout) {
    const uint id = replaces != 0 ? replaces : next++;
    notices.push_back({app, replaces, summary, body, actions, timeout, id});
    return id;
  }
  void CloseNotification(uint id) { closed.push_back(id); }
  // No part of the service: the test's own round trip (see settle()).
  void Sync() {}

 private:
  QDBusConnection bus_;
};

Json record(const char* id, const char* title = "Maintenance", const char* message = "Tonight at 22:00") {
  return Json{{"id", id}, {"title", title}, {"message", message}, {"hasBody", true}, {"body", "Secret body"}};
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(privateBus) << "no private D-Bus session could be started";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  }
  void TearDown() override {
    platform.reset();
    QTest::qWait(20);
  }
  QString enable() { return runTask(platform->enable(onSelect)); }
  // The bus keeps each sender's messages in order, and Qt hands them on in that order: once a call
  // on the platform's connection has come back, the service has handled every call the platform
  // made before, and the platform every answer and signal the service sent before.
  void settle() {
    QDBusPendingCallWatcher call(QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, QStringLiteral("Sync"))));
    QSignalSpy finished(&call, &QDBusPendingCallWatcher::finished);
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_FALSE(call.isError()) << call.error().message().toStdString();
  }

  FakeNotifications fake;
  std::unique_ptr<NotificationPlatform> platform = nativeNotificationPlatform();
  int selections = 0;
  std::function<void()> onSelect = [this] { ++selections; };
};

TEST_F(PlatformTest, WithoutTheServiceEnablingFailsAndALaterPressTriesAgain) {
  EXPECT_EQ(enable(), "Platform delivery could not be enabled. Your in-app inbox is still available.");
  ASSERT_TRUE(fake.start());
  // Nothing is raised while delivery is off.
  platform->show(record("n1"));
  settle();
  EXPECT_TRUE(fake.notices.empty());
  EXPECT_EQ(enable(), "Desktop notifications enabled while Orvane is running.");
  EXPECT_EQ(fake.probes, 1);
  EXPECT_EQ(enable(), "Desktop notifications enabled while Orvane is running.");
  EXPECT_EQ(fake.probes, 1) << "enabled once, the service is not asked again";
}

TEST_F(PlatformTest, NotifyCarriesTitleAndMessageAndTheSameRecordReplacesItsNotification) {
  ASSERT_TRUE(fake.start());
  ASSERT_EQ(enable(), "Desktop notifications enabled while Orvane is running.");
  platform->show(record("n1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices.size() == 1; }, 5000));
  const FakeNotifications::Notice first = fake.notices[0];
  EXPECT_EQ(first.app, "Orvane");
  EXPECT_EQ(first.replaces, 0u);
  EXPECT_EQ(first.summary, "Maintenance");
  EXPECT_EQ(first.body, "Tonight at 22:00") << "the message, never the body";
  EXPECT_EQ(first.actions, (QStringList{"default", "Open notifications"}));
  EXPECT_EQ(first.timeout, -1);

  // The answer must be in before the same record comes again.
  settle();
  platform->show(record("n1", "Maintenance moved", "Tomorrow"));
  platform->show(record("n2"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices.size() == 3; }, 5000));
  EXPECT_EQ(fake.notices[1].replaces, first.id);
  EXPECT_EQ(fake.notices[1].summary, "Maintenance moved");
  EXPECT_EQ(fake.notices[2].replaces, 0u);

  // The message is escaped for every service, also one that does not advertise markup (some render
  // tags regardless); the summary is plain text for all of them and goes as written.
  for (const QStringList& capabilities : {QStringList{"actions", "body"}, QStringList{"actions", "body-markup"}}) {
    SCOPED_TRACE(capabilities.join(' ').toStdString());
    fake.capabilities = capabilities;
    auto fresh = nativeNotificationPlatform();
    ASSERT_EQ(runTask(fresh->enable(onSelect)), "Desktop notifications enabled while Orvane is running.");
    const std::size_t before = fake.notices.size();
    fresh->show(record("n5", "<b>Title</b> & co", "Fish & <i>chips</i> \"4 > 3\""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices.size() == before + 1; }, 5000));
    EXPECT_EQ(fake.notices.back().summary, "<b>Title</b> & co");
    EXPECT_EQ(fake.notices.back().body, "Fish &amp; &lt;i&gt;chips&lt;/i&gt; &quot;4 &gt; 3&quot;");
  }

  // Characters that would make the title read otherwise reach the desktop as visible escapes.
  platform->show(record("n6", "\u202Egnp.exe", "a\u200Bb"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices.size() == 6; }, 5000));
  EXPECT_EQ(fake.notices[5].summary, QStringLiteral("\\u202Egnp.exe"));
  EXPECT_EQ(fake.notices[5].body, QStringLiteral("a\\u200Bb"));

  // Records that cannot be shown are skipped without a word.
  platform->show(Json{{"id", "n3"}, {"title", 5}, {"message", "x"}});
  platform->show(Json{{"id", "n4"}, {"message", "x"}});
  platform->show(Json::array());
  settle();
  EXPECT_EQ(fake.notices.size(), 6u);
}

TEST_F(PlatformTest, OnlyActivationsOfOurNotificationsRunTheSelection) {
  ASSERT_TRUE(fake.start());
  ASSERT_EQ(enable(), "Desktop notifications enabled while Orvane is running.");
  platform->show(record("n1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices.size() == 1; }, 5000));
  settle();
  const uint ours = fake.notices[0].id;
  fake.emitSignal("ActionInvoked", {ours + 1000, QStringLiteral("default")});
  settle();
  EXPECT_EQ(selections, 0) << "another program's notification";
  fake.emitSignal("ActionInvoked", {ours, QStringLiteral("default")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return selections == 1; }, 5000));

  // Once the service reports it closed, the record's next notification is a new one.
  fake.emitSignal("NotificationClosed", {ours, 2u});
  fake.emitSignal("ActionInvoked", {ours, QStringLiteral("default")});
  settle();
  EXPECT_EQ(selections, 1);
  platform->show(record("n1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices.size() == 2; }, 5000));
  EXPECT_EQ(fake.notices[1].replaces, 0u);
}

TEST_F(PlatformTest, DisposeClosesEveryNotificationRaisedAlsoOneStillOnItsWay) {
  ASSERT_TRUE(fake.start());
  ASSERT_EQ(enable(), "Desktop notifications enabled while Orvane is running.");
  platform->show(record("n1"));
  platform->show(record("n2"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notices.size() == 2; }, 5000));
  settle();
  platform->show(record("n3"));
  // Disposed before the service has answered for the third one.
  platform->dispose();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.closed.size() == 3; }, 5000));
  std::vector<uint> raised;
  for (const auto& n : fake.notices) raised.push_back(n.id);
  std::sort(fake.closed.begin(), fake.closed.end());
  EXPECT_EQ(fake.closed, raised);
  // Nothing more is raised or selected afterwards.
  platform->show(record("n4"));
  fake.emitSignal("ActionInvoked", {raised[0], QStringLiteral("default")});
  settle();
  EXPECT_EQ(fake.notices.size(), 3u);
  EXPECT_EQ(selections, 0);
}

}  // namespace
}  // namespace orvane::test

#include "notifications_platform_test.moc"
