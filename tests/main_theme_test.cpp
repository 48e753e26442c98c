// The theme while the program runs: the desktop's colour scheme followed over the settings portal,
// the cross-fade to the other theme, every widget taking the new colours, and focus rings.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "dashboard_recent_activity_page.h"
#include "home_dashboard_page.h"
#include "home_dashboard_service_status.h"
#include "main.h"
#include "main_header.h"
#include "main_page_widgets.h"
#include "main_theme_fade.h"
#include "main_widgets.h"
#include "main_workspace.h"
#include "platform_native_linux.h"
#include "platform_services_iso8601.h"
#include "projects_list_page.h"
#include "projects_project_page.h"
#include "projects_service_status_editor.h"
#include "refresh_notify_button.h"
#include "test_server.h"
#include "widget_queries.h"
#include "workspace_fixture.h"

namespace orvane::test {
namespace {

// Each call adds one layer of D-Bus variant, so nested calls build the deeper values of the cases
// below.
QVariant boxed(const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); }

// Pixels whose colour differs by more than a faint shade between two pictures of the same size.
int differingPixels(const QImage& a, const QImage& b) {
  // One more than the pixels of the first picture, so that a change of size never counts as zero,
  // not even when that picture is empty.
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  // Both pictures are brought to one format first, so that a difference in how they are stored
  // does not count as a difference in colour.
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int column = 0; column < x.width(); ++column) {
      const QColor p = x.pixelColor(column, row);
      const QColor q = y.pixelColor(column, row);
      // The channel that differs most decides, and alpha is left out. Between #24834b and #6dd99c
      // red differs by 73, green by 86 and blue by 81, so the pixel counts by its 86. A difference
      // of exactly 40 does not count.
      if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 40)
        ++count;
    }
  return count;
}

// grab() renders the widget and its children but not a sibling lying over it, which is how a test
// can look beneath the fade. The point is in pixels of the image, which match widget coordinates
// at a device pixel ratio of 1.
QString pixel(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at).name(); }

TEST(ColourSchemeChangeTest, OnlyTheAppearanceSchemeCounts) {
  const QString appearance = "org.freedesktop.appearance";
  const QString scheme = "color-scheme";
  struct Case {
    const char* name;
    QString group, key;
    QVariant value;
    // True asks for dark and false for light; nullopt means that the setting is to be ignored and
    // the theme left as it is.
    std::optional<bool> dark;
  };
  // The refused values are chosen to catch loose conversions. The huge number is 2^32 + 1, whose
  // low 32 bits are 1, so cutting it to 32 bits before the range check would read it as dark. "1",
  // 1.0 and true would convert to 1 too, so the type has to be checked before the value. Two
  // layers of variant are unwrapped, a third is not.
  const std::vector<Case> cases = {
      {"dark", appearance, scheme, QVariant(1u), true},
      {"light", appearance, scheme, QVariant(2u), false},
      {"no preference reads as light", appearance, scheme, QVariant(0u), false},
      {"a signed number", appearance, scheme, QVariant(1), true},
      {"in a variant", appearance, scheme, boxed(QVariant(1u)), true},
      {"in a variant in a variant", appearance, scheme, boxed(boxed(QVariant(2u))), false},
      {"nested deeper", appearance, scheme, boxed(boxed(boxed(QVariant(1u)))), std::nullopt},
      {"an unknown scheme", appearance, scheme, QVariant(3u), std::nullopt},
      {"a negative number", appearance, scheme, QVariant(-1), std::nullopt},
      {"a huge number", appearance, scheme, QVariant(quint64(1) << 32 | 1), std::nullopt},
      {"text", appearance, scheme, QVariant(QString("1")), std::nullopt},
      {"a real number", appearance, scheme, QVariant(1.0), std::nullopt},
      {"a flag", appearance, scheme, QVariant(true), std::nullopt},
      {"nothing", appearance, scheme, QVariant(), std::nullopt},
      {"another key", appearance, "contrast", QVariant(1u), std::nullopt},
      {"another group", "org.gnome.desktop.interface", scheme, QVariant(1u), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(colourSchemeChange(c.group, c.key, c.value), c.dark);
  }
}

// Counts every SettingChanged on a bus, whoever sent it.
class SignalCounter : public QObject {
  Q_OBJECT
 public:
  int seen = 0;
 public slots:
  // A slot that takes the whole QDBusMessage fits the signal whatever arguments it carries.
  void settingChanged(const QDBusMessage&) { ++seen; }
};

// A bus of the test's own, with the portal's name owned by one connection and an impostor on another.
class PortalBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The socket lies in the test's own temporary directory, so neither the signals nor the
    // portal's name touch the user's session bus.
    const QString address = "unix:path=" + dir.filePath("bus");
    // Without forking, the daemon stays the child of this QProcess, so terminate() reaches it. The
    // address it prints tells SetUp that it is ready.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address"});
    // A skip here leaves out the test body but still runs TearDown, which therefore has to cope
    // with connections that were never made.
    if (!daemon.waitForStarted()) GTEST_SKIP() << "no dbus-daemon";
    // Connecting before the daemon listens would fail, so its first line of output is awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 5000));
    // Three separately named connections give three clients with unique bus names of their own, so
    // a receiver can tell the portal's signals from the impostor's although path, interface and
    // member are the same.
    client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "themeClient"));
    portal = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "themePortal"));
    impostor = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "themeImpostor"));
    ASSERT_TRUE(client->isConnected() && portal->isConnected() && impostor->isConnected());
    ASSERT_TRUE(portal->registerService("org.freedesktop.portal.Desktop"));
    // The empty service name matches any sender, so the counter also sees what the impostor sends.
    // That makes it a measure of what has arrived, apart from what the watcher accepts.
    ASSERT_TRUE(client->connect({}, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                "SettingChanged", &counter, SLOT(settingChanged(QDBusMessage))));
  }
  void TearDown() override {
    // A bus connection closes only when the last QDBusConnection referring to it is gone, so the
    // copies held here are dropped before disconnectFromBus().
    client.reset();
    portal.reset();
    impostor.reset();
    for (const char* name : {"themeClient", "themePortal", "themeImpostor"}) QDBusConnection::disconnectFromBus(name);
    daemon.terminate();
    // Waits for the process to end, so that the QProcess is not destroyed while it still runs.
    daemon.waitForFinished();
  }
  void emitFrom(QDBusConnection& bus, const QString& group, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    // The third argument of SettingChanged is a variant, so the value is boxed; streamed in bare,
    // it would go out with a type of its own.
    signal << group << key << boxed(value);
    ASSERT_TRUE(bus.send(signal));
    // Counted only after a successful send. Comparing sent with counter.seen then tells whether
    // everything on its way has come in.
    ++sent;
  }

  // Declared before the daemon and so destroyed after it: the socket's directory outlives the
  // process that uses it.
  QTemporaryDir dir;
  QProcess daemon;
  std::unique_ptr<QDBusConnection> client, portal, impostor;
  SignalCounter counter;
  int sent = 0;
};

