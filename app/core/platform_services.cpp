#include "platform_services.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <array>
#include <optional>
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
  // The prefix is judged on the path the server will see: "/sso/../x" is "/x" there.
  return url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded).startsWith(pathPrefix);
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
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("Secure random source unavailable");
  return QString::fromLatin1(base64UrlNoPad(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)));
}

QString challenge(const QString& verifier) {
  QByteArray ascii = verifier.toLatin1();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(ascii.constData()), static_cast<size_t>(ascii.size()), digest);
  return QString::fromLatin1(base64UrlNoPad(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest)));
}

namespace {
// The three numbers of a version text, without leading zeros; none when it is not one.
std::optional<std::array<QString, 3>> versionParts(const QString& text) {
  // Anchored at the very ends: "$" alone would also accept a trailing newline.
  static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+")));
  if (!form.match(text).hasMatch()) return std::nullopt;
  std::array<QString, 3> parts;
  const QStringList split = text.split('.');
  for (int i = 0; i < 3; ++i) {
    QString part = split[i];
    while (part.size() > 1 && part.startsWith('0')) part.remove(0, 1);
    parts[i] = part;
  }
  return parts;
}

// Compared as digit strings, so no number is too large to read.
int compareNumber(const QString& a, const QString& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}
}  // namespace

bool newer(const QString& version, const QString& running) {
  const auto candidate = versionParts(version);
  const auto current = versionParts(running);
  if (!candidate || !current) return false;
  for (int i = 0; i < 3; ++i) {
    const int order = compareNumber((*candidate)[i], (*current)[i]);
    if (order != 0) return order > 0;
  }
  return false;
}

bool newer(const QString& version) { return newer(version, QString::fromLatin1(settings::version)); }

}  // namespace orvane
