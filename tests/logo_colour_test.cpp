// Logos: the colour family a logo is reduced to, the 64 x 64 image it is counted on, and the
// tile that shows it.
#include "logo_colour.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "fixtures/logo_fixtures.h"
#include "logo_colour_tile.h"
#include "main.h"
#include "run_task.h"

namespace orvane::test {
namespace {

using Pixels = std::vector<std::uint8_t>;

// Appends the pixel's bytes in the order given; the cases write four per pixel as red, green,
// blue, alpha. Zero times gives an empty buffer.
Pixels repeat(std::initializer_list<std::uint8_t> pixel, int times) {
  Pixels out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), pixel);
  return out;
}

// Puts the parts end to end with no padding, so a part whose length is no multiple of four leaves
// an incomplete pixel at the end. The partial pixel case relies on this: four whole bytes, then
// three.
Pixels join(std::initializer_list<Pixels> parts) {
  Pixels out;
  for (const Pixels& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// No value means that no pixel was counted. That is not the same as black, which is a colour like
// any other here.
std::optional<QColor> dominant(const Pixels& pixels) { return dominantLogoPixels(pixels); }

TEST(DominantLogoPixels, CountsBucketsAsSpecified) {
  struct Case {
    const char* name;
    Pixels pixels;
    std::optional<QColor> expected;
  };
  // The order of the parts matters. In the tie, blue is met once, then red twice, then blue again:
  // both reach 2, and blue wins because it was seen first. The truncated average puts (16, 48, 80)
  // and (31, 63, 95) in one bucket, since each pair of channels shares its upper four bits; the
  // halves 23.5, 55.5 and 87.5 become 23, 55 and 87.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"transparent only", repeat({200, 10, 10, 0}, 10), std::nullopt},
      {"white only", repeat({255, 255, 255, 255}, 10), std::nullopt},
      {"blue channel at 235 counts", repeat({240, 240, 235, 255}, 1), QColor(240, 240, 235)},
      {"236 in every channel is white", join({repeat({236, 236, 236, 255}, 5), repeat({9, 9, 9, 255}, 1)}),
       QColor(9, 9, 9)},
      {"alpha 127 skipped, 128 counts with its straight colour",
       join({repeat({10, 200, 10, 127}, 5), repeat({200, 10, 10, 128}, 1)}), QColor(200, 10, 10)},
      {"tie goes to the bucket met first",
       join({repeat({0, 0, 200, 255}, 1), repeat({200, 0, 0, 255}, 2), repeat({0, 0, 200, 255}, 1)}),
       QColor(0, 0, 200)},
      {"a later strictly larger bucket wins", join({repeat({0, 0, 200, 255}, 2), repeat({200, 0, 0, 255}, 3)}),
       QColor(200, 0, 0)},
      {"bucket average truncates", join({repeat({16, 48, 80, 255}, 1), repeat({31, 63, 95, 255}, 1)}),
       QColor(23, 55, 87)},
      {"black and grey count", join({repeat({0, 0, 0, 255}, 3), repeat({128, 128, 128, 255}, 2)}), QColor(0, 0, 0)},
      {"a trailing partial pixel is ignored", join({repeat({50, 60, 70, 255}, 1), Pixels{1, 2, 3}}),
       QColor(50, 60, 70)},
  };
  for (const Case& c : cases) {
    const std::optional<QColor> got = dominant(c.pixels);
    // This must stop the test on a mismatch: the block below reads both optionals after checking
    // only one of them.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      // name() gives red, green and blue without alpha, so alpha has a check of its own on the
      // next line.
      EXPECT_EQ(got->name().toStdString(), c.expected->name().toStdString()) << c.name;
      EXPECT_EQ(got->alpha(), 255) << c.name;
    }
  }
  // (18, 52, 86) falls in bucket 1 * 256 + 3 * 16 + 5 = 309, with (31, 63, 95) but not (32, 52, 86).
  EXPECT_EQ(dominant(join({repeat({18, 52, 86, 255}, 1), repeat({31, 63, 95, 255}, 1), repeat({32, 52, 86, 255}, 1)}))
                ->name(),
            QColor(24, 57, 90).name());
  // The table is reused between calls: nothing of one call leaks into the next.
  EXPECT_EQ(dominant(repeat({100, 100, 100, 255}, 3))->name(), QColor(100, 100, 100).name());
  // One dark pixel against the three grey ones of the call before: a count left in the table would
  // let grey win by 3 to 1.
  EXPECT_EQ(dominant(repeat({20, 20, 20, 255}, 1))->name(), QColor(20, 20, 20).name());
}

