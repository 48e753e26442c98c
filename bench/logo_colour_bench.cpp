// The colour of a logo: the bucket count on the 64 x 64 pixels, and the whole extraction of a
// large PNG beside Qt's own decode of the same file to 64 x 64, the floor it cannot go below.
// Hostile logos: a 2 MB SVG of 43 000 shapes painted the way the tile once did (the document
// drawn at every paint, on the interface thread) against the tile now (drawn once on a logo
// worker, each paint an image), a PNG declaring 5600 x 5600 decoded against refused, and the peak
// memory of an SVG embedding as many pixels as a logo may decode against one embedding more.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <QTest>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>

#include "bench_timing.h"
#include "logo_colour.h"
#include "logo_colour_tile.h"
#include "logo_svg_filter.h"
#include "run_task.h"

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

// The whole extraction: Base64, decode to 64 x 64 on a logo worker, straight RGBA, buckets, and
// the result back on this thread.
void BM_DominantLogoColourPng2000x1000(benchmark::State& state) {
  const Json logo = {{"logoType", "image/png"}, {"logoData", largePng().toBase64().toStdString()}};
  for (auto _ : state) benchmark::DoNotOptimize(orvane::test::runTask(orvane::dominantLogoColour(logo)));
}
BENCHMARK(BM_DominantLogoColourPng2000x1000)->Unit(benchmark::kMillisecond);

const QByteArray& bigSvg() {
  static const QByteArray bytes = [] {
    QByteArray out = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="500">)";
    QRandomGenerator random(11);
    for (int i = 0; i < 43000; ++i)
      out += QStringLiteral(R"(<circle cx="%1" cy="%2" r="%3" fill="#%4"/>)")
                 .arg(random.bounded(1000))
                 .arg(random.bounded(500))
                 .arg(2 + random.bounded(20))
                 .arg(random.bounded(0x1000000), 6, 16, QChar('0'))
                 .toLatin1();
    return out + "</svg>";
  }();
  return bytes;
}

Json svgLogoOf(const QByteArray& bytes) {
  return {{"logoType", "image/svg+xml"}, {"logoData", bytes.toBase64().toStdString()}};
}

void BM_BigSvgFilter(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(orvane::refuseSvgLogo(bigSvg()));
  state.counters["bytes"] = bigSvg().size();
}
BENCHMARK(BM_BigSvgFilter)->Unit(benchmark::kMillisecond);

// Before: the parse the tile did on the interface thread when it was made, then a render of the
// whole document at every paint.
void BM_BigSvgParseOnTheInterfaceThreadBefore(benchmark::State& state) {
  for (auto _ : state) {
    QSvgRenderer svg(bigSvg());
    benchmark::DoNotOptimize(svg.isValid());
  }
}
BENCHMARK(BM_BigSvgParseOnTheInterfaceThreadBefore)->Unit(benchmark::kMillisecond);

void BM_BigSvgPaintBefore(benchmark::State& state) {
  QSvgRenderer svg(bigSvg());
  QImage target(112, 56, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(8, 16, 96, 48));
  }
}
BENCHMARK(BM_BigSvgPaintBefore)->Unit(benchmark::kMillisecond);

// Now: the tile's paint, once its decode has arrived.
void BM_BigSvgPaintNow(benchmark::State& state) {
  orvane::OrganisationLogo tile(svgLogoOf(bigSvg()));
  if (!QTest::qWaitFor([&] { return tile.content() != orvane::OrganisationLogo::Content::pending; }, 60000) ||
      tile.content() != orvane::OrganisationLogo::Content::svg)
    state.SkipWithError("the logo was not drawn");
  QImage target(112, 56, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) tile.render(&target);
}
BENCHMARK(BM_BigSvgPaintNow)->Unit(benchmark::kMicrosecond);

// Now: what the interface pays to make one more tile of a logo that is already decoded (as in
// a list where many projects share their client's logo).
void BM_BigSvgTileOfAKnownLogo(benchmark::State& state) {
  const Json logo = svgLogoOf(bigSvg());
  orvane::OrganisationLogo first(logo);
  if (!QTest::qWaitFor([&] { return first.content() != orvane::OrganisationLogo::Content::pending; }, 60000))
    state.SkipWithError("the logo did not arrive");
  for (auto _ : state) {
    orvane::OrganisationLogo tile(logo);
    benchmark::DoNotOptimize(tile.content());
  }
}
BENCHMARK(BM_BigSvgTileOfAKnownLogo)->Unit(benchmark::kMillisecond);

