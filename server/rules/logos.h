#pragma once
// Logos travel inside project and organisation records as a media type and the file's bytes in
// standard base64 (base64.h). This holds the checks applied to uploaded logos and a small PNG
// writer for the seeded ones.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base64.h"

namespace orvane::server {

inline constexpr const char* kSvgType = "image/svg+xml";
inline constexpr const char* kPngType = "image/png";
// Decoded bytes; the client refuses larger files before sending.
inline constexpr size_t kMaxLogoBytes = 2'000'000;

struct LogoSize {
  double width = 0, height = 0;
};

// The PNG file signature and a well-formed IHDR chunk (length, sizes, bit depth for the colour
// type, methods, CRC).
bool looksLikePng(std::string_view bytes);
// Text whose first element (after an optional XML prolog, comments and a doctype) is <svg.
bool looksLikeSvg(std::string_view bytes);
// The drawing's size: the PNG's IHDR, or the SVG root's width and height in absolute units,
// else its viewBox. None when it cannot be told.
std::optional<LogoSize> logoSize(std::string_view type, std::string_view bytes);

// Why an uploaded logo (a media type and non-empty base64 text) is refused, in words for the
// client; none when it is fine. An organisation's logo must be wider than high.
std::optional<std::string> logoProblem(std::string_view type, std::string_view base64, bool landscape);

// The slow part of logoProblem, everything but the shape: decoding and the rules for SVG and
// PNG content. Done before a request takes the handlers' lock.
struct LogoCheck {
  std::string type, base64;
  std::optional<std::string> problem;
  std::string bytes;  // decoded, when there is no problem
};
LogoCheck checkLogoContent(std::string_view type, std::string_view base64);
std::optional<std::string> logoProblem(const LogoCheck& checked, bool landscape);

// An 8-bit RGBA PNG of straight (not premultiplied) pixels in row order; rgba holds
// width * height * 4 bytes.
std::string encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

}  // namespace orvane::server