TEST(LogoAnalysisImage, SvgInTheTopLeftRasterStretched) {
  // 200 x 100 at 0.32: the top 64 x 32 pixels, the rest stays transparent.
  const QImage svg = logoAnalysisImage(svgLogo(solidSvg(200, 100, "#123456")));
  ASSERT_FALSE(svg.isNull());
  EXPECT_EQ(svg.size(), QSize(64, 64));
  // This format keeps the bytes as red, green, blue, alpha on every platform, the order in which
  // the pixel cases above are written.
  EXPECT_EQ(svg.format(), QImage::Format_RGBA8888);
  EXPECT_EQ(svg.pixelColor(10, 10).name(), "#123456");
  // Column 63 is the last one, so the drawing reaches the right edge. Row 33 below lies just past
  // the 32 drawn rows, and (63, 63) is the far corner of the empty part.
  EXPECT_EQ(svg.pixelColor(63, 30).alpha(), 255);
  EXPECT_EQ(svg.pixelColor(10, 33).alpha(), 0);
  EXPECT_EQ(svg.pixelColor(63, 63).alpha(), 0);

  // One source smaller than the analysis image, one wide, and one narrow and high. At 3 pixels
  // wide the integer half is 1, so only the first of its three columns is red.
  for (QSize size : {QSize(16, 16), QSize(1000, 200), QSize(3, 70)}) {
    QImage source = solidImage(size.width(), size.height(), QColor("#2060a0"));
    // Left half red, so the stretch is visible at the analysis size.
    QPainter(&source).fillRect(0, 0, size.width() / 2, size.height(), QColor("#c02020"));
    // The painter above is a temporary that ends with its own statement, so the source is complete
    // before it is encoded.
    const QImage image = logoAnalysisImage(pngLogo(base64Of(pngBytes(source))));
    ASSERT_EQ(image.size(), QSize(64, 64)) << size.width();
    // Columns 2 and 61 keep away from the border between the colours, which lies at the middle, or
    // near column 21 for the source 3 pixels wide, where scaling may blend the two.
    EXPECT_EQ(image.pixelColor(2, 32).name(), "#c02020") << size.width();
    EXPECT_EQ(image.pixelColor(61, 32).name(), "#2060a0") << size.width();
    // Rows 32 and 1 together prove the stretch. With its proportions kept, 1000 x 200 would cover
    // about 13 rows: placed at the top it would miss row 32, and centred it would miss row 1.
    EXPECT_EQ(image.pixelColor(61, 1).alpha(), 255) << size.width();
  }
}

// A logo that cannot be read and a logo with nothing but white or clear pixels give the same
// answer, no value, so a caller needs no error path of its own for bad data.
TEST(DominantLogoColour, NeverFailsAndReadsEveryKindOfLogo) {
  struct Case {
    const char* name;
    Json logo;
    std::optional<QColor> expected;
  };
  // A new QImage has undefined pixels, so it is filled as transparent before the white square is
  // painted.
  QImage whiteOnClear(32, 32, QImage::Format_ARGB32);
  whiteOnClear.fill(Qt::transparent);
  QPainter(&whiteOnClear).fillRect(8, 8, 16, 16, Qt::white);
  // Each readable logo has a single colour, so the bucket average gives that colour back exactly.
  // The circle's short form #0a7 stands for #00aa77.
  const std::vector<Case> cases = {
      {"png", pngLogo(solidPng(20, 10, QColor("#336699"))), QColor("#336699")},
      {"png without a type", Json{{"logoData", solidPng(20, 10, QColor("#336699"))}}, QColor("#336699")},
      {"svg", svgLogo(solidSvg(200, 100, "#884422")), QColor("#884422")},
      {"svg in a px-less size",
       svgLogo(
           R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><circle cx="5" cy="5" r="5" fill="#0a7"/></svg>)"),
       QColor("#00aa77")},
      {"fully transparent", pngLogo(solidPng(8, 8, Qt::transparent)), std::nullopt},
      {"white on transparency", pngLogo(base64Of(pngBytes(whiteOnClear))), std::nullopt},
      {"invalid base64", Json{{"logoType", "image/png"}, {"logoData", "***"}}, std::nullopt},
      {"not an image", Json{{"logoType", "image/png"}, {"logoData", base64Of("hello")}}, std::nullopt},
      {"svg that does not parse", Json{{"logoType", "image/svg+xml"}, {"logoData", base64Of("<svg")}}, std::nullopt},
      {"empty data", Json{{"logoType", "image/png"}, {"logoData", ""}}, std::nullopt},
      {"data not a text", Json{{"logoType", "image/png"}, {"logoData", 12}}, std::nullopt},
      {"no data", Json{{"logoType", "image/png"}}, std::nullopt},
      {"not a map", Json::array(), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QColor> got = runTask(dominantLogoColour(c.logo));
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->name(), c.expected->name()) << c.name;
    }
  }
}

