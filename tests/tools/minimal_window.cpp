// The baseline for start-up measurements: a bare Qt Widgets window of the same size that
// reports its first frame the way orvane_lumetra does.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {
class Probe : public QWidget {
 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Paint && !done_) {
      done_ = true;
      std::fprintf(stderr, "first frame at %lld ms since epoch\n",
                   static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    }
    return QWidget::event(e);
  }

 private:
  bool done_ = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Probe window;
  window.setWindowTitle("Minimal");
  window.setGeometry(10, 10, 1280, 720);
  window.show();
  return app.exec();
}
