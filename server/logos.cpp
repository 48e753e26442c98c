/*
 * Converts between bytes and padded base64, recognises PNG and SVG images by how they begin, and
 * builds PNG files from RGBA pixels with zlib. The functions share no state beyond constants. The
 * two recognisers read only the start of the data and say nothing about whether the rest is well
 * formed. The decoder is strict and returns no value for malformed text, while the PNG encoder
 * throws.
 */
#include "logos.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace orvane::server {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Returns -1 for everything outside the alphabet, '=' and white space included, which is how
// base64Decode rejects misplaced padding and line breaks.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Checks no bounds: the caller must make sure that four bytes exist at this position. The casts
// through uint8_t keep bytes from 0x80 up from being sign-extended.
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

// The length field counts the data alone, while the checksum covers the type and the data. An
// empty chunk is valid and has length 0.
void appendChunk(std::string& out, const char type[5], const std::string& data) {
  appendBigEndian32(out, uint32_t(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
  appendBigEndian32(out, uint32_t(crc));
}

bool startsWithAt(std::string_view text, size_t at, std::string_view prefix) {
  // The size is tested first because compare throws when the position lies beyond the end.
  return text.size() >= at + prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    // Three bytes become four 6-bit indexes: "Man" is 0x4D616E, which splits into 19, 22, 5 and
    // 46, or "TWFu".
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  // One leftover byte gives two characters and "==", two give three and "=". The missing low bits
  // are zero, so "M" becomes "TQ==".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // Text without its padding is refused here; empty text passes and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    // Padding counts only in the last group. Earlier, '=' reaches sextet and fails.
    bool last = i + 4 == text.size();
    int a = sextet(text[i]), b = sextet(text[i + 1]);
    if (a < 0 || b < 0) return std::nullopt;
    uint32_t n = uint32_t(a) << 18 | uint32_t(b) << 12;
    // Two characters carry 12 bits for one byte, so the low four must be zero: "TQ==" is "M", but
    // "TR==" is refused. Each byte string thus has just one accepted spelling.
    if (last && text[i + 2] == '=' && text[i + 3] == '=') {
      if (b & 0x0f) return std::nullopt;  // non-canonical trailing bits
      out += char(n >> 16);
      break;
    }
    int c = sextet(text[i + 2]);
    if (c < 0) return std::nullopt;
    n |= uint32_t(c) << 6;
    if (last && text[i + 3] == '=') {
      // Three characters carry 18 bits for two bytes, so the low two must be zero: "TWE=" is "Ma",
      // but "TWF=" is refused.
      if (c & 0x03) return std::nullopt;
      out += char(n >> 16);
      out += char(n >> 8);
      break;
    }
    int d = sextet(text[i + 3]);
    if (d < 0) return std::nullopt;
    n |= uint32_t(d);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
  }
  return out;
}

// The 33 bytes are the signature (8) and a whole IHDR chunk: length (4), type (4), data (13) and
// checksum (4). That minimum also keeps the fixed offsets below in bounds. The checksum itself is
// not compared.
bool looksLikePng(std::string_view bytes) {
  // Signature, then IHDR with a length of 13 and non-zero dimensions.
  if (bytes.size() < 33 || bytes.substr(0, 8) != kPngSignature) return false;
  if (bigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return false;
  return bigEndian32(bytes, 16) > 0 && bigEndian32(bytes, 20) > 0;
}

bool looksLikeSvg(std::string_view bytes) {
  size_t at = 0;
  if (startsWithAt(bytes, 0, "\xEF\xBB\xBF")) at = 3;
  auto skipSpace = [&] {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
      ++at;
  };
  auto skipPast = [&](std::string_view end) {
    size_t found = bytes.find(end, at);
    if (found == std::string_view::npos) return false;
    at = found + end.size();
    return true;
  };
  // Skips what may stand before the root element, in any order and number. An unclosed item means
  // no SVG. Each pass moves forward or leaves the loop, so it ends.
  for (;;) {
    skipSpace();
    if (startsWithAt(bytes, at, "<?")) {
      if (!skipPast("?>")) return false;
    } else if (startsWithAt(bytes, at, "<!--")) {
      if (!skipPast("-->")) return false;
    } else if (startsWithAt(bytes, at, "<!DOCTYPE") || startsWithAt(bytes, at, "<!doctype")) {
      if (!skipPast(">")) return false;
    } else {
      break;
    }
  }
  if (!startsWithAt(bytes, at, "<svg") || bytes.size() == at + 4) return false;
  // The character after the name must end it, so "<svgfoo" and the prefixed "<svg:svg" are both
  // refused.
  char next = bytes[at + 4];
  return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/';
}

std::string encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4)
    throw std::invalid_argument("encodePng: pixel buffer does not match the size");
  // Every row starts with filter type 0 (none).
  std::string raw;
  // Each row takes one filter byte plus four bytes per pixel, so a row of 2 pixels is 9 bytes. The
  // casts to size_t make the products wider than 32 bits where size_t is.
  raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
  for (uint32_t y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * width * 4, size_t(width) * 4);
  }
  // compressBound gives the worst case. compress2 then overwrites packedSize with the length
  // really used, and the buffer is cut to that.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("encodePng: compression failed");
  packed.resize(packedSize);

  std::string header;
  appendBigEndian32(header, width);
  appendBigEndian32(header, height);
  header += char(8);  // bit depth
  header += char(6);  // colour type RGBA
  // These three bytes bring the header to 13, the length that looksLikePng expects.
  header += std::string(3, '\0');  // compression, filter, interlace

  std::string png(kPngSignature);
  // The order matters: a PNG must open with IHDR and close with IEND.
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", packed);
  appendChunk(png, "IEND", "");
  return png;
}

}  // namespace orvane::server
