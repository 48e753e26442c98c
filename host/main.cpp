// The program the user starts: one instance per user, the main window, and the application
// module loaded from data/app.so beside it.
#include <QApplication>
#ifdef Q_OS_LINUX
#include <QDBusConnection>
#endif
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QLibrary>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "host_api.h"
#include "single_instance.h"
#include "window_geometry.h"

namespace {

class Host : public orvane::HostServices {
 public:
  Host(QMainWindow* window, QStringList arguments) : window_(window), arguments_(std::move(arguments)) {}
  QMainWindow* window() override { return window_; }
  QStringList arguments() const override { return arguments_; }
  void subscribeLinks(std::function<void(const QString&)> receiver) override {
    receivers_.push_back(std::move(receiver));
    // The link this instance was started with counts as the first one.
    for (const QString& link : pending_) receivers_.back()(link);
  }
  void deliver(const QString& link) {
    if (receivers_.empty()) {
      pending_ << link;
      return;
    }
    for (auto& receiver : receivers_) receiver(link);
  }

 private:
  QMainWindow* window_;
  QStringList arguments_;
  QStringList pending_;
  std::vector<std::function<void(const QString&)>> receivers_;
};

// Notes the window's first frame. Paint events go only to the widgets that need drawing: when an
// opaque child covers the central widget (the sign-in card can be there in the first frame), the
// central widget is not painted itself, so the paints of the whole application are watched until
// one lands in the window.
class FirstFrame : public QObject {
 public:
  FirstFrame(QWidget* window, QElapsedTimer clock) : window_(window), clock_(clock) {}
  // Runs on the event-loop turn after the first frame.
  void then(std::function<void()> after) { after_ = std::move(after); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_ && watched->isWidgetType() &&
        (watched == window_ || window_->isAncestorOf(static_cast<QWidget*>(watched)))) {
      done_ = true;
      QCoreApplication::instance()->removeEventFilter(this);
      if (after_) QTimer::singleShot(0, this, std::move(after_));
      // For start-up measurements: the wall-clock time of the first frame, beside the time since main.
      if (qEnvironmentVariableIsSet("ORVANE_TRACE_STARTUP"))
        std::fprintf(stderr, "first frame at %lld ms since epoch, %lld ms after main\n",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                     static_cast<long long>(clock_.elapsed()));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
  QElapsedTimer clock_;
  std::function<void()> after_;
  bool done_ = false;
};

void raise(QMainWindow& window) {
  if (window.isMinimized()) window.showNormal();
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything starts: it needs no display and never reaches a running instance.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Orvane Lumetra %s\n", ORVANE_HOST_VERSION);
    return 0;
  }
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  app.setApplicationName("Orvane Lumetra");
  app.setOrganizationName("Orvane Lumetra");
  app.setDesktopFileName("orvane-lumetra");
  // The window first gets a small icon: handing a large one to the window system is the slow
  // part of showing the window. The full size follows the first frame.
  std::future<std::pair<QImage, QImage>> icon = std::async(std::launch::async, [] {
    QImage full(QStringLiteral(":/icon.png"));
    QImage small = full.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return std::pair{std::move(full), std::move(small)};
  });
  // The system's faces are read once, for any text: before the module's first text needs them.
  std::future<void> fontDatabase = std::async(std::launch::async, [] { QFontDatabase::families(); });
#ifdef Q_OS_LINUX
  // The toolkit's accessibility connects to the session bus before the first frame, and the
  // module asks the desktop's colour scheme over it: connecting now overlaps that with loading
  // the module and building the window.
  std::future<void> sessionBus = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
#endif
  // The module's libraries load beside the instance check and the window; they are needed only
  // when the window is filled. Started after the other helpers: while a library loads, a new
  // thread waits for the loader (its thread-local storage), so a helper started later would hold
  // up whoever starts it.
  QLibrary module(QApplication::applicationDirPath() + "/data/app.so");
  std::future<bool> moduleLoaded = std::async(std::launch::async, [&module] { return module.load(); });
  QStringList arguments = app.arguments().mid(1);
  const QString link = arguments.value(0);

  orvane::SingleInstance instance;
  switch (instance.claim()) {
    case orvane::SingleInstance::Claim::running:
      // Another instance runs: it gets the link and shows itself; this start ends.
      instance.forward(link);
      return 0;
    case orvane::SingleInstance::Claim::alone:
      // The program still works on its own; only later starts cannot hand it their link.
      std::fprintf(stderr, "Single instance unavailable, later starts open their own window: %s\n",
                   qPrintable(instance.problem()));
      break;
    case orvane::SingleInstance::Claim::first:
      break;
  }

  QMainWindow window;
  window.setWindowTitle("Orvane Lumetra");
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  window.setGeometry(10, 10, 1280, 720);
  window.move(10, 10);
  // Where the user left it, when that is on a screen there is now.
  QSettings preferences;
  orvane::restoreWindowGeometry(window, preferences);
  QObject::connect(&app, &QApplication::aboutToQuit, &window,
                   [&window, &preferences] { orvane::saveWindowGeometry(window, preferences); });

  // For start-up measurements: the time of each step since the one before.
  const bool trace = qEnvironmentVariableIsSet("ORVANE_TRACE_STARTUP");
  qint64 last = 0;
  auto step = [&](const char* name) {
    if (!trace) return;
    std::fprintf(stderr, "start-up step %s: %lld ms\n", name, static_cast<long long>(clock.elapsed() - last));
    last = clock.elapsed();
  };
  step("application and window");
  moduleLoaded.wait();
  auto entry = reinterpret_cast<decltype(&orvane_app_main)>(module.resolve("orvane_app_main"));
  step("module load");
  if (!entry) {
    std::fprintf(stderr, "Failed to load the application module: %s\n", qPrintable(module.errorString()));
    return 1;
  }
  Host host(&window, arguments);
  QObject::connect(&instance, &orvane::SingleInstance::activated, &window, [&](const QString& forwarded) {
    raise(window);
    if (!forwarded.isEmpty()) host.deliver(forwarded);
  });
  if (!link.isEmpty()) host.deliver(link);
  if (!entry(&host) || !window.centralWidget()) {
    std::fprintf(stderr, "Failed to create view controller.\n");
    return 1;
  }
  step("module start");
  FirstFrame firstFrame(&window, clock);
  app.installEventFilter(&firstFrame);
  // Lay the content out before the window is mapped, so the first frame is a complete one.
  window.ensurePolished();
  window.centralWidget()->ensurePolished();
  window.layout()->activate();
  step("first polish");
  auto [fullIcon, smallIcon] = icon.get();
  app.setWindowIcon(QIcon(QPixmap::fromImage(smallIcon)));
  // The image goes with the call: only the icon's own copy stays.
  firstFrame.then([&app, full = std::move(fullIcon)] { app.setWindowIcon(QIcon(QPixmap::fromImage(full))); });
  QTimer::singleShot(0, &window, [&window] { window.show(); });
  const int code = app.exec();
  // The module's widgets go before the module itself is unloaded.
  delete window.takeCentralWidget();
  return code;
}
