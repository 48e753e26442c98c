#pragma once
// What the screenshot programs share: a workspace fixture that saves PNGs named by theme, and a
// main that runs the shots once in light and once in dark.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <cstdio>
#include <functional>

#include "main.h"
#include "workspace_fixture.h"

namespace orvane::test {

struct ScreenshotFixture : WorkspaceFixture {
  void TestBody() override {}
  QDir out;
  QString theme;

  void save(QWidget* widget, const QString& name) {
    // Lets queued layout and paint work settle before the grab.
    QTest::qWait(80);
    widget->grab().save(out.filePath(name + "-" + theme + ".png"));
  }
  bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }
};

// Usage: PROGRAM OUTDIR. Runs `shoot` on a fresh fixture per theme.
template <typename Shooter>
int runScreenshots(int argc, char** argv, const char* program, const std::function<void(Shooter&)>& shoot) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", program);
    return 2;
  }
  registerFonts();
  QDir().mkpath(argv[1]);
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    Shooter shooter;
    shooter.out = QDir(argv[1]);
    shooter.theme = brightness == Brightness::dark ? "dark" : "light";
    applyTheme(orvaneTheme(brightness));
    shoot(shooter);
  }
  return 0;
}

}  // namespace orvane::test