class OrganisationLogoTest : public ::testing::Test {
 protected:
  // The theme belongs to the whole application. Without this, a test that ends in the dark theme,
  // or stops early at a failed assertion, would hand that theme to the next one.
  void TearDown() override { applyTheme(orvaneTheme(Brightness::light)); }
};

// Decodes arrive from a worker; a tile is final once it is no longer pending.
bool settled(const OrganisationLogo& logo) {
  // qWaitFor keeps processing events while it waits, which lets the worker's result reach the
  // tile. It returns at once when the tile is already final and gives false after five seconds.
  return QTest::qWaitFor([&] { return logo.content() != OrganisationLogo::Content::pending; }, 5000);
}

TEST_F(OrganisationLogoTest, ContentByCodeDataAndType) {
  struct Case {
    const char* name;
    Json logo;
    OrganisationLogo::Content expected;
  };
  const std::string png = solidPng(30, 10, Qt::red);
  // The host falls back to the product mark when its data is missing or is not base64. Data that
  // does decode but holds no image gives the business symbol even for the host, and an empty text
  // counts as such data.
  const std::vector<Case> cases = {
      {"host without data", {{"code", "orvane.lumetra"}}, OrganisationLogo::Content::productMark},
      {"host with a logo",
       {{"code", "orvane.lumetra"}, {"logoType", "image/png"}, {"logoData", png}},
       OrganisationLogo::Content::raster},
      {"host with data that is no image",
       {{"code", "orvane.lumetra"}, {"logoType", "image/png"}, {"logoData", base64Of("x")}},
       OrganisationLogo::Content::business},
      {"host with invalid base64",
       {{"code", "orvane.lumetra"}, {"logoData", "%%%"}},
       OrganisationLogo::Content::productMark},
      {"host with empty data", {{"code", "orvane.lumetra"}, {"logoData", ""}}, OrganisationLogo::Content::business},
      {"client without data", {{"code", "northwind"}}, OrganisationLogo::Content::business},
      {"png without a type", {{"logoData", png}}, OrganisationLogo::Content::raster},
      {"svg", svgLogo(solidSvg(40, 20, "#00ff00")), OrganisationLogo::Content::svg},
      {"svg that does not parse",
       {{"logoType", "image/svg+xml"}, {"logoData", base64Of("<svg")}},
       OrganisationLogo::Content::business},
      {"a project's map without logos",
       {{"logoType", nullptr}, {"logoData", nullptr}},
       OrganisationLogo::Content::business},
  };
  for (const Case& c : cases) {
    OrganisationLogo logo(c.logo);
    ASSERT_TRUE(settled(logo)) << c.name;
    EXPECT_EQ(logo.content(), c.expected) << c.name;
    // None of these maps carries a name, so the tile can only say the product's name or the plain
    // word.
    EXPECT_EQ(logo.accessibleName(),
              c.expected == OrganisationLogo::Content::productMark ? "Orvane Lumetra logo" : "Logo")
        << c.name;
    // The tile keeps one size whatever it shows, so a layout does not move when a decode arrives.
    EXPECT_EQ(logo.size(), QSize(112, 56)) << c.name;
  }
}

TEST_F(OrganisationLogoTest, WhiteTileWithTheLogoFittedInsideInBothThemes) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    applyTheme(orvaneTheme(brightness));
    // 200 x 50 fits the 96 x 40 inner area as 96 x 24, centred: rows 16 to 40.
    for (const Json& data : {pngLogo(solidPng(200, 50, QColor("#0000ff"))), svgLogo(solidSvg(200, 50, "#0000ff"))}) {
      OrganisationLogo logo(data);
      ASSERT_TRUE(settled(logo));
      // grab() draws the tile without a window on the screen.
      const QImage shot = logo.grab().toImage();
      // The inner area starts at (8, 8), so the logo covers columns 8 to 104. (56, 28) is its
      // middle and (10, 18) is just inside its upper left corner. (56, 12) and (56, 44) lie above
      // and below it, and (4, 28) lies in the left margin.
      EXPECT_EQ(shot.pixelColor(56, 28).name(), "#0000ff") << data["logoType"];
      EXPECT_EQ(shot.pixelColor(10, 18).name(), "#0000ff") << data["logoType"];
      EXPECT_EQ(shot.pixelColor(56, 12).name(), "#ffffff") << data["logoType"];
      EXPECT_EQ(shot.pixelColor(4, 28).name(), "#ffffff") << data["logoType"];
      EXPECT_EQ(shot.pixelColor(56, 44).name(), "#ffffff") << data["logoType"];
      // The rounded corner leaves the very corner pixel to the ground behind the tile.
      EXPECT_NE(shot.pixelColor(0, 0).name(), "#ffffff");
    }
  }
}

}  // namespace
}  // namespace orvane::test
