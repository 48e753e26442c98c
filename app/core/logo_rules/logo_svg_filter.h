#pragma once
// Rules a logo must pass before any decoder sees it. Logos come from other users through the
// server, and Qt SVG follows references: a path in an <image> makes it read a local file (or
// block forever on a FIFO). Shared by the client and the local server, so it uses no widgets
// (Qt Core, and Qt Gui's image reader for the declared size and format of raster images).
#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QString>
#include <optional>

class QIODevice;

namespace orvane {

// The largest width and height a raster logo may declare, embedded ones included.
inline constexpr int maxLogoSide = 4096;
// The most pixels one logo may decode in all: a raster logo, or every image an SVG embeds
// together. Checked on the declared sizes, before anything is decoded.
inline constexpr qint64 maxLogoPixels = qint64(maxLogoSide) * maxLogoSide;
// Elements nested deeper than this are refused: no logo needs it, and renderers recurse.
inline constexpr int maxSvgNesting = 128;

// Why the document is refused, or none when it may be drawn. Refused: anything that is not
// well-formed XML, a DOCTYPE (and so every entity declaration), an entity reference other than
// the predefined ones, a processing instruction other than the XML declaration, nesting past
// maxSvgNesting, a root element other than <svg>, and any href or xlink:href that is neither a
// same-document "#fragment" nor a base64 data: URI of a PNG, JPEG, GIF or WebP image no larger
// than maxLogoSide on each side, all of them together within maxLogoPixels. On <image> only the data: URI is allowed,
// since Qt SVG opens anything else there, a "#fragment" included, as a file. An embedded SVG is refused, whatever type
// its URI claims: its own references would escape this check.
std::optional<QString> refuseSvgLogo(QByteArrayView document);

// Whether raster dimensions are within maxLogoSide on each side (and not empty).
bool rasterLogoSizeAllowed(int width, int height);

struct RasterLogoHeader {
  QByteArray format;  // as QImageReader names it: "png", "jpeg", "gif" or "webp"
  QSize size;
};

// The format Qt's reader would pick for these bytes and the size their header declares, when
// the format is PNG, JPEG, GIF or WebP and the size within maxLogoSide; none otherwise (an
// unreadable size included). No pixel is decoded and no SVG reader is started. Decode with a
// reader fixed to the format found, automatic detection off.
std::optional<RasterLogoHeader> rasterLogoHeader(QIODevice* device);

}  // namespace orvane
