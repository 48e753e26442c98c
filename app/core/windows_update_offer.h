#pragma once
// Release offers: the signed document of the download server and its checks, with the digest and
// signature primitives they rest on. Pure functions; fetching is WindowsUpdater's.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <chrono>
#include <stdexcept>

#include "api_json.h"
#include "windows_update_messages.h"

namespace orvane {

// A self-update failure; its message is shown to the user unchanged.
class UpdateException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An offer or archive that is not in its format: not base64, not JSON, a field of the wrong type.
class UpdateFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr qint64 offerLimit = 131072;
inline constexpr qint64 archiveLimit = 262144000;
inline constexpr qsizetype maxPayloadBytes = 32768;

// What an offer is checked against.
struct ReleaseTrust {
  // The download server's HTTPS origin, without a path.
  QString downloadBase;
  // The release public key as stored: base64, spaces ignored.
  QString publicKey;
  std::chrono::system_clock::time_point now;
};

// Whether 32 bytes are a public key that signatures can be checked against: a point encoded as
// RFC 8032 asks (y below p, no x of 0 with its sign bit set), and not one of the eight points of
// small order, for which signatures can be made without a private key.
bool usableEd25519Key(QByteArrayView publicKey);
// The 32 bytes of a stored release key; empty when the text is no usable key, so that nothing
// ever verifies against it.
QByteArray decodeReleaseKey(const QString& text);
// Ed25519 (RFC 8032) with a 32-byte public key and a 64-byte signature; false for any other
// sizes, a key that is not usable, or an R that does not decode.
bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);
// SHA-256 as 64 lower-case hexadecimal digits.
QString sha256Hex(QByteArrayView bytes);
// The only address an offer of this version may name for its archive.
QString windowsArchiveUrl(const QString& downloadBase, const QString& version);
// A JSON object from UTF-8 bytes, nested at most a few levels; UpdateFormatError otherwise.
Json decodeJsonObject(QByteArrayView bytes);

// The decoded payload of a signed offer document, checked in a fixed order: sizes, signature,
// then version, platform, expiry, address and digest. UpdateException with the sentence of the
// failed check; UpdateFormatError for a document that is not in its format.
Json verifyWindowsRelease(const Json& document, const ReleaseTrust& trust);
// Only fails or succeeds.
void verifyWindowsOffer(const Json& document, const ReleaseTrust& trust);
// The offer as the periodic check takes it: {version, signedWindows (the document)}.
Json verifiedWindowsOffer(const Json& document, const ReleaseTrust& trust);

}  // namespace orvane
