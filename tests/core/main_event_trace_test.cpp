#include "main_event_trace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

namespace orvane::test {
namespace {

// The idle measurement names what fired: a timer by its interval and its owner's class, anything
// else by its own class; a print starts the counts again.
TEST(EventTraceTest, CountsTimerEventsByOwnerAndPaintsByClassUntilPrinted) {
  EventTrace trace;
  qApp->installEventFilter(&trace);
  QTimer owned(qApp);
  owned.setInterval(1);
  owned.start();
  QTimer named;
  named.setObjectName("bars");
  named.setInterval(2);
  named.start();
  QPaintEvent paint(QRect(0, 0, 1, 1));
  QCoreApplication::sendEvent(&named, &paint);

  const QString ownedName = QStringLiteral("QTimer 1 ms in ") + qApp->metaObject()->className();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return trace.timers().count(ownedName) && trace.timers().at(ownedName) >= 2 &&
           trace.timers().count("QTimer 2 ms bars");
  }));
  EXPECT_EQ(trace.paints(), (std::map<QString, long>{{"QTimer 2 ms bars", 1}}));

  owned.stop();
  named.stop();
  trace.print("in the test");
  EXPECT_TRUE(trace.timers().empty());
  EXPECT_TRUE(trace.paints().empty());
  qApp->removeEventFilter(&trace);
}

}  // namespace
}  // namespace orvane::test
