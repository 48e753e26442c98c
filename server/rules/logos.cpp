#include "logos.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "logo_svg_filter.h"

namespace orvane::server {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

uint32_t bigEndian32(std::string_view bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

void appendBigEndian32(std::string& out, uint32_t value) {
  out += char(value >> 24);
  out += char(value >> 16);
  out += char(value >> 8);
  out += char(value);
}

void appendChunk(std::string& out, const char type[5], const std::string& data) {
  appendBigEndian32(out, uint32_t(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
  appendBigEndian32(out, uint32_t(crc));
}

bool startsWithAt(std::string_view text, size_t at, std::string_view prefix) {
  return text.size() >= at + prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

}  // namespace

bool looksLikePng(std::string_view bytes) {
  if (bytes.size() < 33 || bytes.substr(0, 8) != kPngSignature) return false;
  if (bigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return false;
  uint32_t width = bigEndian32(bytes, 16), height = bigEndian32(bytes, 20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  int depth = uint8_t(bytes[24]), colour = uint8_t(bytes[25]);
  auto depthIn = [depth](std::initializer_list<int> allowed) {
    return std::find(allowed.begin(), allowed.end(), depth) != allowed.end();
  };
  bool depthOk = (colour == 0 && depthIn({1, 2, 4, 8, 16})) || (colour == 3 && depthIn({1, 2, 4, 8})) ||
                 ((colour == 2 || colour == 4 || colour == 6) && depthIn({8, 16}));
  if (!depthOk || bytes[26] != 0 || bytes[27] != 0 || (bytes[28] != 0 && bytes[28] != 1)) return false;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
  return uint32_t(crc) == bigEndian32(bytes, 29);
}

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the root element's "<svg" starts, after an optional XML prolog, comments and a doctype.
std::optional<size_t> svgRoot(std::string_view bytes) {
  size_t at = 0;
  if (startsWithAt(bytes, 0, "\xEF\xBB\xBF")) at = 3;
  auto skipPast = [&](std::string_view end) {
    size_t found = bytes.find(end, at);
    if (found == std::string_view::npos) return false;
    at = found + end.size();
    return true;
  };
  for (;;) {
    while (at < bytes.size() && isXmlSpace(bytes[at])) ++at;
    if (startsWithAt(bytes, at, "<?")) {
      if (!skipPast("?>")) return std::nullopt;
    } else if (startsWithAt(bytes, at, "<!--")) {
      if (!skipPast("-->")) return std::nullopt;
    } else if (startsWithAt(bytes, at, "<!DOCTYPE") || startsWithAt(bytes, at, "<!doctype")) {
      if (!skipPast(">")) return std::nullopt;
    } else {
      break;
    }
  }
  if (!startsWithAt(bytes, at, "<svg") || bytes.size() == at + 4) return std::nullopt;
  char next = bytes[at + 4];
  if (isXmlSpace(next) || next == '>' || next == '/') return at;
  return std::nullopt;
}

// The attributes of the start tag at `at`; none when the tag does not end properly.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> startTagAttributes(std::string_view bytes,
                                                                                             size_t at) {
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  size_t i = bytes.find_first_of(" \t\r\n/>", at + 1);
  for (;;) {
    while (i < bytes.size() && isXmlSpace(bytes[i])) ++i;
    if (i >= bytes.size()) return std::nullopt;
    if (bytes[i] == '>' || startsWithAt(bytes, i, "/>")) return attributes;
    size_t nameStart = i;
    while (i < bytes.size() && !isXmlSpace(bytes[i]) && bytes[i] != '=' && bytes[i] != '>' && bytes[i] != '/') ++i;
    std::string_view name = bytes.substr(nameStart, i - nameStart);
    while (i < bytes.size() && isXmlSpace(bytes[i])) ++i;
    if (name.empty() || i >= bytes.size() || bytes[i] != '=') return std::nullopt;
    ++i;
    while (i < bytes.size() && isXmlSpace(bytes[i])) ++i;
    if (i >= bytes.size() || (bytes[i] != '"' && bytes[i] != '\'')) return std::nullopt;
    size_t close = bytes.find(bytes[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    attributes.emplace_back(name, bytes.substr(i + 1, close - i - 1));
    i = close + 1;
  }
}

std::string_view trimXml(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// A positive length in an absolute unit, in CSS pixels; none for relative units (%, em).
std::optional<double> absoluteLength(std::string_view text) {
  text = trimXml(text);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || !(value > 0) || value > 1e9) return std::nullopt;
  std::string_view unit = text.substr(size_t(end - text.data()));
  static const std::pair<std::string_view, double> kUnits[] = {{"", 1},    {"px", 1},         {"pt", 96.0 / 72},
                                                               {"pc", 16}, {"mm", 96 / 25.4}, {"cm", 96 / 2.54},
                                                               {"in", 96}, {"Q", 96 / 101.6}};
  for (const auto& [name, scale] : kUnits)
    if (unit == name) return value * scale;
  return std::nullopt;
}

std::optional<LogoSize> viewBoxSize(std::string_view text) {
  double numbers[4];
  size_t count = 0, i = 0;
  while (count < 4) {
    while (i < text.size() && (isXmlSpace(text[i]) || text[i] == ',')) ++i;
    if (i >= text.size()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), numbers[count]);
    if (ec != std::errc()) return std::nullopt;
    i = size_t(end - text.data());
    ++count;
  }
  if (!trimXml(text.substr(i)).empty()) return std::nullopt;
  if (!(numbers[2] > 0) || !(numbers[3] > 0) || numbers[2] > 1e9 || numbers[3] > 1e9) return std::nullopt;
  return LogoSize{numbers[2], numbers[3]};
}

std::optional<LogoSize> svgSize(std::string_view bytes) {
  auto root = svgRoot(bytes);
  if (!root) return std::nullopt;
  auto attributes = startTagAttributes(bytes, *root);
  if (!attributes) return std::nullopt;
  std::optional<std::string_view> width, height, viewBox;
  for (const auto& [name, value] : *attributes) {
    if (name == "width")
      width = value;
    else if (name == "height")
      height = value;
    else if (name == "viewBox")
      viewBox = value;
  }
  if (width && height) {
    auto w = absoluteLength(*width), h = absoluteLength(*height);
    if (w && h) return LogoSize{*w, *h};
  }
  if (viewBox) return viewBoxSize(*viewBox);
  return std::nullopt;
}

}  // namespace

bool looksLikeSvg(std::string_view bytes) { return svgRoot(bytes).has_value(); }

std::optional<LogoSize> logoSize(std::string_view type, std::string_view bytes) {
  if (type == kPngType) {
    if (!looksLikePng(bytes)) return std::nullopt;
    return LogoSize{double(bigEndian32(bytes, 16)), double(bigEndian32(bytes, 20))};
  }
  if (type == kSvgType) return svgSize(bytes);
  return std::nullopt;
}

namespace {

std::optional<std::string> contentProblem(std::string_view type, std::string_view base64, std::string& decoded) {
  if (type != kSvgType && type != kPngType)
    return std::string("Field \"logoType\" must be \"image/svg+xml\" or \"image/png\".");
  // Checked on the text first, so an oversized upload is not decoded at all.
  if (base64.size() > (kMaxLogoBytes + 2) / 3 * 4) return std::string("The logo may be at most 2 MB.");
  auto bytes = base64Decode(base64);
  if (!bytes) return std::string("Field \"logoData\" must be standard base64.");
  if (bytes->size() > kMaxLogoBytes) return std::string("The logo may be at most 2 MB.");
  if (type == kPngType ? !looksLikePng(*bytes) : !looksLikeSvg(*bytes))
    return std::string("The logo is not a valid SVG or PNG file.");
  // The clients' own rules: a logo they would refuse to draw is refused here, for everyone.
  if (type == kPngType) {
    auto size = logoSize(type, *bytes);
    if (!size || size->width > orvane::maxLogoSide || size->height > orvane::maxLogoSide ||
        !orvane::rasterLogoSizeAllowed(int(size->width), int(size->height)))
      return "The logo may be at most " + std::to_string(orvane::maxLogoSide) + " pixels on each side.";
  } else if (orvane::refuseSvgLogo(QByteArrayView(bytes->data(), qsizetype(bytes->size())))) {
    // The filter's reason is not echoed: it may quote the document.
    return std::string("The SVG logo refers to other files or uses features that are not allowed.");
  }
  decoded = std::move(*bytes);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> logoProblem(std::string_view type, std::string_view base64, bool landscape) {
  return logoProblem(checkLogoContent(type, base64), landscape);
}

std::optional<std::string> logoProblem(const LogoCheck& checked, bool landscape) {
  if (checked.problem) return checked.problem;
  if (landscape) {
    auto size = logoSize(checked.type, checked.bytes);
    if (!size) return std::string("The logo's width and height cannot be read.");
    if (!(size->width > size->height)) return std::string("The logo must be landscape: wider than it is high.");
  }
  return std::nullopt;
}

LogoCheck checkLogoContent(std::string_view type, std::string_view base64) {
  LogoCheck check{std::string(type), std::string(base64), std::nullopt, {}};
  check.problem = contentProblem(type, base64, check.bytes);
  if (check.problem) check.bytes.clear();
  return check;
}

std::string encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4)
    throw std::invalid_argument("encodePng: pixel buffer does not match the size");
  // Every row starts with filter type 0 (none).
  std::string raw;
  raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * width * 4, size_t(width) * 4);
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("encodePng: compression failed");
  packed.resize(packedSize);

  std::string header;
  appendBigEndian32(header, width);
  appendBigEndian32(header, height);
  header += char(8);               // bit depth
  header += char(6);               // colour type RGBA
  header += std::string(3, '\0');  // compression, filter, interlace

  std::string png(kPngSignature);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");
  return png;
}

}  // namespace orvane::server