TEST_F(PortalBusTest, FollowsOnlyThePortalsColourScheme) {
  std::vector<bool> received;
  // Held by pointer so that the test can end the subscription halfway by destroying it.
  auto context = std::make_unique<QObject>();
  ASSERT_TRUE(watchColourSchemeOn(*client, context.get(), [&](bool dark) { received.push_back(dark); }));
  const QString appearance = "org.freedesktop.appearance";
  // This signal has the right group, key and value, so nothing but its sender can get it refused.
  emitFrom(*impostor, appearance, "color-scheme", 1u);
  emitFrom(*portal, appearance, "contrast", 1u);
  emitFrom(*portal, "org.gnome.desktop.interface", "color-scheme", 1u);
  emitFrom(*portal, appearance, "color-scheme", QString("1"));
  emitFrom(*portal, appearance, "color-scheme", 1u);
  emitFrom(*portal, appearance, "color-scheme", 0u);
  // Refused signals leave nothing in received, so the counter is what shows that all six have
  // arrived. Without this wait the check could pass simply because a signal was still on its way.
  WAIT_FOR(counter.seen == sent);
  // Only the last two signals pass: 1 gives true, then 0 gives false.
  EXPECT_EQ(received, (std::vector<bool>{true, false}));
  // The subscription ends with its context.
  context.reset();
  emitFrom(*portal, appearance, "color-scheme", 1u);
  // The counter's own subscription is still alive and proves that the seventh signal was
  // delivered, so an unchanged received means it was ignored and not late.
  WAIT_FOR(counter.seen == sent);
  EXPECT_EQ(received.size(), 2u);
}

// Only the id, the name and the status vary. The client, the Jira key and the status message are
// shared by all projects made here.
Json project(const char* id, const char* name, const char* status) {
  return Json{{"id", id},
              {"name", name},
              {"clientCode", "northwind"},
              {"clientName", "Northwind"},
              {"jiraSoftwareKey", "HP"},
              {"serviceStatus", status},
              {"serviceStatusMessage", "Slow search"},
              {"canEdit", true},
              {"canSetServiceStatus", true}};
}

