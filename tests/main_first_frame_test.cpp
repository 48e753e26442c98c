// Work after the first frame: not while the window is hidden, once after it has been painted.
#include "main_first_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>

namespace orvane {
namespace {

// Counts its own paints, so a callback can tell whether the frame came before it.
class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

TEST(AfterFirstFrame, RunsOnceAfterTheShownWindowHasBeenPainted) {
  struct Case {
    const char* name;
    // The window, and the widget whose paint is the frame.
    std::function<std::pair<QWidget*, PaintCounter*>()> make;
  };
  const std::vector<Case> cases = {
      {"a plain window",
       [] {
         auto* window = new PaintCounter;
         return std::pair<QWidget*, PaintCounter*>(window, window);
       }},
      // As the host has it: the window itself is covered and never painted, only its content.
      {"a main window covered by opaque content",
       [] {
         auto* window = new QMainWindow;
         auto* content = new PaintCounter;
         content->setAttribute(Qt::WA_OpaquePaintEvent);
         window->setCentralWidget(content);
         return std::pair<QWidget*, PaintCounter*>(window, content);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [window, painted] = c.make();
    std::unique_ptr<QWidget> owner(window);
    window->resize(320, 200);
    int calls = 0;
    int paintsAtCall = -1;
    afterFirstFrame(window, [&] {
      ++calls;
      paintsAtCall = painted->paints;
    });

    settle();
    // A grab paints the hidden window, but nothing reaches the screen.
    window->grab();
    settle();
    EXPECT_EQ(calls, 0);
    const int paintsWhileHidden = painted->paints;

    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 5000));
    EXPECT_EQ(calls, 1);
    EXPECT_GT(paintsAtCall, paintsWhileHidden) << "the callback ran before the frame";

    window->update();
    window->hide();
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted->paints > paintsAtCall; }, 5000));
    settle();
    EXPECT_EQ(calls, 1);
  }
}

TEST(AfterFirstFrame, NothingRunsWhenTheWindowGoesFirst) {
  int calls = 0;
  QPointer<QWidget> window = new QWidget;
  afterFirstFrame(window, [&] { ++calls; });
  window->show();
  delete window;
  // A later window's frame is not the gone one's.
  QWidget other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  settle();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace orvane
