/*
 * Draws the seed logos in memory and returns them as the bytes of a file: the SVGs are literal
 * text, the PNGs are painted on a Canvas and encoded. The shape helpers return predicates over a
 * point, and Canvas::fill colours the pixels whose centre satisfies one. A later fill overwrites
 * what an earlier one painted, without blending, so the order of the fill calls is the stacking
 * order.
 */
#include "seed_logos.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "logos.h"

namespace orvane::server::seed_logos {
namespace {

// Alpha defaults to opaque, so the three-value lists below paint solid colours.
struct Colour {
  uint8_t r, g, b, a = 255;
};

struct Canvas {
  // All bytes start at zero, which is fully transparent, so whatever no shape covers stays
  // see-through.
  Canvas(uint32_t width, uint32_t height) : width(width), height(height), pixels(size_t(width) * height * 4, 0) {}

  // Paints every pixel whose centre satisfies `inside`.
  void fill(Colour colour, const std::function<bool(double x, double y)>& inside) {
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        if (inside(x + 0.5, y + 0.5)) {
          // Rows run from the top, four bytes to a pixel: on a canvas 96 wide, pixel (2, 1) starts
          // at byte (96 + 2) * 4 = 392.
          uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
          p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = colour.a;
        }
  }

  std::string png() const { return encodePng(width, height, pixels); }

  uint32_t width, height;
  std::vector<uint8_t> pixels;
};

auto circle(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

auto roundedRect(double left, double top, double right, double bottom, double radius) {
  return [=](double x, double y) {
    if (x < left || x > right || y < top || y > bottom) return false;
    // How far the point reaches into a corner zone, or 0 between the zones. With a 96 by 96 square
    // and radius 18, the point (0.5, 0.5) gives 17.5 both ways; 612.5 exceeds 324, so the corner
    // stays unpainted.
    double dx = std::max({left + radius - x, 0.0, x - (right - radius)});
    double dy = std::max({top + radius - y, 0.0, y - (bottom - radius)});
    return dx * dx + dy * dy <= radius * radius;
  };
}

// Triangle with a horizontal base from (left, base) to (right, base) and its apex at (px, py).
auto peak(double px, double py, double left, double right, double base) {
  return [=](double x, double y) {
    if (y < py || y > base) return false;
    // Runs from 0 at the apex to 1 at the base, so base must be greater than py. For peak(48, 18,
    // 20, 76, 34), y = 26 gives 0.5 and the row spans x 34 to 62.
    double t = (y - py) / (base - py);
    return x >= px - t * (px - left) && x <= px + t * (right - px);
  };
}

}  // namespace

std::string northwindSvg() {
  return R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
  <rect width="200" height="100" rx="14" fill="#1B3A5C"/>
  <circle cx="50" cy="50" r="30" fill="none" stroke="#FFFFFF" stroke-width="5"/>
  <path d="M50 22 L58 50 L50 78 L42 50 Z" fill="#F2B134"/>
  <path d="M95 38 H175 M95 50 H159 M95 62 H167" stroke="#FFFFFF" stroke-width="7" stroke-linecap="round"/>
</svg>
)svg";
}

std::string demoSvg() {
  return R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120" viewBox="0 0 120 120">
  <circle cx="60" cy="60" r="56" fill="#12857A"/>
  <path d="M30 50 H90 L84 32 H36 Z" fill="#FFFFFF"/>
  <rect x="36" y="54" width="48" height="34" rx="4" fill="#FFFFFF"/>
  <rect x="54" y="68" width="12" height="20" fill="#12857A"/>
</svg>
)svg";
}

std::string bluepeakPng() {
  // Organisation logos are landscape: the square mark sits in the middle of a wider canvas.
  constexpr double dx = 64;
  Canvas c(256, 128);
  c.fill({0x7F, 0xB8, 0xE6}, peak(dx + 92, 44, dx + 56, dx + 124, 110));
  c.fill({0x1F, 0x6F, 0xB2}, peak(dx + 56, 16, dx + 6, dx + 108, 110));
  // The cap shares the large peak's apex and has to be painted after it.
  c.fill({0xFF, 0xFF, 0xFF}, peak(dx + 56, 16, dx + 44.2, dx + 67.8, 36));
  c.fill({0x1F, 0x6F, 0xB2}, roundedRect(dx + 6, 112, dx + 122, 120, 4));
  return c.png();
}

std::string warehousePng() {
  Canvas c(96, 96);
  c.fill({0xE8, 0x77, 0x2E}, roundedRect(0, 0, 96, 96, 18));
  c.fill({0xFF, 0xFF, 0xFF}, roundedRect(24, 34, 72, 74, 3));
  // Repainting the inside in the background colour leaves a white outline 5 pixels wide.
  c.fill({0xE8, 0x77, 0x2E}, roundedRect(29, 39, 67, 69, 2));
  c.fill({0xFF, 0xFF, 0xFF}, peak(48, 18, 20, 76, 34));
  c.fill({0xFF, 0xFF, 0xFF}, roundedRect(42, 52, 54, 69, 1));
  return c.png();
}

std::string lumenWidePng() {
  Canvas c(480, 96);
  c.fill({0x6B, 0x3F, 0xA0}, circle(48, 48, 40));
  c.fill({0xC9, 0xB3, 0xE8}, circle(48, 48, 24));
  c.fill({0x6B, 0x3F, 0xA0}, circle(56, 40, 10));
  // Left and right edge of each bar; the top and bottom are common to them all.
  const double bars[][2] = {{108, 150}, {162, 236}, {248, 288}, {300, 372}, {384, 456}};
  for (const auto& bar : bars) c.fill({0x6B, 0x3F, 0xA0}, roundedRect(bar[0], 30, bar[1], 66, 8));
  c.fill({0xF2, 0x9E, 0x4C}, roundedRect(108, 74, 300, 80, 3));
  return c.png();
}

std::string notAnImage() { return "This file was meant to be a logo but is plain text.\n"; }

}  // namespace orvane::server::seed_logos