// Serves both ways of getting a user: as the body of the demo grant in ThemeChangeTest and handed
// straight to the screens in ThemePagesTest.
Json hostAdmin() {
  return Json{{"id", "u1"},
              {"displayName", "Ada"},
              {"role", "administrator"},
              {"organisation", "orvane.lumetra"},
              {"organisationName", "Orvane"},
              {"organisationType", "host"}};
}

// Must run before a screen is built, since the screens load from these routes. The two projects
// differ in status and in having a next release, so a page listing both meets either kind.
void serveProjects(TestServer& server) {
  server.on("GET", "/api/v1/projects",
            Reply{200, Json{{"projects", Json::array({project("p1", "Harbour Portal", "Healthy"),
                                                      project("p2", "Dock App", "Degraded")})}}});
  // Of 10 issues 3 are done and 2 in progress, which leaves 5, so no part of a release bar is
  // empty.
  const Json release = {{"name", "2.4.0"},   {"releaseDate", "2025-03-07"},
                        {"released", false}, {"totalIssues", 10},
                        {"done", 3},         {"inProgress", 2}};
  server.on("GET", "/api/v1/jira/projects/p1/next-release", Reply{200, Json{{"release", release}}});
  // A null release is the answer for a project that has none planned.
  server.on("GET", "/api/v1/jira/projects/p2/next-release", Reply{200, Json{{"release", nullptr}}});
  server.on("GET", "/api/v1/jira/projects/p1/releases", Reply{200, Json{{"releases", Json::array({release})}}});
  // Two entries for the same issue that differ in status alone. Their time is five minutes before
  // the fixed clock of the recent activity screen below.
  Json activity = Json::array();
  for (const char* status : {"Done", "In Progress"})
    activity.push_back(Json{{"projectKey", "HP"},
                            {"projectName", "Harbour Portal"},
                            {"summary", "Fix search"},
                            {"key", "HP-1"},
                            {"status", status},
                            {"updated", "2025-03-01T11:55:00Z"},
                            {"url", "https://jira.example/browse/HP-1"}});
  server.on("GET", "/api/v1/jira/activity", Reply{200, Json{{"activity", activity}}});
}

// A page that no longer waits for anything shows no progress indicator.
bool settled(QWidget* root) {
  // isVisibleTo(root) asks whether the indicator would show if root did, so one that is merely
  // hidden once loading is over does not count, and the answer does not depend on the window being
  // on screen.
  for (QWidget* w : root->findChildren<QWidget*>())
    if ((qobject_cast<Spinner*>(w) || qobject_cast<LoadingBar*>(w)) && w->isVisibleTo(root)) return false;
  return true;
}

// The workspace signed in as a host administrator, its colour scheme injected by the test.
class ThemeChangeTest : public WorkspaceFixture {
 protected:
  ThemeChangeTest() { serveProjects(server); }
  // The app is dropped here and not with the members, so that events queued by its destruction
  // still run while the server and the rest of the fixture exist.
  ~ThemeChangeTest() override {
    app.reset();
    QTest::qWait(0);
  }
  // With shown false the app is built but never shown and nobody signs in, so statusIcon() has
  // nothing to find. Otherwise this takes the whole way through the demo sign-in and returns with
  // the dashboard loaded.
  void start(bool shown = true) {
    app = std::make_unique<OrvaneApp>(platform());
    app->resize(1280, 900);
    if (!shown) return;
    // The routes of the sign-in are set before show(), so they are there when the card asks for
    // its options.
    server.on("GET", "/api/v1/auth/options", Reply{200, Json{{"demo", true}}});
    server.on("POST", "/api/v1/auth/demo", Reply{200, grant(hostAdmin())});
    app->show();
    Workspace& ws = app->workspace();
    WAIT_FOR(!ws.session().restoring());
    ws.organisationController()->setText("demo");
    QTest::mouseClick(app->findChild<QPushButton*>("continueButton"), Qt::LeftButton);
    WAIT_FOR(ws.session().currentUser() != nullptr);
    // The status rows arrive after the user does. statusIcon() gives null until they are there,
    // and the tests use its result without a check of their own.
    WAIT_FOR(statusIcon() && settled(app.get()));
  }
  // Looks the icon up afresh on each call, so no pointer to a rebuilt row is kept. It also has a
  // side effect: a collapsed summary is expanded, because the icons are among the rows that this
  // reveals. Null means that the summary or its rows are not there yet.
  QLabel* statusIcon() const {
    auto* summary = app->findChild<ServiceStatusSummary*>("service-status-summary");
    if (summary && !summary->expanded()) summary->setExpanded(true);
    const auto icons = summary ? shownChildren<QLabel>(summary, "statusIcon") : std::vector<QLabel*>{};
    return icons.empty() ? nullptr : icons.front();
  }
  // Null when no fade is running, which the tests use both to await its end and to show that none
  // began.
  ThemeFade* fade() const { return app->findChild<ThemeFade*>("themeFade"); }
  // A point inside the filled check circle of the first status icon.
  QString iconColour() const { return pixel(statusIcon(), QPoint(28, 12)); }

