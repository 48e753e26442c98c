#include "windows_update_offer.h"

#include <openssl/evp.h>

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <iterator>
#include <memory>

#include "platform_services.h"

namespace orvane {

namespace {

// Offers and payloads are flat objects; anything nested deeper is no offer.
// An offer is a handful of members: nothing it may hold needs more, and reading it must cost nothing
// before its signature is checked.
constexpr JsonLimits offerJsonLimits{16, 64, 1024};

// A missing field arrives from member() as null, so it fails the string test just like a field of
// another type. Without the abort option Qt would skip illegal characters and decode what is left.
QByteArray strictBase64(const Json& value, const char* field) {
  if (!value.is_string()) throw UpdateFormatError(std::string("The offer's ") + field + " is not a string");
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value.get<std::string>()),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw UpdateFormatError(std::string("The offer's ") + field + " is not base64");
  return decoded.decoded;
}

// The reference points into object, or to the shared null when the key is absent, so object must
// outlive it.
const Json& member(const Json& object, const char* key) {
  static const Json missing;
  const auto it = object.find(key);
  return it == object.end() ? missing : *it;
}

// expiresAt must lie after the current second; an unsigned value above every signed one does.
bool unexpired(const Json& expiresAt, std::chrono::system_clock::time_point now) {
  const qint64 second = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Unsigned goes first because is_number_integer() is true for unsigned values too:
  // 18446744073709551615 read as signed would become -1 and look expired. With now at second 1000,
  // 1000 has expired and 1001 has not; fractions, strings and null count as expired.
  if (expiresAt.is_number_unsigned()) {
    const auto value = expiresAt.get<std::uint64_t>();
    return second < 0 || value > static_cast<std::uint64_t>(second);
  }
  if (expiresAt.is_number_integer()) return expiresAt.get<std::int64_t>() > second;
  return false;
}

// Lets two spellings of one address, such as a host in different case, compare equal.
QString normalForm(const QString& address) { return QUrl(address, QUrl::StrictMode).toString(QUrl::FullyEncoded); }

// What RFC 8032 (5.1.3) asks of an encoded point that OpenSSL does not check itself: y below
// p = 2^255 - 19 (it reduces a larger y instead), and x not 0 with its sign bit set (it takes that
// for x = 0). That x exists at all, OpenSSL checks.
bool decodablePoint(QByteArrayView encoded) {
  const auto* e = reinterpret_cast<const unsigned char*>(encoded.data());
  const bool sign = e[31] & 0x80;
  // y >= p: bytes 1 to 30 all 0xFF, the top byte 0x7F (sign aside), the lowest 0xED or more.
  bool high = (e[31] & 0x7F) == 0x7F && e[0] >= 0xED;
  for (int i = 1; high && i < 31; ++i) high = e[i] == 0xFF;
  if (high) return false;
  // x is 0 only for y = 1 and y = p - 1.
  const bool one =
      e[0] == 0x01 && std::all_of(e + 1, e + 31, [](unsigned char b) { return b == 0; }) && (e[31] & 0x7F) == 0;
  const bool minusOne =
      e[0] == 0xEC && std::all_of(e + 1, e + 31, [](unsigned char b) { return b == 0xFF; }) && (e[31] & 0x7F) == 0x7F;
  return !(sign && (one || minusOne));
}

// The eight points whose order divides 8, as encoded once decodablePoint holds. Such a key lets a
// signature made without any private key verify: [S]B = R + [k]A holds for S = 0 and R = -[k]A,
// itself one of the eight, whatever the message.
bool smallOrderPoint(QByteArrayView encoded) {
  static const QByteArray points[] = {
      QByteArray::fromHex("0100000000000000000000000000000000000000000000000000000000000000"),
      QByteArray::fromHex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
      QByteArray::fromHex("0000000000000000000000000000000000000000000000000000000000000000"),
      QByteArray::fromHex("0000000000000000000000000000000000000000000000000000000000000080"),
      QByteArray::fromHex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"),
      QByteArray::fromHex("26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85"),
      QByteArray::fromHex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"),
      QByteArray::fromHex("c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa"),
  };
  return std::any_of(std::begin(points), std::end(points), [&](const QByteArray& point) { return point == encoded; });
}

}  // namespace

bool usableEd25519Key(QByteArrayView publicKey) {
  return publicKey.size() == 32 && decodablePoint(publicKey) && !smallOrderPoint(publicKey);
}

