// The colour of a logo: the bucket count on the 64 x 64 pixels, and the whole extraction of a
// large PNG beside Qt's own decode of the same file to 64 x 64, the floor it cannot go below.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <numeric>

#include "logo_colour.h"

namespace {

using orvane::Json;

// A logo-like picture: a few flat colours, soft edges, some noise.
QImage logoPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#1d4e89"));
  p.drawRoundedRect(QRectF(0, 0, width * 0.45, height), height * 0.1, height * 0.1);
  p.setBrush(QColor("#f4d35e"));
  p.drawEllipse(QPointF(width * 0.22, height * 0.5), height * 0.3, height * 0.3);
  p.setBrush(QColor("#e4572e"));
  p.drawRect(QRectF(width * 0.5, height * 0.3, width * 0.45, height * 0.4));
  p.end();
  QRandomGenerator random(7);
  for (int i = 0; i < width * height / 50; ++i)
    image.setPixel(random.bounded(width), random.bounded(height),
                   qRgba(random.bounded(256), random.bounded(256), random.bounded(256), 255));
  return image;
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::vector<std::uint8_t> pixels4096() {
  const QImage image = logoPicture(64, 64).convertToFormat(QImage::Format_RGBA8888);
  return std::vector<std::uint8_t>(image.constBits(), image.constBits() + image.sizeInBytes());
}

// Baseline for the bucket count: one pass that reads every byte.
void BM_ReadPixels4096(benchmark::State& state) {
  const auto pixels = pixels4096();
  for (auto _ : state) {
    unsigned sum = std::accumulate(pixels.begin(), pixels.end(), 0u);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadPixels4096);

void BM_DominantLogoPixels4096(benchmark::State& state) {
  const auto pixels = pixels4096();
  for (auto _ : state) benchmark::DoNotOptimize(orvane::dominantLogoPixels(pixels));
}
BENCHMARK(BM_DominantLogoPixels4096);

const QByteArray& largePng() {
  static const QByteArray bytes = png(logoPicture(2000, 1000));
  return bytes;
}

// Qt's decode of the same file straight to 64 x 64: what the extraction builds on.
void BM_QtDecodePng2000x1000To64(benchmark::State& state) {
  const QByteArray bytes = largePng();
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(64, 64));
    QImage image = reader.read();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["bytes"] = bytes.size();
}
BENCHMARK(BM_QtDecodePng2000x1000To64)->Unit(benchmark::kMillisecond);

// The whole extraction: Base64, decode to 64 x 64, straight RGBA, buckets.
void BM_DominantLogoColourPng2000x1000(benchmark::State& state) {
  const Json logo = {{"logoType", "image/png"}, {"logoData", largePng().toBase64().toStdString()}};
  for (auto _ : state) {
    auto task = orvane::dominantLogoColour(logo);
    benchmark::DoNotOptimize(task.isReady());
  }
}
BENCHMARK(BM_DominantLogoColourPng2000x1000)->Unit(benchmark::kMillisecond);

}  // namespace