  std::unique_ptr<OrvaneApp> app;
  // The desktop's watcher of the colour scheme.
  QPointer<QObject>& subscribedFor = desktop->watchedFor;
  // These are references into the desktop fixture, so they follow whatever the app registers
  // later, although they are bound before the app exists. Calling scheme plays the part of the
  // desktop announcing a change.
  std::function<void(bool)>& scheme = desktop->watcher;
};

TEST_F(ThemeChangeTest, TheDesktopSchemeCrossFadesToTheOtherTheme) {
  // A fatal failure inside start() leaves only that function. The wrapper stops the test as well,
  // before it uses an app that is not ready.
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(scheme);
  // The window itself is the context of the subscription, so the watching is tied to its lifetime.
  EXPECT_EQ(subscribedFor, app.get());
  EXPECT_EQ(iconColour(), "#24834b");
  auto* statusText = shownChild<QLabel>(statusIcon()->parentWidget(), "statusText");
  ASSERT_NE(statusText, nullptr);
  // Converted once to window coordinates, because the same spot is read later from the fade and
  // from the whole window.
  const QPoint iconInWindow = statusIcon()->mapTo(app.get(), QPoint(28, 12));

  scheme(true);
  EXPECT_TRUE(activeTheme().dark());
  // The fade is created within the call to scheme, without the event loop running, so it can be
  // looked for at once.
  ASSERT_NE(fade(), nullptr);
  EXPECT_TRUE(fade()->isVisible());
  // Beneath the fade the page is dark already; the fade still shows the light one.
  EXPECT_EQ(iconColour(), "#6dd99c");
  // Read from the palette and not from pixels, since the smoothed edges of letters blend ink and
  // ground.
  EXPECT_EQ(statusText->palette().color(QPalette::WindowText).name(), "#6dd99c");
  QWidget* card = statusIcon()->parentWidget();
  // Halfway along the card and four pixels down, a spot that shows the card's own ground.
  EXPECT_EQ(pixel(card, QPoint(card->width() / 2, 4)), activeTheme().surface.name());
  // The event loop has not run since the change, so the fade is still at its start and shows the
  // old colour in full.
  EXPECT_EQ(pixel(fade(), iconInWindow), "#24834b");
  WAIT_FOR(fade() == nullptr);
  EXPECT_EQ(pixel(app.get(), iconInWindow), "#6dd99c");

  // The scheme in use again changes nothing; the other one fades back.
  scheme(true);
  // A fade would be there already if this call had begun one, so no wait is needed to show that
  // there is none.
  EXPECT_EQ(fade(), nullptr);
  EXPECT_TRUE(activeTheme().dark());
  scheme(false);
  EXPECT_FALSE(activeTheme().dark());
  EXPECT_NE(fade(), nullptr);
  EXPECT_EQ(iconColour(), "#24834b");
  WAIT_FOR(fade() == nullptr);
  EXPECT_EQ(pixel(app.get(), iconInWindow), "#24834b");
}

TEST_F(ThemeChangeTest, AWindowNotShownYetTakesTheThemeWithoutAFade) {
  // The watcher is registered while the app is built, so the scheme can change before the window
  // is ever shown.
  ASSERT_NO_FATAL_FAILURE(start(false));
  ASSERT_TRUE(scheme);
  scheme(true);
  EXPECT_TRUE(activeTheme().dark());
  EXPECT_EQ(fade(), nullptr);
}

// Builds one screen: a page, the dialog or the header, against the test's server.
using Build = std::function<QWidget*(Api&)>;

