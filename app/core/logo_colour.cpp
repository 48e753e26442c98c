/*
 * Reduces a logo record to one colour in stages: Base64 text to bytes, bytes to a small square
 * RGBA image, pixels to a histogram, and the histogram to the average of its fullest bucket. The
 * asynchronous entry point hands all of these stages to a logo worker, while the image entry point
 * stops after the second and runs on the caller's thread. A stage that cannot use its input
 * returns an empty optional or a null image, which the next one passes on as no colour. The
 * histogram table belongs to its thread and must be zeroed again before a call returns.
 */
#include "logo_colour.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "logo_svg_filter.h"
#include "logo_worker.h"

namespace orvane {

std::optional<QByteArray> logoBytesOf(const std::string& data) {
  auto decoded =
      QByteArray::fromBase64Encoding(QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())),
                                     QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  // fromRawData shares the caller's buffer; the result must own its bytes.
  QByteArray bytes = *decoded;
  bytes.detach();
  return bytes;
}

std::optional<QByteArray> logoBytes(const Json& logo) {
  if (!logo.is_object()) return std::nullopt;
  auto it = logo.find("logoData");
  if (it == logo.end() || !it->is_string()) return std::nullopt;
  return logoBytesOf(it->get_ref<const std::string&>());
}

namespace {
QImage analysisImage(bool isSvg, const QByteArray& bytes) {
  const int side = logoAnalysisSize;
  if (isSvg) {
    // Must come before the renderer is constructed, because construction already parses the
    // document.
    if (refuseSvgLogo(bytes)) return {};
    QSvgRenderer svg(bytes);
    if (!svg.isValid()) return {};
    const QSizeF size = svg.defaultSize();
    if (size.width() <= 0 || size.height() <= 0) return {};
    QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 200 x 100 drawing gets the scale 64 / 200 = 0.32 and covers 64 x 32 pixels. The rest stays
    // transparent, so the histogram skips it.
    const double scale = side / std::max(size.width(), size.height());
    painter.scale(scale, scale);
    svg.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    // Painting used premultiplied colours; the histogram needs straight ones. A half-transparent
    // red stored as (128, 0, 0, 128) becomes (255, 0, 0, 128) here.
    return image.convertToFormat(QImage::Format_RGBA8888);
  }
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  const std::optional<RasterLogoHeader> header = rasterLogoHeader(&buffer);
  if (!header) return {};
  // The header check put the buffer back at the image's start. Naming the format it found, with
  // detection off, makes the decoder the one whose declared size was checked.
  QImageReader reader(&buffer, header->format);
  reader.setAutoDetectImageFormat(false);
  // Both sides fixed: the image is stretched or squeezed, its proportions are not kept.
  reader.setScaledSize(QSize(side, side));
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (image.size() != QSize(side, side))
    image = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(QImage::Format_RGBA8888);
}
}  // namespace

QImage logoAnalysisImage(const Json& logo) {
  const std::optional<QByteArray> bytes = logoBytes(logo);
  if (!bytes) return {};
  return analysisImage(text(logo, "logoType") == "image/svg+xml", *bytes);
}

namespace {
struct Bucket {
  std::uint32_t count = 0;
  std::uint64_t red = 0, green = 0, blue = 0;
};

// Reused between calls so that a call costs in proportion to its pixels, not to the 4096
// buckets; only the buckets a call touched are cleared afterwards.
struct BucketTable {
  std::array<Bucket, 4096> buckets{};
  // Indexes of the non-zero buckets, in the order they were first met. Between calls this is empty
  // and every bucket is zero.
  std::vector<std::uint16_t> order;
  BucketTable() { order.reserve(4096); }
};
}  // namespace

