#pragma once
// A logo reduced to one colour, its most frequent colour family. No widgets.
#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>

#include "api_json.h"

namespace orvane {

// The side of the square image that colours are counted on.
inline constexpr int logoAnalysisSize = 64;

// The logo's bytes: logoData decoded as strict Base64; none when it is missing, not a text or
// not valid Base64. An empty text gives no bytes, which is not none.
std::optional<QByteArray> logoBytes(const Json& logo);
// The bytes of a logoData text, decoded as strict Base64.
std::optional<QByteArray> logoBytesOf(const std::string& data);

// The logo as a 64 x 64 image of straight RGBA bytes (Format_RGBA8888): an SVG drawn with its
// larger side across 64 pixels in the top-left corner on transparency; a raster image stretched
// to exactly 64 x 64. A null image when the logo cannot be read or the logo rules refuse it
// (logo_svg_filter.h). Decodes on the calling thread.
QImage logoAnalysisImage(const Json& logo);

// The average colour of the most frequent 4-bit-per-channel bucket of a straight RGBA buffer,
// leaving out pixels with alpha below 128 and near-white ones; ties go to the bucket met first.
// None when no pixel counts.
std::optional<QColor> dominantLogoPixels(std::span<const std::uint8_t> rgba);

// Never fails: a logo that cannot be read or is refused gives none. The decode runs on a logo
// worker (logo_worker.h) and the task completes on the calling thread; logo need not outlive
// the call.
QCoro::Task<std::optional<QColor>> dominantLogoColour(const Json& logo);

}  // namespace orvane