class ThemePagesTest : public ::testing::Test {
 protected:
  // The theme is shared by the whole program, so each test sets the one it starts from and the
  // destructor puts light back for the tests that follow.
  ThemePagesTest() {
    applyTheme(orvaneTheme(Brightness::light));
    serveProjects(server);
  }
  ~ThemePagesTest() override {
    // The order is from user to used: the screens hold a reference to api and go first, then api
    // closes, then the server stops. The waits in between run the events each step has queued
    // while what they may refer to still exists.
    shown.clear();
    QTest::qWait(0);
    api.close();
    QTest::qWait(0);
    QTest::qWait(0);
    server.stop();
    applyTheme(orvaneTheme(Brightness::light));
  }
  // The fixture owns the screen; the returned pointer is good until shown is cleared. The fixed
  // size makes two pictures of the same screen comparable, since differingPixels() treats a
  // difference in size as a complete mismatch.
  QWidget* show(const Build& build) {
    QWidget* screen = build(api);
    shown.emplace_back(screen);
    screen->resize(1100, 800);
    screen->show();
    return screen;
  }

  // Declared before api, which takes its address and options from it, and so destroyed after it.
  TestServer server;
  Api api{server.baseUrl(), server.apiOptions()};
  std::vector<std::unique_ptr<QWidget>> shown;
};

// A screen built in one theme and changed to the other looks like one built in the other: no
// colour stays behind from the theme it was built in.
TEST_F(ThemePagesTest, EveryScreenTakesTheOtherThemeInBothDirections) {
  const auto user = std::make_shared<Json>(hostAdmin());
  const auto record = std::make_shared<Json>(project("p1", "Harbour Portal", "Degraded"));
  // The builders run several times each and capture user and record by reference, so both must
  // outlive the loop below. A fresh screen on every call is what lets a changed one be compared
  // with a new one.
  const std::vector<std::pair<const char*, Build>> screens = {
      {"dashboard", [&](Api& api) { return new DashboardPage(api, user); }},
      {"recent activity",
       [&](Api& api) {
         ActivityHooks hooks;
         // A standing clock keeps the age of each entry the same in both pictures. With the real
         // time, an age could move on between building the first screen and the second.
         hooks.now = [] {
           return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
               *parseIso8601("2025-03-01T12:00:00Z"));
         };
         return new RecentActivityPage(api, user, hooks);
       }},
      {"projects", [&](Api& api) { return new ProjectsPage(api, user); }},
      {"project", [&](Api& api) { return new ProjectPage(api, user, record); }},
      {"service status", [&](Api& api) { return new ServiceStatusEditor(api, record); }},
      {"header", [&](Api& api) { return new OrvaneHeader(user, {}, api); }},
  };
  for (const auto& [name, build] : screens) {
    SCOPED_TRACE(name);
    // Both directions are needed, because a colour fixed at building would leave a light patch in
    // one and a dark patch in the other.
    for (Brightness from : {Brightness::light, Brightness::dark}) {
      const Brightness to = from == Brightness::light ? Brightness::dark : Brightness::light;
      SCOPED_TRACE(from == Brightness::light ? "light to dark" : "dark to light");
      applyTheme(orvaneTheme(from));
      QWidget* changed = show(build);
      // The data has to be in before the theme changes. Widgets built after the change would take
      // the new colours anyway and prove nothing.
      WAIT_FOR(settled(changed));
      // Expanded before the change, so that the rows inside have to change colour too. The fresh
      // screen is expanded likewise, or the two would differ in layout.
      if (auto* summary = changed->findChild<ServiceStatusSummary*>()) summary->setExpanded(true);
      applyTheme(orvaneTheme(to));
      QWidget* fresh = show(build);
      WAIT_FOR(settled(fresh));
      if (auto* summary = fresh->findChild<ServiceStatusSummary*>()) summary->setExpanded(true);
      // Layout passes may still be queued; the two settle to the same picture.
      int differing = -1;
      const bool same = QTest::qWaitFor(
          [&] {
            // At most one widget holds the focus, so its ring or cursor would appear in one
            // picture and not in the other. It is cleared on each try, as the focus may have moved
            // in the meantime.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            differing = differingPixels(changed->grab().toImage(), fresh->grab().toImage());
            // No pixel may differ beyond the tolerance of differingPixels(). The count is kept
            // outside the lambda so that a failure can report the last one.
            return differing == 0;
          },
          5000);
      EXPECT_TRUE(same) << differing << " pixels differ";
      // Destroys both screens before the next theme is applied, so that no leftovers of this round
      // take part in it.
      shown.clear();
    }
  }
}

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& colour) {
  // Undoes the sRGB encoding of a channel between 0 and 1: the darkest values lie on a straight
  // line, the rest on a power curve.
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  // The weights add up to 1, so black gives 0 and white gives 1.
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}
double contrast(const QColor& a, const QColor& b) {
  // The lighter colour goes on top whichever way round the arguments come, so the ratio runs from
  // 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Text needs 4.5:1 against what it is drawn on (WCAG AA); rings, indicators, the edges of
// controls and the parts of a chart 3:1.
TEST(ThemeContrastTest, TextAndRingsStandOutFromTheirGroundInBothThemes) {
  constexpr double text = 4.5, ring = 3.0;
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme is only read here and never applied, so nothing has to be put back afterwards.
    const Theme t = orvaneTheme(brightness);
    SCOPED_TRACE(t.dark() ? "dark" : "light");
    struct Pair {
      const char* name;
      QColor ink, ground;
      double needed;
    };
    // Each row is a pair of colours that meet on screen. The same ink is listed once for each
    // ground it is drawn on, because passing on one says nothing about another. A new use of a
    // colour on a further ground needs a row of its own.
    const std::vector<Pair> pairs = {
        {"filled button, badge, selected text", t.onBrand, t.brand, text},
        {"outlined button", t.brandText, t.surface, text},
        {"outlined button on the window", t.brandText, t.background, text},
        {"outlined button hovered", t.brandText, t.containers[2], text},
        {"text on a card", t.onSurface, t.surface, text},
        {"text on the window", t.onSurface, t.background, text},
        {"text in a field", t.onSurface, t.fieldFill, text},
        {"text on a chosen chip", t.onSurface, t.selectedChip, text},
        {"muted text on a card", t.muted, t.surface, text},
        {"muted text on the window", t.muted, t.background, text},
        {"muted text in a field", t.muted, t.fieldFill, text},
        {"text button hovered", t.muted, t.containers[2], text},
        {"error message", t.error, t.surface, text},
        {"error message on the window", t.error, t.background, text},
        {"Login-As banner and its button", t.onSecondaryContainer, t.secondaryContainer, text},
        {"ring on a card", t.brandText, t.surface, ring},
        {"ring on the window", t.brandText, t.background, ring},
        {"ring of a field", t.brandText, t.fieldFill, ring},
        {"ring in the Login-As banner", t.brandText, t.secondaryContainer, ring},
        {"tab indicator", t.brand, t.surface, ring},
        {"edge of a field on a card", t.border, t.surface, ring},
        {"edge of a field on the window", t.border, t.background, ring},
        {"edge of a field against its fill", t.border, t.fieldFill, ring},
        {"unticked check box", t.muted, t.surface, ring},
        {"ticked check box", t.brand, t.surface, ring},
        {"check box ring", t.brandText, t.surface, ring},
        {"done part of a release bar", t.progressDone, t.surface, ring},
        {"in-progress part of a release bar", t.progressInProgress, t.surface, ring},
        {"remaining part of a release bar", t.progressRemaining, t.surface, ring},
    };
    for (const Pair& p : pairs) {
      SCOPED_TRACE(p.name);
      // A colour that just meets its limit passes.
      EXPECT_GE(contrast(p.ink, p.ground), p.needed)
          << p.ink.name().toStdString() << " on " << p.ground.name().toStdString();
    }
    // A focused field is not drawn like a wrong one.
    EXPECT_GE(
        std::abs(t.brandText.hslHueF() - t.error.hslHueF()) + std::abs(t.brandText.lightnessF() - t.error.lightnessF()),
        0.05);
  }
}