std::optional<QColor> dominantLogoPixels(std::span<const std::uint8_t> rgba) {
  thread_local BucketTable table;
  auto& buckets = table.buckets;
  auto& order = table.order;
  const std::size_t pixels = rgba.size() / 4;
  const std::uint8_t* p = rgba.data();
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
    if (a < 128) continue;
    // All three channels must be above 235, so a pure yellow (255, 255, 0) still counts.
    if (r > 235 && g > 235 && b > 235) continue;
    // The top four bits of each channel form the index: (200, 100, 50) gives 12, 6 and 3, so 12 *
    // 256 + 6 * 16 + 3 = 3171. The largest is 4095, the last bucket.
    const std::uint16_t index = static_cast<std::uint16_t>((r >> 4) * 256 + (g >> 4) * 16 + (b >> 4));
    Bucket& bucket = buckets[index];
    // A count of zero before the increment marks the first touch, so an index enters the order
    // once.
    if (bucket.count++ == 0) order.push_back(index);
    bucket.red += r;
    bucket.green += g;
    bucket.blue += b;
  }
  // Nothing was touched, so there is nothing to clear.
  if (order.empty()) return std::nullopt;
  const Bucket* best = nullptr;
  for (std::uint16_t index : order) {
    const Bucket& bucket = buckets[index];
    if (!best || bucket.count > best->count) best = &bucket;
  }
  // Has to be computed before the clearing below, since best points into the table. The average
  // truncates: reds of 200 and 205 give 405 / 2 = 202.
  const QColor colour(static_cast<int>(best->red / best->count), static_cast<int>(best->green / best->count),
                      static_cast<int>(best->blue / best->count));
  for (std::uint16_t index : order) buckets[index] = Bucket{};
  order.clear();
  return colour;
}

namespace {
std::optional<QRgb> colourOfImage(const QImage& image) {
  // The buffer is read as one unbroken run of four-byte pixels, so padding at the end of a row
  // would be counted as colour.
  if (image.isNull() || image.bytesPerLine() != image.width() * 4) return std::nullopt;
  const std::optional<QColor> colour = dominantLogoPixels(
      std::span<const std::uint8_t>(image.constBits(), static_cast<std::size_t>(image.sizeInBytes())));
  if (!colour) return std::nullopt;
  return colour->rgb();
}

// Owns the future it is given. Only a pointer in the frame: g++ 12 can destroy class-type
// coroutine parameters twice.
QCoro::Task<std::optional<QColor>> awaitColour(QFuture<std::optional<QRgb>>* pending) {
  const std::unique_ptr<QFuture<std::optional<QRgb>>> future(pending);
  const std::optional<QRgb> rgb = co_await *future;
  if (!rgb) co_return std::nullopt;
  co_return std::optional<QColor>(QColor::fromRgb(*rgb));
}
}  // namespace

// A plain function and not a coroutine, so logo is read only before it returns and no suspended
// frame holds the reference.
QCoro::Task<std::optional<QColor>> dominantLogoColour(const Json& logo) {
  // Only the map's own values are copied here; even the Base64 decode runs on the worker.
  std::optional<std::string> data;
  bool isSvg = false;
  try {
    // find gives end() for anything but a map too.
    if (auto it = logo.find("logoData"); it != logo.end() && it->is_string()) {
      data = it->get<std::string>();
      isSvg = text(logo, "logoType") == "image/svg+xml";
    }
  } catch (...) {
    // A failed copy, for lack of memory for instance, is treated like a logo without data.
    data.reset();
  }
  // The lambda owns its text and flag and holds nothing of logo. Without data, a ready future
  // takes the same way back without using a worker.
  auto future = data ? onLogoWorker([isSvg, data = std::move(*data)]() -> std::optional<QRgb> {
    const std::optional<QByteArray> bytes = logoBytesOf(data);
    if (!bytes) return std::nullopt;
    return colourOfImage(analysisImage(isSvg, *bytes));
  })
                     : QtFuture::makeReadyFuture(std::optional<QRgb>());
  return awaitColour(new QFuture<std::optional<QRgb>>(std::move(future)));
}

}  // namespace orvane
