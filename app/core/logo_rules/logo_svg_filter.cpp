#include "logo_svg_filter.h"

#include <QBuffer>
#include <QImageReader>
#include <QXmlStreamReader>

namespace orvane {
namespace {

bool isHref(const QXmlStreamAttribute& attribute) {
  // Any namespace: xlink:href, SVG 2's plain href, or a prefix bound to either.
  return attribute.name() == QLatin1String("href");
}

// The declared size of a base64 image, read from its header without decoding pixels, is taken
// from what the logo may still decode in all.
std::optional<QString> refuseDataUri(QStringView uri, qint64& pixelsLeft) {
  static const QLatin1String allowed[] = {QLatin1String("image/png"), QLatin1String("image/jpeg"),
                                          QLatin1String("image/jpg"), QLatin1String("image/gif"),
                                          QLatin1String("image/webp")};
  const qsizetype comma = uri.indexOf(u',');
  if (comma < 0) return QStringLiteral("An embedded image is not a data URI.");
  const QStringView header = uri.mid(5, comma - 5);  // after "data:"
  if (!header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
    return QStringLiteral("An embedded image is not base64.");
  const QStringView type = header.left(header.size() - 7);
  bool known = false;
  for (const auto& name : allowed) known = known || type.compare(name, Qt::CaseInsensitive) == 0;
  if (!known) return QStringLiteral("An embedded image is not a PNG, JPEG, GIF or WebP image.");
  QByteArray payload = uri.mid(comma + 1).toLatin1();
  payload.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return QStringLiteral("An embedded image is not valid base64.");
  // Qt SVG decodes the bytes by their content, not by the type the URI names.
  QBuffer buffer;
  buffer.setData(*decoded);
  buffer.open(QIODevice::ReadOnly);
  const std::optional<RasterLogoHeader> declared = rasterLogoHeader(&buffer);
  if (!declared) return QStringLiteral("An embedded image is too large or unreadable.");
  // Qt SVG decodes every embedded image in full when it parses, each within the side cap but
  // together without limit.
  pixelsLeft -= qint64(declared->size.width()) * declared->size.height();
  if (pixelsLeft < 0) return QStringLiteral("The embedded images are too large together.");
  return std::nullopt;
}

// No trimming and a case-sensitive "data:": Qt SVG takes a value that does not start with exactly
// that for a file name.
std::optional<QString> refuseReference(QStringView value, bool image, qint64& pixelsLeft) {
  if (value.startsWith(u'#') && !image) return std::nullopt;
  if (value.startsWith(QLatin1String("data:"))) return refuseDataUri(value, pixelsLeft);
  return QStringLiteral("The logo refers to something outside itself.");
}

}  // namespace

bool rasterLogoSizeAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= maxLogoSide && height <= maxLogoSide &&
         qint64(width) * height <= maxLogoPixels;
}

std::optional<RasterLogoHeader> rasterLogoHeader(QIODevice* device) {
  // The same choice as QImage::fromData makes, so that what passes here is what Qt SVG decodes.
  const QByteArray format = QImageReader::imageFormat(device);
  if (format != "png" && format != "jpeg" && format != "gif" && format != "webp") return std::nullopt;
  const qint64 start = device->pos();
  QSize size;
  {
    QImageReader reader(device, format);
    reader.setAutoDetectImageFormat(false);
    size = reader.size();
  }
  // Left where it was for the reader that decodes.
  device->seek(start);
  if (!size.isValid() || !rasterLogoSizeAllowed(size.width(), size.height())) return std::nullopt;
  return RasterLogoHeader{format, size};
}

std::optional<QString> refuseSvgLogo(QByteArrayView document) {
  QXmlStreamReader reader(document.toByteArray());
  // Only the five predefined entities resolve; anything declared would need a DOCTYPE.
  reader.setNamespaceProcessing(true);
  int depth = 0;
  bool rootSeen = false;
  // Counted for every data: URI, on <image> or not: the safe reading of what may be decoded.
  qint64 pixelsLeft = maxLogoPixels;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
        return QStringLiteral("The logo has a document type declaration.");
      case QXmlStreamReader::EntityReference:
        return QStringLiteral("The logo refers to an entity.");
      case QXmlStreamReader::ProcessingInstruction:
        return QStringLiteral("The logo has a processing instruction.");
      case QXmlStreamReader::StartElement: {
        if (!rootSeen) {
          rootSeen = true;
          if (reader.name() != QLatin1String("svg")) return QStringLiteral("The logo is not an SVG document.");
        }
        if (++depth > maxSvgNesting) return QStringLiteral("The logo is nested too deeply.");
        // The reader lets a prefix be declared twice on one element; that is not well-formed.
        const auto declarations = reader.namespaceDeclarations();
        for (qsizetype i = 0; i < declarations.size(); ++i)
          for (qsizetype j = i + 1; j < declarations.size(); ++j)
            if (declarations[i].prefix() == declarations[j].prefix())
              return QStringLiteral("The logo is not well-formed XML.");
        // By local name in any namespace: the wider reading is the safe one.
        const bool image = reader.name() == QLatin1String("image");
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
          if (!isHref(attribute)) continue;
          if (auto refused = refuseReference(attribute.value(), image, pixelsLeft)) return refused;
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) return QStringLiteral("The logo is not well-formed XML.");
  if (!rootSeen) return QStringLiteral("The logo is not an SVG document.");
  return std::nullopt;
}

}  // namespace orvane