// The strongest contrast between any pixel of the widget, as its window shows it, and its most
// common colour, its ground.
double inkContrast(QWidget* widget) {
  // Taken from the window, because a widget without a fill of its own lets its parent show
  // through, and that is the ground its text is read against.
  QWidget* window = widget->window();
  const QImage image = window->grab(QRect(widget->mapTo(window, QPoint()), widget->size()))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  // Counts the pixels of each colour. The format without alpha makes equal colours equal keys.
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  // The widget must have a size by now: with no pixels there would be no largest entry to read.
  // The callers wait for the window to be exposed before they measure.
  const QColor ground(
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
  // Starts at the lowest possible ratio, which is also the result for a widget of a single colour.
  double best = 1;
  // Smoothed edges of letters lie between ink and ground, so the maximum picks out pixels where
  // the ink is solid. How often a colour occurs no longer matters here.
  for (const auto& [rgb, count] : counts) best = std::max(best, contrast(QColor(rgb), ground));
  return best;
}

TEST(ThemeContrastTest, ButtonsAsDrawnReachTheTextContrast) {
  using Make = std::function<QWidget*(QWidget * &measured)>;
  // A builder returns the widget to put in the window and sets measured to the one to judge. They
  // are the same except in the last entry, where the button is measured inside its banner.
  const std::vector<std::pair<const char*, Make>> controls = {
      {"filled button", [](QWidget*& measured) { return measured = makeButton("Save status", ButtonKind::filled); }},
      {"outlined button", [](QWidget*& measured) { return measured = makeButton("Open again", ButtonKind::outlined); }},
      {"Return to my account",
       [](QWidget*& measured) {
         auto* banner = new QFrame;
         // The banner is a plain frame known by its object name, so the name has to be set for it
         // to get the banner's colours.
         banner->setObjectName("loginAsBanner");
         auto* layout = new QHBoxLayout(banner);
         layout->addWidget(measured = makeButton("Return to my account", ButtonKind::text));
         return static_cast<QWidget*>(banner);
       }},
  };
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    applyTheme(orvaneTheme(brightness));
    for (const auto& [name, make] : controls) {
      SCOPED_TRACE(name);
      // A window on the stack that owns what its layout takes in, so the controls go with it at
      // the end of each round.
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      QWidget* measured = nullptr;
      layout->addWidget(make(measured));
      window.show();
      // Until the window is exposed, its layout may not have given the control its final place and
      // size.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      EXPECT_GE(inkContrast(measured), 4.5);
    }
  }
  applyTheme(orvaneTheme(Brightness::light));
}

