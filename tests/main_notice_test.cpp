// The transient notice: its height fits its text from the very first notice on, and it stays for
// its seconds before it goes by itself.
#include "main_notice.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <chrono>

namespace orvane {
namespace {

QLabel* notice(QWidget& window) { return window.findChild<QLabel*>("transientNotice"); }

TEST(TransientNotice, TheFirstNoticeIsAsTallAsItsTextAndPaddingLikeLaterOnes) {
  const QString text = QStringLiteral("Organisation saved");
  QWidget window;
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  showTransientNotice(&window, text);
  QLabel* first = notice(window);
  ASSERT_NE(first, nullptr);
  const int firstHeight = first->height();
  // 12 px of padding above and below the line.
  EXPECT_GE(firstHeight, QFontMetrics(first->font()).height() + 24);

  QWidget other;
  other.resize(1280, 800);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  showTransientNotice(&other, QStringLiteral("Something else"));
  showTransientNotice(&other, text);
  EXPECT_EQ(notice(other)->height(), firstHeight);
  EXPECT_EQ(notice(other)->width(), first->width());
}

TEST(TransientNotice, StaysForSecondsByDefaultThenGoes) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QElapsedTimer shown;
  shown.start();
  showTransientNotice(&window, QStringLiteral("Orvane Settings saved"));
  ASSERT_NE(notice(window), nullptr);
  EXPECT_TRUE(notice(window)->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!notice(window)->isVisible(), 15000);
  // A busy machine only makes it stay longer; timers never fire early by more than a few percent.
  EXPECT_GE(std::chrono::milliseconds(shown.elapsed()), noticeDuration * 95 / 100);
  // What "a few seconds" is; a shorter or longer default would pass the waits above.
  EXPECT_EQ(noticeDuration, std::chrono::seconds(4));
}

// A notice from a dialog goes to the main window under it; one shown while a dialog is open over
// that window keeps clear of the dialog where the window has room, below it first.
TEST(TransientNotice, GoesToTheMainWindowClearOfAnOpenDialog) {
  struct Case {
    const char* name;
    int dialogHeight;
    int dialogTop;  // within the window
    bool below;
  };
  const std::vector<Case> cases = {
      {"room below", 400, 40, true},
      {"room above only", 400, 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(1280, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog dialog(&window);
    dialog.setFixedSize(480, c.dialogHeight);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.move(window.mapToGlobal(QPoint(400, c.dialogTop)));
    QTRY_COMPARE(dialog.frameGeometry().top(), window.mapToGlobal(QPoint(0, c.dialogTop)).y());
    showTransientNotice(&dialog, QStringLiteral("Service status saved"));
    EXPECT_EQ(dialog.findChild<QLabel*>("transientNotice"), nullptr);
    QLabel* shown = notice(window);
    ASSERT_NE(shown, nullptr);
    const QRect at(shown->mapToGlobal(QPoint()), shown->size());
    EXPECT_TRUE(QRect(window.mapToGlobal(QPoint()), window.size()).contains(at));
    EXPECT_FALSE(at.intersects(dialog.frameGeometry()));
    EXPECT_EQ(at.top() > dialog.frameGeometry().bottom(), c.below);
  }
}

}  // namespace
}  // namespace orvane
