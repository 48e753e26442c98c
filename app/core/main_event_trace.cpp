/*
 * Counts timer and paint events per kind of receiver, and separately prints start-up marks. A
 * filter on the application object raises the counts, and print() writes and clears them. On Unix
 * the signal handler just writes a byte to a socket pair; a notifier on the other end then calls
 * print() from the event loop, since Qt containers and stdio must not be used inside a signal
 * handler. The marks share none of this state and have a mutex of their own.
 */
#include "main_event_trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#endif

namespace orvane {

EventTrace::EventTrace(QObject* parent) : QObject(parent) {}

EventTrace::~EventTrace() { print("at exit"); }

QString EventTrace::describe(const QObject* receiver) {
  QString name = QString::fromLatin1(receiver->metaObject()->className());
  if (auto* timer = qobject_cast<const QTimer*>(receiver)) {
    name += QStringLiteral(" %1 ms").arg(timer->interval());
    if (!timer->objectName().isEmpty()) name += QStringLiteral(" ") + timer->objectName();
    if (const QObject* owner = timer->parent())
      name += QStringLiteral(" in ") + QString::fromLatin1(owner->metaObject()->className());
  }
  return name;
}

bool EventTrace::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Timer)
    ++timers_[describe(watched)];
  else if (event->type() == QEvent::Paint)
    ++paints_[describe(watched)];
  // False lets the event go on to its receiver; true would swallow it.
  return false;
}

void EventTrace::print(const char* heading) {
  std::fprintf(stderr, "event trace %s\n", heading);
  for (const auto& [name, count] : timers_) std::fprintf(stderr, "timer %ld %s\n", count, qPrintable(name));
  for (const auto& [name, count] : paints_) std::fprintf(stderr, "paint %ld %s\n", count, qPrintable(name));
  std::fprintf(stderr, "event trace end\n");
  std::fflush(stderr);
  timers_.clear();
  paints_.clear();
}

#ifdef Q_OS_UNIX
namespace {
// At file scope because a signal handler is passed just the signal number.
int signalPipe[2] = {-1, -1};
void onSignal(int) {
  const char byte = 1;
  // Nothing to do when the pipe is full: a print is already on its way.
  [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
}  // namespace
#endif

void installEventTraceFromEnvironment() {
  if (!qEnvironmentVariableIsSet("ORVANE_TRACE_TIMERS") || !QCoreApplication::instance()) return;
  auto* trace = new EventTrace(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(trace);
#ifdef Q_OS_UNIX
  // Without the pair the filter stays and the counts still come out at exit, while SIGUSR1 is left
  // as it was.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, trace);
  QObject::connect(notifier, &QSocketNotifier::activated, trace, [trace] {
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
    trace->print("on signal");
  });
  // Set up last, so that the handler has a pair to write to from its first call.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &action, nullptr);
#endif
}

bool startupMarksOn() {
  static const bool on = qEnvironmentVariableIsSet("ORVANE_TRACE_STARTUP");
  return on;
}

void startupMark(const QString& name) {
  if (!startupMarksOn()) return;
  using std::chrono::milliseconds;
  // Taken before the lock, so waiting for another thread's mark does not add to the time.
  const milliseconds now =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  static QMutex mutex;
  QMutexLocker lock(&mutex);
  static QSet<QString> reached;
  if (reached.contains(name)) return;
  reached.insert(name);
  // Fixed by the first mark to get here: with a given start of 5000 and a clock at 5320 that mark
  // shows 320 ms; with no readable start it shows 0 ms.
  static const milliseconds origin = [now] {
    bool given = false;
    const qlonglong start = qgetenv("ORVANE_TRACE_START_MS").toLongLong(&given);
    return given ? milliseconds(start) : now;
  }();
  std::fprintf(stderr, "start-up mark %s: %lld ms\n", qPrintable(name), static_cast<long long>((now - origin).count()));
}

}  // namespace orvane
