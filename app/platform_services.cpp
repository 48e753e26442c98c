/*
 * Checks addresses against the configured origins and makes the two values of a PKCE sign-in.
 * trusted() picks the origin and path prefix by signIn and leaves the comparison to sameOrigin();
 * verifier() makes a random string, and challenge() derives its hash from the string it is given.
 */
#include "platform_services.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QByteArray>
#include <stdexcept>

#include "build_settings.h"

namespace orvane {
namespace {
QByteArray base64UrlNoPad(const QByteArray& bytes) {
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool sameOrigin(const QUrl& url, const QUrl& origin, const QString& pathPrefix) {
  if (url.scheme() != "https" || !url.userInfo().isEmpty()) return false;
  if (url.host().compare(origin.host(), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) return false;
  // An explicit port is allowed only where the configured origin names the same one.
  if (url.port(-1) != origin.port(-1)) return false;
  // The prefixes end in a slash, so /ssoextra does not pass for /sso/. The path is compared still
  // encoded.
  return url.path(QUrl::FullyEncoded).startsWith(pathPrefix);
}
}  // namespace

bool trusted(const QUrl& url, bool signIn, const QString& apiOrigin, const QString& downloadOrigin) {
  if (!url.isValid()) return false;
  if (signIn) return sameOrigin(url, QUrl(apiOrigin), "/sso/");
  return sameOrigin(url, QUrl(downloadOrigin), "/downloads/");
}

bool trusted(const QUrl& url, bool signIn) {
  return trusted(url, signIn, settings::apiOrigin, settings::downloadOrigin);
}

QString verifier() {
  unsigned char bytes[32];
  // A failed random source throws instead of leaving the bytes unfilled. The 32 bytes become 43
  // characters.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("Secure random source unavailable");
  return QString::fromLatin1(base64UrlNoPad(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)));
}

QString challenge(const QString& verifier) {
  // The hash covers the verifier's text, not the 32 bytes behind it.
  QByteArray ascii = verifier.toLatin1();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(ascii.constData()), static_cast<size_t>(ascii.size()), digest);
  return QString::fromLatin1(base64UrlNoPad(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest)));
}

}  // namespace orvane
