// Logos reach the tile and the colour only through the logo workers and the logo rules: the
// interface never decodes, and a hostile logo can neither make the client read a local file nor
// cost a full decode of a huge image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "fixtures/logo_fixtures.h"
#include "logo_colour.h"
#include "logo_colour_tile.h"
#include "logo_worker.h"
#include "run_task.h"

namespace orvane::test {
namespace {

using Content = OrganisationLogo::Content;

bool settled(const OrganisationLogo& logo) {
  return QTest::qWaitFor([&] { return logo.content() != Content::pending; }, 5000);
}

// Every logo worker busy until released: work that waits for a worker is seen waiting.
class HeldWorkers {
 public:
  HeldWorkers() : count_(logoWorkers().maxThreadCount()) {
    for (int i = 0; i < count_; ++i)
      logoWorkers().start([this] {
        started_.release();
        gate_.acquire();
      });
    started_.acquire(count_);
  }
  ~HeldWorkers() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    gate_.release(count_);
  }

 private:
  int count_;
  bool released_ = false;
  QSemaphore started_, gate_;
};

// Qt SVG 6.4 reads an image's xlink:href only; later versions read SVG 2's plain href too.
QString imageOf(const QString& href) {
  return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                        R"(width="10" height="10"><image width="10" height="10" xlink:href="%1"/></svg>)")
      .arg(href);
}

// A one-bit PNG of that declared size, all red: tiny as a file, a full-size image once decoded.
std::string redDeclaredPng(int width, int height) {
  QImage image(width, height, QImage::Format_Mono);
  image.setColorTable({qRgb(255, 255, 255), qRgb(220, 20, 20)});
  image.fill(1);
  return base64Of(pngBytes(image));
}

TEST(LogoDecoding, RunsOnAWorkerAndArrivesOnTheInterfaceThread) {
  // Sizes of their own on every run: no earlier decode has these logos in the tile cache.
  static int run = 0;
  const int width = 24 + run++;
  const Json png = pngLogo(solidPng(width, 12, QColor("#1a2b3c")));
  const Json svg = svgLogo(solidSvg(width, 12, "#3c2b1a"));
  HeldWorkers held;
  OrganisationLogo pngTile(png);
  OrganisationLogo svgTile(svg);
  auto colour = dominantLogoColour(png);
  EXPECT_EQ(pngTile.content(), Content::pending);
  EXPECT_EQ(svgTile.content(), Content::pending);
  EXPECT_FALSE(colour.isReady());
  // Waiting is a blank white tile, not the building that means "no logo".
  EXPECT_EQ(svgTile.grab().toImage().pixelColor(56, 28).name(), "#ffffff");
  EXPECT_EQ(svgTile.grab().toImage().pixelColor(36, 20).name(), "#ffffff");

  // A tile destroyed before its decode arrives, and then that decode dropped from the full
  // cache: the result lands on nothing.
  delete new OrganisationLogo(pngLogo(solidPng(width, 12, QColor("#4d5e6f"))));
  for (int i = 0; i < 64; ++i) OrganisationLogo filler(pngLogo(solidPng(2, width, QColor::fromHsv(i * 5, 90, 90))));

  held.release();
  ASSERT_TRUE(settled(pngTile));
  ASSERT_TRUE(settled(svgTile));
  EXPECT_EQ(pngTile.content(), Content::raster);
  EXPECT_EQ(svgTile.content(), Content::svg);
  EXPECT_EQ(svgTile.grab().toImage().pixelColor(56, 28).name(), "#3c2b1a");
  const std::optional<QColor> got = runTask(std::move(colour), std::chrono::seconds(5));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->name(), "#1a2b3c");

  // Shown once, a logo is at hand for the next tile with no blank moment.
  const Json later = svgLogo(solidSvg(width, 12, "#5e4d3c"));
  OrganisationLogo first(later);
  ASSERT_TRUE(settled(first));
  OrganisationLogo again(later);
  EXPECT_EQ(again.content(), Content::svg);
}

TEST(LogoDecoding, AFifoInAnSvgIsNeverOpened) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath("logo.fifo");
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  for (const QString& href : {fifo, "file://" + fifo}) {
    const Json logo = svgLogo(imageOf(href));
    OrganisationLogo tile(logo);
    auto colour = dominantLogoColour(logo);
    EXPECT_TRUE(settled(tile)) << href.toStdString();
    EXPECT_EQ(tile.content(), Content::business) << href.toStdString();
    std::optional<QColor> got;
    EXPECT_NO_THROW(got = runTask(std::move(colour), std::chrono::seconds(5))) << href.toStdString();
    EXPECT_FALSE(got.has_value()) << href.toStdString();
  }
  // A reader stuck in opening the FIFO gets its end of file, so that a failure above does not
  // hang the program at its exit.
  const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
}

TEST(LogoDecoding, HostileRasterLogosAreRefusedBeforeDecoding) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString redFile = dir.filePath("red.png");
  ASSERT_TRUE(solidImage(10, 10, QColor("#dc1414")).save(redFile));
  struct Case {
    const char* name;
    Json logo;
  };
  const std::vector<Case> cases = {
      {"5600 x 5600 declared", pngLogo(redDeclaredPng(5600, 5600))},
      {"4097 x 1 declared", pngLogo(redDeclaredPng(4097, 1))},
      // Qt's reader would pick its SVG plugin by the content, which then reads the file.
      {"an SVG under a PNG type", pngLogo(base64Of(imageOf(redFile).toUtf8()))},
      {"an SVG without a type", Json{{"logoData", base64Of(imageOf(redFile).toUtf8())}}},
      {"an XPM image", pngLogo([] {
         QByteArray bytes;
         QBuffer buffer(&bytes);
         buffer.open(QIODevice::WriteOnly);
         solidImage(10, 10, QColor("#dc1414")).save(&buffer, "XPM");
         return base64Of(bytes);
       }())},
  };
  for (const Case& c : cases) {
    OrganisationLogo tile(c.logo);
    ASSERT_TRUE(settled(tile)) << c.name;
    EXPECT_EQ(tile.content(), Content::business) << c.name;
    EXPECT_FALSE(runTask(dominantLogoColour(c.logo), std::chrono::seconds(30)).has_value()) << c.name;
  }
  // At the cap a logo is still shown and counted.
  const Json widest = pngLogo(solidPng(4096, 1, QColor("#dc1414")));
  OrganisationLogo tile(widest);
  ASSERT_TRUE(settled(tile));
  EXPECT_EQ(tile.content(), Content::raster);
  EXPECT_EQ(runTask(dominantLogoColour(widest))->name(), "#dc1414");
}

}  // namespace
}  // namespace orvane::test
