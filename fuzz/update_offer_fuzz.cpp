// Release offers from the download server. The first byte chooses what the rest is: an offer
// document as it arrives (sizes, base64 and the signature checked against any bytes), or a
// payload that this target signs with its own key, so that every check after the signature sees
// arbitrary payloads too. An offer that passes names an archive on the download server only.
#include <openssl/evp.h>

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "windows_update_offer.h"

namespace {

using namespace orvane;

const QString downloadBase = QStringLiteral("https://downloads.orvane-lumetra.example");

// A fixed key, so that a saved payload input signs the same way in every run.
EVP_PKEY* releaseKey() {
  static EVP_PKEY* key = [] {
    unsigned char seed[32];
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<unsigned char>(i * 7 + 1);
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
  }();
  return key;
}

QByteArray publicKey() {
  unsigned char raw[32];
  size_t length = sizeof raw;
  EVP_PKEY_get_raw_public_key(releaseKey(), raw, &length);
  return QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length));
}

QByteArray sign(const QByteArray& message) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char signature[64];
  size_t length = sizeof signature;
  EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, releaseKey());
  EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                 size_t(message.size()));
  return QByteArray(reinterpret_cast<const char*>(signature), qsizetype(length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
  const ReleaseTrust trust{downloadBase, QString::fromLatin1(publicKey().toBase64()),
                           std::chrono::system_clock::time_point(std::chrono::seconds(1780000000))};
  try {
    Json document;
    if (data[0] % 2 == 0) {
      (void)decodeReleaseKey(QString::fromLatin1(rest));
      document = decodeJsonObject(rest);
    } else {
      document = Json::object();
      document["payload"] = rest.toBase64().toStdString();
      document["signature"] = sign(rest).toBase64().toStdString();
    }
    const Json release = verifyWindowsRelease(document, trust);
    const Json offer = verifiedWindowsOffer(document, trust);
    fuzz::require(offer.at("version") == release.at("version"), "the offer carries the release's version");
    const QUrl archive(QString::fromStdString(release.at("url").get<std::string>()));
    fuzz::require(archive.scheme() == u"https" && archive.host() == u"downloads.orvane-lumetra.example" &&
                      archive.port() == -1 && archive.userInfo().isEmpty(),
                  "a passing offer names the download server");
    fuzz::require(archive.path(QUrl::FullyDecoded).startsWith(u"/downloads/windows/") &&
                      !archive.path(QUrl::FullyDecoded).contains(u".."),
                  "a passing offer names a release archive");
  } catch (const UpdateException&) {
  } catch (const UpdateFormatError&) {
  }
  return 0;
}
