#pragma once
// Random secrets, digests and password hashing for the local workspace server.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::server {

// Bytes from OpenSSL's CSPRNG; throws when the generator fails.
std::vector<unsigned char> randomBytes(size_t count);

// RFC 4648 URL-safe alphabet without "=" padding.
std::string base64Url(const unsigned char* data, size_t size);
std::string base64Url(const std::vector<unsigned char>& bytes);

// 32 random bytes as base64url: 43 characters. Used for bearer tokens and sign-in attempt ids.
std::string randomToken();
std::string randomHex(size_t bytes);

std::vector<unsigned char> sha256(std::string_view text);
std::string sha256Hex(std::string_view text);
// base64url-nopad(SHA-256(text)): the S256 proof-key challenge of a verifier.
std::string sha256Base64Url(std::string_view text);

// True when text is exactly 43 characters of the URL-safe base64 alphabet.
bool isBase64Url43(std::string_view text);

// Constant-time comparison of two equal-length strings (false for different lengths).
bool equalSecrets(std::string_view a, std::string_view b);

// "pbkdf2-sha256$ITERATIONS$SALT$HASH" with a fresh random salt.
std::string hashPassword(std::string_view password);
// False for a malformed stored hash as well as for a wrong password.
bool verifyPassword(std::string_view password, std::string_view stored);
// Spends the same time as a real verification, so unknown accounts don't answer faster.
void burnPasswordCheck(std::string_view password);

}  // namespace orvane::server
