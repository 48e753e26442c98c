#pragma once
// For idle measurements (ORVANE_TRACE_TIMERS): how often each kind of object took a timer event
// and how often each kind of widget was painted. The counts go to standard error when the program
// ends and, on Linux, whenever the process gets SIGUSR1, which also starts them again from zero,
// so a script can count one stretch of time.
#include <QObject>
#include <QString>
#include <map>

class QEvent;

namespace orvane {

class EventTrace : public QObject {
 public:
  explicit EventTrace(QObject* parent = nullptr);
  ~EventTrace() override;
  // What a receiver is called in the counts: its class, and for a timer object its interval and
  // the class of its owner, since the timer's own class says nothing.
  static QString describe(const QObject* receiver);
  const std::map<QString, long>& timers() const { return timers_; }
  const std::map<QString, long>& paints() const { return paints_; }
  // Writes the counts under the heading and starts them again.
  void print(const char* heading);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::map<QString, long> timers_;
  std::map<QString, long> paints_;
};

// Installs the trace on the application when ORVANE_TRACE_TIMERS is set.
void installEventTraceFromEnvironment();

// For start-up measurements (ORVANE_TRACE_STARTUP): writes "start-up mark NAME: N ms" to standard
// error the first time NAME is reached, N counted from the program's start when the watcher that
// started it gave that moment in ORVANE_TRACE_START_MS (milliseconds of the monotonic clock), else
// from the first mark. Marks show what waits on what between the first frame and a settled screen.
void startupMark(const QString& name);
bool startupMarksOn();

}  // namespace orvane
