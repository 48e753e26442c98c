// Saves what the X display shows to a PNG, and prints the colours at given points: how the
// end-to-end checks look at the real window.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: screen_grab OUT.png [X Y]...\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  QImage image = screen->grabWindow(0).toImage();
  for (int i = 2; i + 1 < argc; i += 2) {
    QPoint point(atoi(argv[i]), atoi(argv[i + 1]));
    std::printf("%s\n", image.valid(point) ? qPrintable(image.pixelColor(point).name()) : "none");
  }
  return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