QByteArray decodeReleaseKey(const QString& text) {
  QByteArray compact = text.toLatin1();
  compact.replace(' ', QByteArray());
  auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || !usableEd25519Key(decoded.decoded)) return {};
  return decoded.decoded;
}

bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
  // OpenSSL refuses an S of L or more, and an R not encoded canonically (it compares encodings).
  if (!usableEd25519Key(publicKey) || signature.size() != 64 || !decodablePoint(signature.first(32))) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  32),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  static const unsigned char nothing = 0;
  const auto* bytes = message.isEmpty() ? &nothing : reinterpret_cast<const unsigned char*>(message.data());
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), 64, bytes,
                          static_cast<size_t>(message.size())) == 1;
}

QString sha256Hex(QByteArrayView bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const unsigned char nothing = 0;
  const auto* data = bytes.isEmpty() ? &nothing : reinterpret_cast<const unsigned char*>(bytes.data());
  if (EVP_Digest(data, static_cast<size_t>(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  // toHex() writes lower case, which the plain string comparison with an offer's digest relies on.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
}

// Used both to check an offer's address and to fetch the archive, so the two cannot drift apart.
QString windowsArchiveUrl(const QString& downloadBase, const QString& version) {
  return downloadBase + QStringLiteral("/downloads/windows/") + version + QStringLiteral("/Orvane-Lumetra-") + version +
         QStringLiteral("-windows-x64.zip");
}

Json decodeJsonObject(QByteArrayView bytes) {
  std::optional<Json> decoded = readJson(std::string_view(bytes.data(), bytes.size()), offerJsonLimits);
  if (!decoded) throw UpdateFormatError("Not UTF-8 JSON, or nested too deeply or too large");
  if (!decoded->is_object()) throw UpdateFormatError("Not a JSON object");
  return std::move(*decoded);
}

Json verifyWindowsRelease(const Json& document, const ReleaseTrust& trust) {
  if (!document.is_object()) throw UpdateFormatError("The offer is not a JSON object");
  const QByteArray payload = strictBase64(member(document, "payload"), "payload");
  const QByteArray signature = strictBase64(member(document, "signature"), "signature");
  // An oversized payload is turned away before any signature work, with the same message as a bad
  // signature.
  if (payload.size() > maxPayloadBytes || signature.size() != 64) throw UpdateException(updateMessages::badSignature);
  if (!verifyEd25519(decodeReleaseKey(trust.publicKey), payload, signature))
    throw UpdateException(updateMessages::badSignature);

  // Parsed only once the signature holds. The references taken below point into release, so it
  // must not be changed while they are in use.
  Json release = decodeJsonObject(payload);
  const Json& version = member(release, "version");
  const Json& url = member(release, "url");
  if (!version.is_string()) throw UpdateFormatError("The release's version is not a string");
  if (!url.is_string()) throw UpdateFormatError("The release's url is not a string");
  const QString versionText = QString::fromStdString(version.get<std::string>());
  const QString address = QString::fromStdString(url.get<std::string>());
  if (!QUrl(address, QUrl::StrictMode).isValid()) throw UpdateFormatError("The release's url is not a URI");

  static const QRegularExpression digestForm(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}")));
  const Json& platform = member(release, "platform");
  const Json& digest = member(release, "sha256");
  // The order matters: each is_string() guards the get() after it, which would throw on another
  // type. A missing platform, expiry or digest ends in notApplicable, whereas a missing version or
  // url was a format error above.
  const bool applicable = newer(versionText) && platform.is_string() && platform.get<std::string>() == "windows-x64" &&
                          unexpired(member(release, "expiresAt"), trust.now) &&
                          normalForm(address) == normalForm(windowsArchiveUrl(trust.downloadBase, versionText)) &&
                          digest.is_string() &&
                          digestForm.match(QString::fromStdString(digest.get<std::string>())).hasMatch();
  if (!applicable) throw UpdateException(updateMessages::notApplicable);
  return release;
}

void verifyWindowsOffer(const Json& document, const ReleaseTrust& trust) { verifyWindowsRelease(document, trust); }

Json verifiedWindowsOffer(const Json& document, const ReleaseTrust& trust) {
  const Json release = verifyWindowsRelease(document, trust);
  Json offer = Json::object();
  offer["version"] = release["version"];
  // The whole signed document travels along, so its signature can be checked again later.
  offer["signedWindows"] = document;
  return offer;
}

}  // namespace orvane
