// The main window's size and position from one run to the next: back where the user left it when
// that is on a screen there is now, else where a new window goes.
#include "window_geometry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace orvane {
namespace {

TEST(WindowGeometry, RestoredOnlyOnAScreenThereIsNow) {
  const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  struct Case {
    const char* name;
    QRect saved;
    std::optional<QRect> placed;
  };
  const std::vector<Case> cases = {
      {"on the first screen", QRect(100, 80, 1280, 720), QRect(100, 80, 1280, 720)},
      {"on the second screen", QRect(2000, 50, 1000, 700), QRect(2000, 50, 1000, 700)},
      {"across both screens", QRect(1500, 100, 1000, 700), QRect(1500, 100, 1000, 700)},
      {"its top edge just on a screen", QRect(1820, 1048, 800, 600), QRect(1820, 1048, 800, 600)},
      {"larger than its screen: as large as the screen", QRect(1920, 0, 1600, 1200), QRect(1920, 0, 1280, 1024)},
      {"on a screen that is gone", QRect(3300, 100, 1280, 720), std::nullopt},
      {"above every screen", QRect(100, -800, 1280, 720), std::nullopt},
      {"only a sliver of the top edge on a screen", QRect(-1250, 100, 1280, 720), std::nullopt},
      {"its top edge below the screens", QRect(100, 1070, 1280, 720), std::nullopt},
      {"too small to be a window", QRect(100, 100, 40, 30), std::nullopt},
      {"nothing saved", QRect(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restorableGeometry(c.saved, screens), c.placed);
  }
}

TEST(WindowGeometry, ASavedWindowComesBackAndAnUnsuitableOneIsLeftAsItIs) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("preferences.ini"), QSettings::IniFormat);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget first;
  const QRect left(screen.left() + 20, screen.top() + 30, 400, 300);
  first.setGeometry(left);
  saveWindowGeometry(first, settings);
  settings.sync();

  QSettings again(dir.filePath("preferences.ini"), QSettings::IniFormat);
  QWidget second;
  second.setGeometry(screen.left() + 5, screen.top() + 5, 300, 250);
  EXPECT_TRUE(restoreWindowGeometry(second, again));
  EXPECT_EQ(second.geometry(), left);
  EXPECT_FALSE(second.windowState() & Qt::WindowMaximized);

  // Saved on a screen that is no longer there: the window keeps where a new one goes.
  again.setValue("orvane.window.v1/geometry", QRect(screen.right() + 5000, screen.top(), 400, 300));
  QWidget third;
  const QRect fresh(screen.left() + 10, screen.top() + 10, 320, 240);
  third.setGeometry(fresh);
  EXPECT_FALSE(restoreWindowGeometry(third, again));
  EXPECT_EQ(third.geometry(), fresh);

  QSettings empty(dir.filePath("none.ini"), QSettings::IniFormat);
  EXPECT_FALSE(restoreWindowGeometry(third, empty));
}

}  // namespace
}  // namespace orvane
