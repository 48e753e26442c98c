// The rules a logo passes before a decoder sees it: what an SVG may refer to, and the format and
// declared size of raster images, embedded ones included.
#include "logo_svg_filter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDataStream>
#include <QImage>

#include "fixtures/logo_fixtures.h"

namespace orvane::test {
namespace {

// The inner text is pasted in unescaped, so a case decides every character between the root tags,
// malformed markup included. Both namespaces are declared here, so that a refusal of an href is
// not caused by an unknown prefix.
QString svgWith(const QString& inner) {
  return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                        R"(width="10" height="10">%1</svg>)")
      .arg(inner);
}

// arg() with both values replaces them in one pass, so a percent sign with a digit inside the href
// is not taken for a place marker. The href is not escaped either, which lets a case write a
// character reference such as &#10; into it.
QString imageHref(const QString& href, const char* attribute = "href") {
  return svgWith(QStringLiteral(R"(<image width="10" height="10" %1="%2"/>)").arg(attribute, href));
}

// The type is only what the URI claims and need not match the bytes. Cases use this to call a PNG
// a JPEG, or an SVG a PNG.
QString pngUri(const QByteArray& png, const char* type = "image/png") {
  return QStringLiteral("data:%1;base64,%2").arg(type, QString::fromLatin1(png.toBase64()));
}

// The root element counts as the first level, hence the loops from 1: nested(128) is the root with
// 127 groups inside it.
QString nested(int depth) {
  QString inner;
  for (int i = 1; i < depth; ++i) inner += "<g>";
  for (int i = 1; i < depth; ++i) inner += "</g>";
  return svgWith(inner);
}

// A PNG that declares its size but whose pixels are never needed: a one-bit image compresses to
// almost nothing at any size.
QByteArray declaredPng(int width, int height) {
  // At one bit per pixel, 5600 x 5600 takes about 3.9 MB while the test encodes it, where 32 bits
  // per pixel would take about 125 MB.
  QImage image(width, height, QImage::Format_Mono);
  // A new QImage has undefined pixels; only an even fill makes the file small and the same on each
  // run.
  image.fill(0);
  return pngBytes(image);
}

// count embedded images, each declaring width x height.
QString imagesOf(int count, int width, int height) {
  // The image is encoded once and its URI repeated. The copies are identical, so the cases also
  // show that each use counts towards the budget, not each distinct image.
  const QString image =
      QStringLiteral(R"(<image width="10" height="10" href="%1"/>)").arg(pngUri(declaredPng(width, height)));
  QString inner;
  for (int i = 0; i < count; ++i) inner += image;
  return svgWith(inner);
}

TEST(RefuseSvgLogo, AllowsOnlyWhatCannotReachOutside) {
  const QByteArray png = pngBytes(solidImage(4, 4, Qt::red));
  struct Case {
    const char* name;
    QString document;
    bool allowed;
  };
  // The budget for embedded images is 16 * 1024 * 1024 = 16,777,216 pixels, as many as one image
  // of 4096 x 4096. Sixteen images fill it exactly and are allowed. One more pixel, here in the
  // href of a use element, is too much, so the sum covers other elements than image as well. In
  // the line break case, position 30 falls inside the base64 text, which starts after the 22
  // characters of the prefix.
  const std::vector<Case> cases = {
      {"plain shapes", solidSvg(20, 10, "#123456"), true},
      {"XML declaration and comment",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- made by hand -->" + solidSvg(4, 4, "red"), true},
      {"predefined entities", svgWith("<text>a &amp; b &lt; c</text>"), true},
      {"DOCTYPE", "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">" + solidSvg(4, 4, "red"), false},
      {"external entity", "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + svgWith("<text>&x;</text>"),
       false},
      {"undeclared entity", svgWith("<text>&x;</text>"), false},
      {"stylesheet instruction", "<?xml-stylesheet href=\"/etc/passwd\"?>" + solidSvg(4, 4, "red"), false},
      {"instruction inside", svgWith("<?php echo 1; ?>"), false},
      {"image of /dev/stdin", imageHref("/dev/stdin"), false},
      {"image of a relative path", imageHref("logo.png"), false},
      {"image of a file URL", imageHref("file:///etc/hostname"), false},
      {"image over http", imageHref("http://example.com/a.png"), false},
      {"xlink:href to a file", imageHref("/dev/stdin", "xlink:href"), false},
      {"use of another document", svgWith(R"(<use href="other.svg#a"/>)"), false},
      {"gradient from elsewhere", svgWith(R"(<linearGradient xlink:href="http://example.com/g.svg#g"/>)"), false},
      {"empty href", svgWith(R"(<use href=""/>)"), false},
      {"use of a fragment", svgWith(R"(<rect id="a" width="1" height="1"/><use xlink:href="#a"/>)"), true},
      // Qt SVG opens an image's "#name" as the file "#name" in the working folder.
      {"image of a fragment", imageHref("#a"), false},
      {"embedded PNG", imageHref(pngUri(png)), true},
      {"embedded PNG through xlink", imageHref(pngUri(png), "xlink:href"), true},
      {"embedded PNG with line breaks", imageHref(pngUri(png).insert(30, "&#10;")), true},
      {"embedded PNG named image/jpeg", imageHref(pngUri(png, "image/jpeg")), true},
      {"embedded SVG", imageHref(pngUri(solidSvg(4, 4, "red").toUtf8(), "image/svg+xml")), false},
      {"embedded SVG claiming to be a PNG", imageHref(pngUri(imageHref("/dev/stdin").toUtf8())), false},
      {"embedded BMP", imageHref(pngUri([] {
         // A valid BMP under a PNG name. A PNG named as a JPEG passes, so it is the format of the
         // bytes that gets this one refused.
         QByteArray bytes;
         QBuffer buffer(&bytes);
         buffer.open(QIODevice::WriteOnly);
         solidImage(4, 4, Qt::red).save(&buffer, "BMP");
         return bytes;
       }())),
       false},
      {"embedded PNG declaring 5600 x 5600", imageHref(pngUri(declaredPng(5600, 5600))), false},
      {"embedded PNG declaring 4096 x 8", imageHref(pngUri(declaredPng(4096, 8))), true},
      // Each within the side cap; together what the whole logo may decode, or more.
      {"16 embedded PNGs of 1024 x 1024", imagesOf(16, 1024, 1024), true},
      {"17 embedded PNGs of 1024 x 1024", imagesOf(17, 1024, 1024), false},
      {"two embedded PNGs of 4096 x 4096", imagesOf(2, 4096, 4096), false},
      {"embedded PNGs beyond the budget on other elements",
       imagesOf(16, 1024, 1024).replace("</svg>", R"(<use href=")" + pngUri(declaredPng(1, 1)) + R"("/></svg>)"),
       false},
      {"embedded text", imageHref("data:text/plain;base64,aGVsbG8="), false},
      {"embedded image not base64", imageHref("data:image/png,abc"), false},
      {"embedded image with invalid base64", imageHref("data:image/png;base64,!!!!"), false},
      // Qt SVG takes anything not starting with exactly "data" for a file name.
      {"upper-case DATA:", imageHref(pngUri(png).replace("data:", "DATA:")), false},
      {"space before data:", imageHref(" " + pngUri(png)), false},
      {"space before a fragment", svgWith(R"(<use href=" #a"/>)"), false},
      {"href of any prefix", svgWith(R"(<a xmlns:l="http://www.w3.org/1999/xlink" l:href="/dev/stdin"/>)"), false},
      {"a prefix declared twice",
       svgWith(R"(<a xmlns:l="http://www.w3.org/1999/xlink" xmlns:l="http://www.w3.org/1999/xlink"/>)"), false},
      {"128 levels", nested(128), true},
      {"129 levels", nested(129), false},
      {"not an svg root", R"(<html xmlns="http://www.w3.org/1999/xhtml"/>)", false},
      {"not well-formed", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>", false},
      {"undeclared prefix", svgWith(R"(<image x:href="/dev/stdin"/>)"), false},
      {"gzip", QString::fromLatin1(QByteArray("\x1f\x8b\x08\x00", 4)), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    // The result is the reason for a refusal, so no value means that the logo may be used. The
    // comparison below negates it for that reason, and adds the reason to the message when there
    // is one.
    const std::optional<QString> refused = refuseSvgLogo(c.document.toUtf8());
    EXPECT_EQ(!refused.has_value(), c.allowed) << c.name << (refused ? ": " + refused->toStdString() : "");
  }
}

TEST(RasterLogoHeader, KnownFormatsWithinTheCapOnly) {
  QByteArray jpeg;
  {
    // The buffer writes straight into the byte array; the block closes it before the bytes are
    // used.
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    solidImage(30, 20, Qt::red).save(&buffer, "JPEG");
  }
  QByteArray xpm;
  {
    QBuffer buffer(&xpm);
    buffer.open(QIODevice::WriteOnly);
    solidImage(30, 20, Qt::red).save(&buffer, "XPM");
  }
  struct Case {
    const char* name;
    QByteArray bytes;
    // No size means that the header must be refused.
    std::optional<QSize> size;
  };
  // Twelve bytes of a PNG are its 8 byte signature and the 4 byte length of the first chunk, so
  // that file ends before its width and height.
  const std::vector<Case> cases = {
      {"png", pngBytes(solidImage(30, 20, Qt::red)), QSize(30, 20)},
      {"jpeg", jpeg, QSize(30, 20)},
      {"4096 wide", declaredPng(4096, 2), QSize(4096, 2)},
      {"4097 wide", declaredPng(4097, 2), std::nullopt},
      {"4097 high", declaredPng(2, 4097), std::nullopt},
      {"5600 x 5600", declaredPng(5600, 5600), std::nullopt},
      {"svg", solidSvg(30, 20, "red").toUtf8(), std::nullopt},
      {"xpm", xpm, std::nullopt},
      {"a png header cut short", pngBytes(solidImage(30, 20, Qt::red)).left(12), std::nullopt},
      {"no image", "hello", std::nullopt},
  };
  for (const Case& c : cases) {
    QBuffer buffer;
    // setData() does nothing on an open buffer, so the bytes go in first.
    buffer.setData(c.bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<RasterLogoHeader> header = rasterLogoHeader(&buffer);
    // Stops the test on a mismatch, because the comparison below reads the expected size without
    // checking it.
    ASSERT_EQ(header.has_value(), c.size.has_value()) << c.name;
    if (header) {
      EXPECT_EQ(header->size, *c.size) << c.name;
    }
    // The decode that follows reads from where the check started.
    EXPECT_EQ(buffer.pos(), 0) << c.name;
  }
}

// The cap applies to each side and not to the area: a square with both sides at the cap passes,
// while a strip one pixel high and one too wide does not. Zero and negative sides are refused as
// well.
TEST(RasterLogoSizeAllowed, EachSideWithinTheCap) {
  EXPECT_TRUE(rasterLogoSizeAllowed(1, 1));
  EXPECT_TRUE(rasterLogoSizeAllowed(maxLogoSide, maxLogoSide));
  EXPECT_FALSE(rasterLogoSizeAllowed(maxLogoSide + 1, 1));
  EXPECT_FALSE(rasterLogoSizeAllowed(1, maxLogoSide + 1));
  EXPECT_FALSE(rasterLogoSizeAllowed(0, 10));
  EXPECT_FALSE(rasterLogoSizeAllowed(10, -1));
}

}  // namespace
}  // namespace orvane::test
