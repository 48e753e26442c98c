#pragma once
// Credentials that the server keeps for others (platform settings, organisations' client
// secrets) are stored sealed: AES-256-GCM under a key of the state folder, a fresh 12-byte nonce
// per value, and the value's purpose as associated data, so a sealed value moved to another
// row does not open there.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::server {

class SecretBox {
 public:
  // DIR/secrets.key: 32 random bytes, mode 0600, made on first start. Throws when the file is
  // not exactly a key.
  static SecretBox loadOrCreate(const std::filesystem::path& stateDir);
  static std::filesystem::path keyPath(const std::filesystem::path& stateDir);

  explicit SecretBox(const std::array<unsigned char, 32>& key) : key_(key) {}
  SecretBox(const SecretBox&) = delete;
  SecretBox& operator=(const SecretBox&) = delete;
  SecretBox(SecretBox&& other) noexcept;
  ~SecretBox();

  // "v1." + base64(nonce | ciphertext | tag).
  std::string seal(std::string_view plaintext, std::string_view purpose) const;
  // None when the text is not a sealed value, or its tag does not check under this key and purpose.
  std::optional<std::string> open(std::string_view sealed, std::string_view purpose) const;

 private:
  std::array<unsigned char, 32> key_;
};

}  // namespace orvane::server
