/*
 * Keeps a random key in a file of the state directory and uses it to encrypt texts with
 * AES-256-GCM. loadOrCreate() reads the key, creating the file when it is missing, and returns a
 * box whose seal() and open() are inverses. The purpose is authenticated but not stored in the
 * result, so open() succeeds only with the purpose given to seal(). File and encryption errors
 * throw, while text that does not decrypt yields an empty optional.
 */
#include "secrets.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base64.h"
#include "security.h"

namespace orvane::server {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Marks the layout of a sealed text: this prefix, then base64 of nonce, ciphertext and tag. A
// 10-byte plaintext makes 12 + 10 + 16 = 38 bytes before encoding.
constexpr std::string_view kPrefix = "v1.";

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// Reports errno, so it must still hold the error of the call that failed.
[[noreturn]] void systemFail(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Owns a descriptor and closes it on every way out, exceptions included; a negative value means
// there is nothing to close.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Gives up ownership, so that the caller can check the result of close() and the destructor does
  // not close again.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes a fresh key beside the final name and links it into place: link() never replaces a
// file, so two servers starting on one folder end up with the same key.
void createKey(const std::filesystem::path& path) {
  auto temp = path;
  // The random suffix keeps the temporary files of two servers starting together apart.
  temp += ".new-" + randomHex(8);
  std::vector<unsigned char> key = randomBytes(kKeyBytes);
  {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) systemFail("cannot create", temp);
    // A short write counts as a failure, since a partial key must not be linked into place.
    bool ok = ::fchmod(fd.get(), 0600) == 0 && ::write(fd.get(), key.data(), key.size()) == ssize_t(key.size()) &&
              ::fsync(fd.get()) == 0;
    OPENSSL_cleanse(key.data(), key.size());
    // The close stands left of && so the descriptor is closed even when writing failed.
    ok = ::close(fd.release()) == 0 && ok;
    if (!ok) {
      // unlink() may overwrite errno, which systemFail() reports.
      int saved = errno;
      ::unlink(temp.c_str());
      errno = saved;
      systemFail("cannot write", temp);
    }
  }
  // The final name appears only once the key is complete and synced, so a reader cannot find half
  // a key.
  int linked = ::link(temp.c_str(), path.c_str());
  int saved = errno;
  ::unlink(temp.c_str());
  // EEXIST means another process linked its key first. That is no error: this key is dropped and
  // loadOrCreate() reads the other one.
  if (linked != 0 && saved != EEXIST) {
    errno = saved;
    systemFail("cannot create", path);
  }
}

}  // namespace

std::filesystem::path SecretBox::keyPath(const std::filesystem::path& stateDir) { return stateDir / "secrets.key"; }

SecretBox SecretBox::loadOrCreate(const std::filesystem::path& stateDir) {
  auto path = keyPath(stateDir);
  int raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Only a missing file leads to a new key. Any other error, such as denied permission, throws
  // below, because a new key could not open what the old one sealed.
  if (raw < 0 && errno == ENOENT) {
    createKey(path);
    // Opened by name again, so the server that lost the race picks up the winner's key.
    raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  Fd fd(raw);
  if (fd.get() < 0) systemFail("cannot read", path);
  struct stat info {};
  // Checks the open descriptor and not the path, so the file examined is the file read.
  if (::fstat(fd.get(), &info) != 0) systemFail("cannot read", path);
  if (!S_ISREG(info.st_mode) || info.st_size != off_t(kKeyBytes))
    throw std::runtime_error(path.string() + " is not a key of " + std::to_string(kKeyBytes) + " bytes");
  std::array<unsigned char, 32> key{};
  size_t got = 0;
  // read() may return fewer bytes than asked; an early end of file is an error.
  while (got < key.size()) {
    ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) systemFail("cannot read", path);
    got += size_t(n);
  }
  SecretBox box(key);
  // Wipes the local buffer; the box wipes its own key when destroyed.
  OPENSSL_cleanse(key.data(), key.size());
  return box;
}

// Copies the key and wipes the source, so a moved-from box must not seal or open anything.
SecretBox::SecretBox(SecretBox&& other) noexcept : key_(other.key_) {
  OPENSSL_cleanse(other.key_.data(), other.key_.size());
}

SecretBox::~SecretBox() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::string SecretBox::seal(std::string_view plaintext, std::string_view purpose) const {
  // GCM must not see the same nonce twice under one key, so each call draws a new one. Sealing the
  // same text twice therefore gives different results.
  std::vector<unsigned char> nonce = randomBytes(kNonceBytes);
  std::string out(kNonceBytes + plaintext.size() + kTagBytes, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(bytes, nonce.data(), kNonceBytes);
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // The order matters: cipher, nonce length, then key and nonce. The update without an output
  // buffer feeds in the purpose as authenticated data and must precede the plaintext; the tag
  // exists only after the final call.
  bool ok =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceBytes), nullptr) == 1 &&
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), nonce.data()) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                        int(purpose.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), bytes + kNonceBytes, &length,
                        reinterpret_cast<const unsigned char*>(plaintext.data()), int(plaintext.size())) == 1 &&
      EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceBytes + length, &length) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes), bytes + kNonceBytes + plaintext.size()) == 1;
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    throw std::runtime_error("encryption failed");
  }
  std::string sealed = std::string(kPrefix) + base64Encode(out);
  return sealed;
}

std::optional<std::string> SecretBox::open(std::string_view sealed, std::string_view purpose) const {
  if (sealed.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  auto raw = base64Decode(sealed.substr(kPrefix.size()));
  // 28 bytes, nonce plus tag, is the least a sealed text can hold: that of an empty plaintext.
  if (!raw || raw->size() < kNonceBytes + kTagBytes) return std::nullopt;
  auto* bytes = reinterpret_cast<unsigned char*>(raw->data());
  size_t size = raw->size() - kNonceBytes - kTagBytes;
  std::string plain(size, '\0');
  CipherPtr ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  // Mirrors seal(), but the expected tag is set before the final call, which compares it. A wrong
  // key, another purpose or a changed byte fails there.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceBytes), nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), bytes) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(purpose.data()),
                              int(purpose.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, bytes + kNonceBytes,
                              int(size)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagBytes), bytes + kNonceBytes + size) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
  if (!ok) {
    // The text was decrypted before the tag was checked, so on failure it is wiped and not
    // returned.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace orvane::server