// An empty field is nothing but its edge: the edge alone must show where to type.
TEST(ThemeContrastTest, EmptyFieldsAsDrawnShowTheirEdge) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    applyTheme(orvaneTheme(brightness));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    auto* area = new QPlainTextEdit;
    for (QWidget* field : std::initializer_list<QWidget*>{line, area}) {
      // Keeps the focus out of both fields: a ring or a cursor would add a contrast that an idle
      // field does not have.
      field->setFocusPolicy(Qt::NoFocus);
      layout->addWidget(field);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With nothing typed the most common colour is the fill, so the strongest contrast found is
    // that of the edge. It is held to the 3:1 of controls and not to the 4.5:1 of text.
    EXPECT_GE(inkContrast(line), 3.0);
    EXPECT_GE(inkContrast(area), 3.0);
  }
  applyTheme(orvaneTheme(Brightness::light));
}

// One window holding every kind of control that takes the keyboard focus.
class FocusRingTest : public ::testing::Test {
 protected:
  // Done in the destructor so that the light theme comes back even when a failed assertion leaves
  // the test early.
  ~FocusRingTest() override { applyTheme(orvaneTheme(Brightness::light)); }
};

TEST_F(FocusRingTest, EveryFocusableControlShowsARingInBothThemes) {
  using Make = std::function<QWidget*()>;
  // Builders and not finished widgets, because each control is made anew once the theme of its
  // round has been applied.
  const std::vector<std::pair<const char*, Make>> kinds = {
      {"filled button", [] { return makeButton("Save", ButtonKind::filled); }},
      {"outlined button", [] { return makeButton("Add", ButtonKind::outlined); }},
      {"text button", [] { return makeButton("Cancel", ButtonKind::text); }},
      {"chip",
       [] {
         auto* chip = makeButton("Show released", ButtonKind::text);
         // A chip is a text button with this property set. It and its chosen form are tested
         // apart, since a chosen chip has another ground for the ring to stand out from.
         chip->setProperty("chip", true);
         chip->setCheckable(true);
         return chip;
       }},
      {"chosen chip",
       [] {
         auto* chip = makeButton("Show released", ButtonKind::text);
         chip->setProperty("chip", true);
         chip->setCheckable(true);
         chip->setChecked(true);
         return chip;
       }},
      {"icon button", [] { return makeIconButton(IconName::refresh, "Refresh"); }},
      {"filled icon button", [] { return makeIconButton(IconName::add, "Add project", true); }},
      {"clickable card",
       [] {
         auto* card = new CardButton;
         card->setClickable(true);
         card->setFixedSize(320, 80);
         return static_cast<QWidget*>(card);
       }},
      {"summary header",
       [] {
         auto* header = new CardButton;
         header->setObjectName("summaryHeader");
         // The header is the same class as the card above but opts out of the card look, so its
         // ring must not depend on that look.
         header->setProperty("card", false);
         header->setClickable(true);
         header->setFixedSize(320, 80);
         return static_cast<QWidget*>(header);
       }},
      {"combo box",
       [] {
         auto* box = new QComboBox;
         box->addItems({"Healthy", "Degraded"});
         return static_cast<QWidget*>(box);
       }},
      {"plain text edit",
       [] {
         auto* edit = new QPlainTextEdit("Slow search");
         edit->setFixedSize(320, 90);
         return static_cast<QWidget*>(edit);
       }},
      {"line edit",
       [] {
         // Empty: focus by Tab would select a text, which differs by itself.
         auto* field = new QLineEdit;
         field->setPlaceholderText("Organisation code");
         return static_cast<QWidget*>(field);
       }},
      {"user menu button",
       [] {
         auto* button = new QToolButton;
         button->setObjectName("userMenuButton");
         button->setText("Ada");
         button->setPopupMode(QToolButton::InstantPopup);
         // The button is the parent of the menu, so the menu is destroyed along with it.
         button->setMenu(new QMenu(button));
         return static_cast<QWidget*>(button);
       }},
      {"retry",
       [] { return errorRow("Could not load.", "error", "retry", qApp, [] {})->findChild<QWidget*>("retry"); }},
      {"list",
       [] {
         auto* column = new QWidget;
         auto* layout = new QVBoxLayout(column);
         for (int i = 0; i < 3; ++i) layout->addWidget(makeLabel("Release"));
         auto* list = listScroll(column, "list");
         // The fixed size sets the number of pixels that must change: half of the outline of 320
         // by 120 is 440.
         list->setFixedSize(320, 120);
         // Lets the list take the focus by Tab, which the setFocus() below relies on.
         list->setFocusPolicy(Qt::StrongFocus);
         return static_cast<QWidget*>(list);
       }},
  };
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    applyTheme(orvaneTheme(brightness));
    for (const auto& [name, make] : kinds) {
      SCOPED_TRACE(name);
      QWidget window;
      window.setObjectName("workspaceRoot");
      auto* layout = new QVBoxLayout(&window);
      // Takes the focus first, so that the first picture shows the control without a ring even if
      // the window would have given it the focus on opening.
      auto* elsewhere = new QLineEdit;
      layout->addWidget(elsewhere);
      QWidget* control = make();
      // The retry button comes in its row: the row goes in the window.
      layout->addWidget(control->parentWidget() ? control->parentWidget() : control, 0, Qt::AlignLeft);
      window.resize(480, 320);
      window.show();
      window.activateWindow();
      // A widget has the focus only while its window is active, so the waits for hasFocus() below
      // could not succeed before this.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      elsewhere->setFocus(Qt::TabFocusReason);
      WAIT_FOR(elsewhere->hasFocus());
      const QImage unfocused = control->grab().toImage();
      control->setFocus(Qt::TabFocusReason);
      WAIT_FOR(control->hasFocus());
      // Around the control: at least half its outline changes, far more than a text cursor.
      const int needed = control->width() + control->height();
      // A card of 320 by 80 has an outline of 800 pixels, counted one pixel deep, and so needs 400
      // to change.
      int differing = 0;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            // Grabbed again on each try, since the ring may appear a little after the focus has
            // arrived.
            differing = differingPixels(unfocused, control->grab().toImage());
            return differing >= needed;
          },
          2000))
          << differing << " of " << needed << " pixels differ";
    }
  }
}