// Now: the colour of the big SVG, end to end (filter, parse, render at 64 x 64 on a worker), and
// the interface thread's own CPU time meanwhile, which is all the interface pays.
void BM_BigSvgColourNow(benchmark::State& state) {
  const Json logo = svgLogoOf(bigSvg());
  double interfaceMs = 0;
  for (auto _ : state) {
    const double before = orvane::bench::threadCpuMs();
    auto task = orvane::dominantLogoColour(logo);
    interfaceMs += orvane::bench::threadCpuMs() - before;
    benchmark::DoNotOptimize(orvane::test::runTask(std::move(task)));
  }
  state.counters["interfaceMsToStart"] = benchmark::Counter(interfaceMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BigSvgColourNow)->Unit(benchmark::kMillisecond);

const QByteArray& declared5600Png() {
  static const QByteArray bytes = png([] {
    QImage image(5600, 5600, QImage::Format_Mono);
    image.fill(1);
    return image;
  }());
  return bytes;
}

// Before: what the tile did with it, a decode scaled to its 192 x 80 on the interface thread.
void BM_Png5600DecodeBefore(benchmark::State& state) {
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(declared5600Png());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(QSize(80, 80));
    benchmark::DoNotOptimize(reader.read().constBits());
  }
  state.counters["bytes"] = declared5600Png().size();
}
BENCHMARK(BM_Png5600DecodeBefore)->Unit(benchmark::kMillisecond);

// Now: refused from its header.
void BM_Png5600RefusedNow(benchmark::State& state) {
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(declared5600Png());
    buffer.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(orvane::rasterLogoHeader(&buffer));
  }
}
BENCHMARK(BM_Png5600RefusedNow)->Unit(benchmark::kMicrosecond);

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field)));
  return -1;
}

// The peak resident memory of work above what was resident just before it, in MiB.
template <class Work>
double peakMiBOf(Work work) {
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const qint64 idle = statusKiB("VmRSS:");
  work();
  return static_cast<double>(statusKiB("VmHWM:") - idle) / 1024;
}

// An SVG embedding count opaque PNGs of side x side: each decodes to 4 bytes a pixel, while its
// file is a few kilobytes.
QByteArray svgEmbedding(int count, int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(QColor(29, 78, 137, 200));
  const QByteArray uri = "data:image/png;base64," + png(image).toBase64();
  QByteArray out =
      R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100">)";
  for (int i = 0; i < count; ++i) out += R"(<image width="100" height="100" xlink:href=")" + uri + R"("/>)";
  return out + "</svg>";
}

// 16 of 1024 x 1024: all the pixels a logo may decode, the worst that is drawn.
const QByteArray& svgWithinBudget() {
  static const QByteArray bytes = svgEmbedding(16, 1024);
  return bytes;
}
// 100 of 1024 x 1024: each within the side cap, together over six times the budget.
const QByteArray& svgOverBudget() {
  static const QByteArray bytes = svgEmbedding(100, 1024);
  return bytes;
}

void reportPeak(benchmark::State& state, double peakMiB, const QByteArray& svg) {
  state.counters["peakAboveIdleMiB"] = peakMiB;
  state.counters["fileKiB"] = svg.size() / 1024.0;
}

// The colour of the worst logo within the budget, end to end: filter, parse (which decodes every
// embedded image), render.
void BM_SvgWithinPixelBudgetPeak(benchmark::State& state) {
  const Json logo = svgLogoOf(svgWithinBudget());
  double peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, peakMiBOf([&] {
                      if (orvane::logoAnalysisImage(logo).isNull()) state.SkipWithError("the logo was not drawn");
                    }));
  }
  reportPeak(state, peak, svgWithinBudget());
}
BENCHMARK(BM_SvgWithinPixelBudgetPeak)->Unit(benchmark::kMillisecond)->Iterations(3);

// Before: the logo over the budget, which passed the side cap image by image, parsed.
void BM_SvgOverPixelBudgetBefore(benchmark::State& state) {
  double peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, peakMiBOf([&] {
                      QSvgRenderer svg(svgOverBudget());
                      benchmark::DoNotOptimize(svg.isValid());
                    }));
  }
  reportPeak(state, peak, svgOverBudget());
}
BENCHMARK(BM_SvgOverPixelBudgetBefore)->Unit(benchmark::kMillisecond)->Iterations(3);

// Now: the same logo, refused from the declared sizes before anything is decoded.
void BM_SvgOverPixelBudgetNow(benchmark::State& state) {
  const Json logo = svgLogoOf(svgOverBudget());
  double peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, peakMiBOf([&] {
                      if (!orvane::logoAnalysisImage(logo).isNull()) state.SkipWithError("the logo was drawn");
                    }));
  }
  reportPeak(state, peak, svgOverBudget());
}
BENCHMARK(BM_SvgOverPixelBudgetNow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
