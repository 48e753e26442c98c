#pragma once
// Standard base64, as logos travel in records and sealed secrets in the database.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::server {

// RFC 4648 standard alphabet with "=" padding.
std::string base64Encode(std::string_view bytes);
// Strict: standard alphabet, padded, no white space. None for anything else.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace orvane::server