TEST_F(FocusRingTest, TheCurrentTabShowsARingInBothThemes) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    applyTheme(orvaneTheme(brightness));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* elsewhere = new QLineEdit;
    layout->addWidget(elsewhere);
    auto* tabs = new QTabBar;
    tabs->setDrawBase(false);
    tabs->setFocusPolicy(Qt::TabFocus);
    for (const char* label : {"Dashboard", "Recent Activity", "Projects"}) tabs->addTab(label);
    layout->addWidget(tabs);
    window.resize(480, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus(Qt::TabFocusReason);
    WAIT_FOR(elsewhere->hasFocus());
    // The first tab added to an empty bar becomes the current one, so this is "Dashboard". Only
    // its rectangle is pictured, and changes elsewhere on the bar do not count.
    const QRect tab = tabs->tabRect(tabs->currentIndex());
    const QImage unfocused = tabs->grab(tab).toImage();
    tabs->setFocus(Qt::TabFocusReason);
    WAIT_FOR(tabs->hasFocus());
    int differing = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          differing = differingPixels(unfocused, tabs->grab(tab).toImage());
          // The measure is half the outline of the tab, not of the bar, as the ring belongs to the
          // current tab.
          return differing >= tab.width() + tab.height();
        },
        2000))
        << differing << " pixels differ";
  }
}

}  // namespace
}  // namespace orvane::test

#include "main_theme_test.moc"
