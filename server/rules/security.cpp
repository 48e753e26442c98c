#include "security.h"

// The SHA-256 state API is deprecated in OpenSSL 3 but is the only one that lives on the stack;
// see derive() below.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace orvane::server {
namespace {

constexpr int kPbkdf2Iterations = 600000;
constexpr size_t kSaltBytes = 16;
constexpr std::string_view kScheme = "pbkdf2-sha256";

int urlValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

bool decodeBase64Url(std::string_view text, std::vector<unsigned char>& out) {
  out.clear();
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = urlValue(c);
    if (v < 0) return false;
    buffer = ((buffer << 6) | unsigned(v)) & 0xfffu;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((buffer >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero padding of the last byte, and a lone 6-bit group is never valid.
  return bits < 6 && (buffer & ((1u << bits) - 1)) == 0;
}

// PBKDF2-HMAC-SHA256 (RFC 8018) for one 32-byte block. The HMAC pads are absorbed once and
// their SHA-256 states copied per round: PKCS5_PBKDF2_HMAC allocates twice per round, which
// under the sanitizer build turns one hash into half a second.
std::vector<unsigned char> derive(std::string_view password, const std::vector<unsigned char>& salt, int iterations) {
  unsigned char key[SHA256_CBLOCK] = {};
  if (password.size() > sizeof key)
    SHA256(reinterpret_cast<const unsigned char*>(password.data()), password.size(), key);
  else
    std::copy(password.begin(), password.end(), key);
  unsigned char pad[SHA256_CBLOCK];
  SHA256_CTX inner, outer, ctx;
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = key[i] ^ 0x36;
  SHA256_Init(&inner);
  SHA256_Update(&inner, pad, sizeof pad);
  for (size_t i = 0; i < sizeof pad; ++i) pad[i] = key[i] ^ 0x5c;
  SHA256_Init(&outer);
  SHA256_Update(&outer, pad, sizeof pad);

  unsigned char u[SHA256_DIGEST_LENGTH];
  static const unsigned char kFirstBlock[4] = {0, 0, 0, 1};
  ctx = inner;
  SHA256_Update(&ctx, salt.data(), salt.size());
  SHA256_Update(&ctx, kFirstBlock, sizeof kFirstBlock);
  SHA256_Final(u, &ctx);
  ctx = outer;
  SHA256_Update(&ctx, u, sizeof u);
  SHA256_Final(u, &ctx);
  std::vector<unsigned char> out(u, u + sizeof u);
  for (int round = 1; round < iterations; ++round) {
    ctx = inner;
    SHA256_Update(&ctx, u, sizeof u);
    SHA256_Final(u, &ctx);
    ctx = outer;
    SHA256_Update(&ctx, u, sizeof u);
    SHA256_Final(u, &ctx);
    for (size_t i = 0; i < sizeof u; ++i) out[i] ^= u[i];
  }
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  OPENSSL_cleanse(&ctx, sizeof ctx);
  return out;
}

}  // namespace

std::vector<unsigned char> randomBytes(size_t count) {
  std::vector<unsigned char> out(count);
  if (count > 0 && RAND_bytes(out.data(), int(count)) != 1) throw std::runtime_error("random source failed");
  return out;
}

std::string base64Url(const unsigned char* data, size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((size * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size - i == 1) {
    unsigned v = unsigned(data[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (size - i == 2) {
    unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::string base64Url(const std::vector<unsigned char>& bytes) { return base64Url(bytes.data(), bytes.size()); }

std::string randomToken() { return base64Url(randomBytes(32)); }

std::string randomHex(size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : randomBytes(bytes)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::vector<unsigned char> sha256(std::string_view text) {
  std::vector<unsigned char> out(SHA256_DIGEST_LENGTH);
  if (EVP_Digest(text.data(), text.size(), out.data(), nullptr, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("digest failed");
  return out;
}

std::string sha256Hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : sha256(text)) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string sha256Base64Url(std::string_view text) { return base64Url(sha256(text)); }

bool isBase64Url43(std::string_view text) {
  if (text.size() != 43) return false;
  for (char c : text)
    if (urlValue(c) < 0) return false;
  return true;
}

bool equalSecrets(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hashPassword(std::string_view password) {
  auto salt = randomBytes(kSaltBytes);
  auto hash = derive(password, salt, kPbkdf2Iterations);
  return std::string(kScheme) + "$" + std::to_string(kPbkdf2Iterations) + "$" + base64Url(salt) + "$" + base64Url(hash);
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  // scheme$iterations$salt$hash
  size_t a = stored.find('$');
  if (a == std::string_view::npos || stored.substr(0, a) != kScheme) return false;
  size_t b = stored.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  size_t c = stored.find('$', b + 1);
  if (c == std::string_view::npos) return false;
  int iterations = 0;
  auto digits = stored.substr(a + 1, b - a - 1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), iterations);
  if (ec != std::errc() || end != digits.data() + digits.size() || iterations < 1 || iterations > 10'000'000)
    return false;
  std::vector<unsigned char> salt, expected;
  if (!decodeBase64Url(stored.substr(b + 1, c - b - 1), salt) || !decodeBase64Url(stored.substr(c + 1), expected) ||
      salt.empty() || expected.empty())
    return false;
  auto actual = derive(password, salt, iterations);
  return actual.size() == expected.size() && CRYPTO_memcmp(actual.data(), expected.data(), actual.size()) == 0;
}

void burnPasswordCheck(std::string_view password) {
  static const std::vector<unsigned char> salt(kSaltBytes, 0x5a);
  (void)derive(password, salt, kPbkdf2Iterations);
}

}  // namespace orvane::server
