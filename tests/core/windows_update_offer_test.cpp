// The signed release offer: signature and size rules, the checks of the payload in their order,
// and Ed25519 itself against published vectors.
#include "windows_update_offer.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <QFile>
#include <functional>
#include <memory>

#include "windows_update_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

// Checks which signed release documents are accepted and which kind of refusal each fault gives.
// Payloads are built as JSON, signed with the fixture's key and passed to verifyWindowsRelease
// with a ReleaseTrust that holds the base address, the public key and a fixed clock; outcomeOf
// turns the return or the exception into one Outcome for the tables to compare. Later tests go
// below the document to verifyEd25519, usableEd25519Key and decodeReleaseKey, with published
// vectors or bytes built by hand. The last two pin the digest's text form and the wording of the
// failure sentences.
const QString base = QStringLiteral("https://downloads.example.test:8443");
// The extra 400 ms put the clock inside a second, not on its edge: an expiry of 1'800'000'000 is
// already 400 ms past, while 1'800'000'001 is still 600 ms ahead.
const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)) + 400ms;
const std::int64_t second = 1'800'000'000;

// The enumerators index the names array in operator<<, so both must keep the same order and
// length.
enum class Outcome { accepted, notApplicable, badSignature, malformed };

// Lets GoogleTest print a failed comparison in words. The enumerator's value is the index, so an
// outcome added without a name here would read past the array.
std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  const char* names[] = {"accepted", "not applicable", "bad signature", "malformed"};
  return out << names[static_cast<int>(outcome)];
}

// Separates the two kinds of refusal: an UpdateException carries a sentence for the user, which is
// matched by its text, while an UpdateFormatError means that the document could not be read as an
// offer.
Outcome outcomeOf(const Json& document, const ReleaseTrust& trust) {
  try {
    verifyWindowsRelease(document, trust);
    return Outcome::accepted;
  } catch (const UpdateException& refused) {
    const std::string message = refused.what();
    if (message == updateMessages::notApplicable) return Outcome::notApplicable;
    if (message == updateMessages::badSignature) return Outcome::badSignature;
    // An unknown sentence fails the test here. Control then falls out of the handler to the last
    // return, so even a case that expects malformed cannot pass with it.
    ADD_FAILURE() << "unexpected sentence: " << message;
  } catch (const UpdateFormatError&) {
    return Outcome::malformed;
  }
  return Outcome::malformed;
}

class OfferTest : public ::testing::Test {
 protected:
  // Must stay above trust, whose initialiser calls key.publicKey(): members are built in the order
  // they are declared.
  ReleaseKey key;
  ReleaseTrust trust{base, key.publicKey(), now};
  // By default one step above 2.0.36, which the cases below treat as the running version, and
  // valid for one hour after the fixed second.
  Json payload(const std::string& version = "2.0.37") { return releasePayload(base, version, second + 3600); }
};

// Each case alters one good payload before it is signed. The signature therefore always matches,
// and only the checks of the payload's content can refuse it.
TEST_F(OfferTest, AcceptsOnlyANewerUnexpiredReleaseForThisPlatformAtItsAddress) {
  const std::string digest(64, 'c');
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    Outcome expected;
  };
  // The path that belongs to version 2.0.37. The address cases combine it with a wrong scheme,
  // host, port or suffix, so that one part differs at a time.
  const std::string archive = "/downloads/windows/2.0.37/Orvane-Lumetra-2.0.37-windows-x64.zip";
  // Two refusals are told apart: a field that is missing or wrong gives notApplicable, except that
  // a version or address of the wrong type, a missing version or an unparsable address gives
  // malformed. The expiry of 2^63 is one more than a signed 64-bit number can hold; read as signed
  // it would turn negative and look expired, yet it must be accepted.
  const std::vector<Case> cases = {
      {"as published", [](Json&) {}, Outcome::accepted},
      {"next major version", [&](Json& p) { p = payload("3.0.0"); }, Outcome::accepted},
      {"leading zeros", [&](Json& p) { p = payload("02.0.37"); }, Outcome::accepted},
      {"the running version", [&](Json& p) { p = payload("2.0.36"); }, Outcome::notApplicable},
      {"an older version", [&](Json& p) { p = payload("1.99.99"); }, Outcome::notApplicable},
      {"a pre-release", [&](Json& p) { p = payload("2.0.37-beta"); }, Outcome::notApplicable},
      {"another platform", [](Json& p) { p["platform"] = "windows-arm64"; }, Outcome::notApplicable},
      {"no platform", [](Json& p) { p.erase("platform"); }, Outcome::notApplicable},
      {"expires this second", [](Json& p) { p["expiresAt"] = second; }, Outcome::notApplicable},
      {"expires the next second", [](Json& p) { p["expiresAt"] = second + 1; }, Outcome::accepted},
      {"expired long ago", [](Json& p) { p["expiresAt"] = -1; }, Outcome::notApplicable},
      {"expiry far beyond any signed number", [](Json& p) { p["expiresAt"] = std::uint64_t(1) << 63; },
       Outcome::accepted},
      {"expiry as text", [](Json& p) { p["expiresAt"] = std::to_string(second + 3600); }, Outcome::notApplicable},
      {"expiry with a fraction", [](Json& p) { p["expiresAt"] = second + 3600.5; }, Outcome::notApplicable},
      {"no expiry", [](Json& p) { p.erase("expiresAt"); }, Outcome::notApplicable},
      {"upper-case digest", [&](Json& p) { p["sha256"] = std::string(64, 'C'); }, Outcome::notApplicable},
      {"short digest", [&](Json& p) { p["sha256"] = std::string(63, 'c'); }, Outcome::notApplicable},
      {"digest with a line end", [&](Json& p) { p["sha256"] = digest + "\n"; }, Outcome::notApplicable},
      {"digest as a number", [](Json& p) { p["sha256"] = 7; }, Outcome::notApplicable},
      {"another host", [&](Json& p) { p["url"] = "https://evil.example.test:8443" + archive; }, Outcome::notApplicable},
      {"another port", [&](Json& p) { p["url"] = "https://downloads.example.test:9443" + archive; },
       Outcome::notApplicable},
      {"plain HTTP", [&](Json& p) { p["url"] = "http://downloads.example.test:8443" + archive; },
       Outcome::notApplicable},
      {"another path", [&](Json& p) { p["url"] = base.toStdString() + "/files/Orvane-Lumetra-2.0.37-windows-x64.zip"; },
       Outcome::notApplicable},
      {"another version in the path",
       [&](Json& p) {
         // Folder and file name agree with each other but not with the payload's version, which is
         // still 2.0.37.
         p["url"] = base.toStdString() + "/downloads/windows/2.0.38/Orvane-Lumetra-2.0.38-windows-x64.zip";
       },
       Outcome::notApplicable},
      {"a dot segment",
       [&](Json& p) {
         // Once resolved, x/.. disappears and this is the expected path. It must be refused all
         // the same, so the path has to match as written, although capitals in scheme and host
         // make no difference.
         p["url"] = base.toStdString() + "/downloads/windows/x/../2.0.37/Orvane-Lumetra-2.0.37-windows-x64.zip";
       },
       Outcome::notApplicable},
      {"a query", [&](Json& p) { p["url"] = base.toStdString() + archive + "?mirror=1"; }, Outcome::notApplicable},
      {"user information", [&](Json& p) { p["url"] = "https://me@downloads.example.test:8443" + archive; },
       Outcome::notApplicable},
      {"host in capitals (same address)", [&](Json& p) { p["url"] = "HTTPS://DOWNLOADS.EXAMPLE.TEST:8443" + archive; },
       Outcome::accepted},
      {"version as a number", [](Json& p) { p["version"] = 2; }, Outcome::malformed},
      {"no version", [](Json& p) { p.erase("version"); }, Outcome::malformed},
      {"address as a number", [](Json& p) { p["url"] = 1; }, Outcome::malformed},
      {"address that is no URI", [](Json& p) { p["url"] = "https://[broken"; }, Outcome::malformed},
      {"payload an array",
       [](Json& p) {
         // Replaces the whole object by [1, 2]. The signature over it is valid, so the refusal
         // must come from the shape of the payload.
         p = Json::array({1, 2});
       },
       Outcome::malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh payload for each case, since change edits it in place and one case must not leak
    // into the next.
    Json p = payload();
    c.change(p);
    EXPECT_EQ(outcomeOf(signedOffer(key, p), trust), c.expected);
  }
}

// Compares the three entry points on one document: verifiedWindowsOffer wraps it with its version,
// verifyWindowsRelease returns the decoded payload, and verifyWindowsOffer only has to return
// without throwing.
TEST_F(OfferTest, HandsThePeriodicCheckTheVersionAndTheWholeDocument) {
  Json document = signedOffer(key, payload("2.1.0"));
  // Added after signing, outside the signed payload: it must neither break the signature nor be
  // dropped from signedWindows.
  document["note"] = "other fields are carried along";
  const Json offer = verifiedWindowsOffer(document, trust);
  // The equality is exact, so a further field in the offer would fail as well as a missing one.
  EXPECT_EQ(offer, (Json{{"version", "2.1.0"}, {"signedWindows", document}}));
  EXPECT_EQ(verifyWindowsRelease(document, trust), payload("2.1.0"));
  EXPECT_NO_THROW(verifyWindowsOffer(document, trust));
}

// The signature covers the payload bytes exactly as decoded; its size rules come first.
TEST_F(OfferTest, RefusesEveryPayloadTheKeyDidNotSign) {
  // The exact bytes that get signed. The cases below pair this text, or altered copies of it, with
  // signatures over the original.
  const QByteArray text = QByteArray::fromStdString(payload().dump());
  // A payload of exactly the largest size, padded with an ignored field.
  auto padded = [&](qsizetype size) {
    // The field is first set to an empty string so that its name, quotes and comma are already
    // counted in bare. Each space then adds one byte to the dump: with 300 bare bytes, a size of
    // 1000 needs 700 spaces. The size must not be below bare, or the cast would turn a negative
    // count into a huge one.
    Json p = payload();
    p["padding"] = "";
    const qsizetype bare = static_cast<qsizetype>(p.dump().size());
    p["padding"] = std::string(static_cast<size_t>(size - bare), ' ');
    QByteArray bytes = QByteArray::fromStdString(p.dump());
    EXPECT_EQ(bytes.size(), size);
    return bytes;
  };
  ReleaseKey other;
  QByteArray spaced = text;
  // A space after a comma leaves the JSON's meaning unchanged. If the payload were parsed and
  // written out again before the check, this difference would be lost.
  spaced.insert(spaced.indexOf(',') + 1, ' ');
  QByteArray changed = text;
  // Index 4 of "2.0.37" is the 3, so the text becomes "2.0.87": same length and still valid JSON,
  // which leaves the signature to notice the change.
  changed[changed.indexOf("2.0.37") + 4] = '8';
  QString keyWithSpaces = key.publicKey();
  // The second insert counts in the string already lengthened by two, so its space lands at index
  // 28 of the original key.
  keyWithSpaces.insert(10, "  ").insert(30, ' ');

  struct Case {
    const char* name;
    Json document;
    ReleaseTrust trust;
    Outcome expected;
  };
  // What cannot be read gives malformed: text that is not base64, a missing or mistyped field, or
  // rightly signed bytes that are not JSON or UTF-8. What can be read but not verified gives
  // badSignature, and that includes a wrong length of signature, an oversized payload and a key
  // setting that does not decode.
  const std::vector<Case> cases = {
      {"signed", signedOffer(key, text), trust, Outcome::accepted},
      {"key stored with spaces", signedOffer(key, text), {base, keyWithSpaces, now}, Outcome::accepted},
      {"largest payload", signedOffer(key, padded(maxPayloadBytes)), trust, Outcome::accepted},
      // Signed correctly, so only the size can refuse it.
      {"one byte over the largest payload", signedOffer(key, padded(maxPayloadBytes + 1)), trust,
       Outcome::badSignature},
      {"one byte changed", offerDocument(changed, key.sign(text)), trust, Outcome::badSignature},
      {"white space added", offerDocument(spaced, key.sign(text)), trust, Outcome::badSignature},
      {"signed by another key", signedOffer(other, text), trust, Outcome::badSignature},
      {"no usable key", signedOffer(key, text), {base, "REPLACE-ME", now}, Outcome::badSignature},
      // The identity as the key: R the identity and S = 0 verify for any payload.
      {"a key of small order and a signature made without a private key",
       offerDocument(text, QByteArray::fromHex("01") + QByteArray(63, '\0')),
       {base, QString::fromLatin1((QByteArray::fromHex("01") + QByteArray(31, '\0')).toBase64()), now},
       Outcome::badSignature},
      {"signature a byte short", offerDocument(text, key.sign(text).left(63)), trust, Outcome::badSignature},
      {"signature a byte long", offerDocument(text, key.sign(text) + 'x'), trust, Outcome::badSignature},
      {"payload not base64", Json{{"payload", "%%%"}, {"signature", key.sign(text).toBase64().toStdString()}}, trust,
       Outcome::malformed},
      {"signature not a string", Json{{"payload", text.toBase64().toStdString()}, {"signature", 64}}, trust,
       Outcome::malformed},
      {"no payload", Json{{"signature", key.sign(text).toBase64().toStdString()}}, trust, Outcome::malformed},
      {"signed bytes that are no JSON", signedOffer(key, QByteArray("{\"version\":")), trust, Outcome::malformed},
      {"signed bytes that are no UTF-8", signedOffer(key, QByteArray("{\"version\":\"\xff\"}")), trust,
       Outcome::malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcomeOf(c.document, c.trust), c.expected);
  }
}

// Debian's python3-cryptography-vectors: the RFC 8032 test set, sk||pk:pk:message:signature||message.
const char* const vectorsFile = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/Ed25519/sign.input";

// Raw bytes decoded from hexadecimal: a 32-byte public key, a message that may be empty, and a
// 64-byte signature.
struct Vector {
  QByteArray key, message, signature;
};

std::vector<Vector> ed25519Vectors() {
  QFile file(vectorsFile);
  // A file that cannot be opened yields an empty list, not a failure, so each caller has to assert
  // on the result before it relies on it.
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<Vector> vectors;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(':');
    // Skips lines without the four fields, such as the empty piece after the final line end.
    if (fields.size() < 4) continue;
    // Field 0 is passed over because field 1 repeats the public key on its own. Field 3 holds the
    // signature with the message appended, so only its first 64 bytes are kept.
    vectors.push_back(
        {QByteArray::fromHex(fields[1]), QByteArray::fromHex(fields[2]), QByteArray::fromHex(fields[3]).left(64)});
  }
  return vectors;
}

// Works on a copy and wraps round the length: in 64 bytes, bit 520 is byte 65, which wraps to byte
// 1, bit 0. The array must not be empty, since its size is the divisor.
QByteArray flipped(QByteArray bytes, size_t bit) {
  bytes[static_cast<qsizetype>(bit / 8 % static_cast<size_t>(bytes.size()))] ^= static_cast<char>(1 << (bit % 8));
  return bytes;
}

TEST(Ed25519, VerifiesEveryPublishedVectorAndNoneWithAFlippedBit) {
  const auto vectors = ed25519Vectors();
  // An exact count, so that a missing or shortened file fails instead of letting the loop pass
  // with little or nothing checked.
  ASSERT_EQ(vectors.size(), 1024u) << vectorsFile << " is missing: scripts/install-deps installs it";
  for (size_t i = 0; i < vectors.size(); ++i) {
    const Vector& v = vectors[i];
    SCOPED_TRACE("vector " + std::to_string(i));
    ASSERT_TRUE(verifyEd25519(v.key, v.message, v.signature));
    // 7 shares no factor with the 512 bits of a signature, so over 1024 vectors each bit of R and
    // S is flipped twice. In the same way the step of 5 reaches each of the key's 256 bits four
    // times.
    EXPECT_FALSE(verifyEd25519(v.key, v.message, flipped(v.signature, i * 7)));
    EXPECT_FALSE(verifyEd25519(flipped(v.key, i * 5), v.message, v.signature));
    // An empty message has no bit to flip, and flipped would divide by zero.
    if (!v.message.isEmpty()) EXPECT_FALSE(verifyEd25519(v.key, flipped(v.message, i * 3), v.signature));
  }
}

// S and S + L verify alike in a loose implementation; RFC 8032 asks for S below the group order.
TEST(Ed25519, RefusesASignatureWithANonCanonicalS) {
  const auto vectors = ed25519Vectors();
  ASSERT_FALSE(vectors.empty());
  // The group order L, low byte first, as S is encoded; the closing 0x10 is the 2^252 part.
  const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  for (size_t i = 0; i < 16; ++i) {
    const Vector& v = vectors[i];
    // Only S, bytes 32 to 63, is raised. R stays, and since the base point has order L, adding L
    // leaves [S]B unchanged: the equation still holds, and only the range check on S can refuse.
    QByteArray raised = v.signature;
    unsigned carry = 0;
    for (int k = 0; k < 32; ++k) {
      // Schoolbook addition, byte by byte. 0x20 + 0xed is 0x10d, so 0x0d is stored and 1 carried.
      // The cast to unsigned char matters where char is signed, as bytes from 0x80 up would
      // otherwise count as negative.
      const unsigned sum = static_cast<unsigned char>(raised[32 + k]) + order[k] + carry;
      raised[32 + k] = static_cast<char>(sum & 0xFF);
      carry = sum >> 8;
    }
    // S is below L and 2L is below 2^254, so the sum fits into 32 bytes. A carry here would mean
    // that the vector's own S was out of range.
    ASSERT_EQ(carry, 0u);
    EXPECT_FALSE(verifyEd25519(v.key, v.message, raised)) << "vector " << i;
  }
}

// The eight points whose order divides 8, as RFC 8032 encodes them, then encodings of them that it
// does not decode (y of p or more, or x of 0 with its sign bit set) but a loose decoder takes.
const std::vector<std::pair<const char*, const char*>> smallOrderEncodings = {
    {"identity", "0100000000000000000000000000000000000000000000000000000000000000"},
    {"order 2", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
    {"order 4", "0000000000000000000000000000000000000000000000000000000000000000"},
    {"order 4, x negative", "0000000000000000000000000000000000000000000000000000000000000080"},
    {"order 8", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05"},
    {"order 8, x negative", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85"},
    {"order 8, y negated", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a"},
    {"order 8, y negated, x negative", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa"},
    {"identity, x 0 with its sign bit", "0100000000000000000000000000000000000000000000000000000000000080"},
    {"order 2, x 0 with its sign bit", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
    {"identity, y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
    {"identity, y = p + 1, sign bit", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
    {"order 4, y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
    {"order 4, y = p, sign bit", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"},
};

// With a key of small order, [S]B = R + [k]A holds for S = 0 and R = -[k]A, which is one of the
// eight: a signature of any message, made without a private key.
TEST(Ed25519, NoSignatureVerifiesAgainstAKeyOfSmallOrder) {
  const QByteArray message = "{\"version\":\"9.9.9\"}";
  // Three places must each refuse such a key: the bare key check, the decoding of the configured
  // key, which returns empty, and the verification itself.
  for (const auto& [name, key] : smallOrderEncodings) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(usableEd25519Key(QByteArray::fromHex(key)));
    EXPECT_TRUE(decodeReleaseKey(QString::fromLatin1(QByteArray::fromHex(key).toBase64())).isEmpty());
    // The first eight entries are the canonical points, so their order in the list matters. k is a
    // hash that includes R, so which R would fit is not known beforehand and all eight are tried.
    for (size_t r = 0; r < 8; ++r)
      EXPECT_FALSE(verifyEd25519(QByteArray::fromHex(key), message,
                                 QByteArray::fromHex(smallOrderEncodings[r].second) + QByteArray(32, '\0')))
          << "R " << smallOrderEncodings[r].first;
  }
  // What a build setting of 44 "A"s holds: 32 zero bytes, a point of order 4.
  EXPECT_TRUE(decodeReleaseKey(QString(43, 'A') + '=').isEmpty());
}

TEST(Ed25519, DecodesKeysAsRfc8032Says) {
  const auto vectors = ed25519Vectors();
  ASSERT_FALSE(vectors.empty());
  struct Case {
    const char* name;
    QByteArray key;
    bool usable;
  };
  // Keys are 32 bytes, low byte first, with the sign of x in the top bit of the last byte. p =
  // 2^255 - 19 starts with ed, so p + 3 starts with f0, and 2^255 - 1 is p + 18: both are y values
  // that were not reduced and must be refused, whatever the sign bit.
  const std::vector<Case> cases = {
      {"a published key", vectors[0].key, true},
      // y = 3 is on the curve and of large order; p + 3 is the same y not reduced.
      {"y = 3", QByteArray::fromHex("0300000000000000000000000000000000000000000000000000000000000000"), true},
      {"y = 3, x negative", QByteArray::fromHex("0300000000000000000000000000000000000000000000000000000000000080"),
       true},
      {"y = p + 3", QByteArray::fromHex("f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), false},
      {"y = p + 3, x negative", QByteArray::fromHex("f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"),
       false},
      {"y = 2^255 - 1", QByteArray::fromHex("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), false},
      {"31 bytes", vectors[0].key.left(31), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(usableEd25519Key(c.key), c.usable) << c.name;
    // decodeReleaseKey has to agree with usableEd25519Key: it returns empty exactly for the keys
    // that the other refuses.
    EXPECT_EQ(decodeReleaseKey(QString::fromLatin1(c.key.toBase64())).isEmpty(), !c.usable) << c.name;
  }
}

// A signature whose R is the identity, made with the private key: S = k * a (mod L), where a is
// the secret scalar of seed and k the hash of R as encoded, the key and the message.
QByteArray signedWithIdentityR(const QByteArray& seed, const QByteArray& publicKey, const QByteArray& r,
                               const QByteArray& message) {
  auto sha512 = [](const QByteArray& bytes) {
    unsigned char digest[64];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_sha512(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), 64);
  };
  // The secret scalar comes from the first half of the seed's hash, not from the seed itself.
  QByteArray scalar = sha512(seed).left(32);
  // Clears the three lowest bits, which makes the scalar a multiple of 8: 0xff becomes 0xf8.
  scalar[0] = static_cast<char>(scalar[0] & 248);
  // Clears the top bit and sets the one below it: 0xff becomes 0x7f, and 0x00 becomes 0x40.
  scalar[31] = static_cast<char>((scalar[31] & 127) | 64);
  // Hashes r exactly as it was passed in. Two encodings of the same point thus give different
  // values of k, and each needs a signature of its own.
  const QByteArray hash = sha512(r + publicKey + message);
  const auto* order = reinterpret_cast<const unsigned char*>(
      QByteArray::fromHex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010").constData());
  BN_CTX* context = BN_CTX_new();
  BIGNUM* l = BN_lebin2bn(order, 32, nullptr);
  BIGNUM* a = BN_lebin2bn(reinterpret_cast<const unsigned char*>(scalar.constData()), 32, nullptr);
  BIGNUM* k = BN_lebin2bn(reinterpret_cast<const unsigned char*>(hash.constData()), 64, nullptr);
  BIGNUM* s = BN_new();
  BN_mod_mul(s, k, a, l, context);
  QByteArray out(32, '\0');
  // Pads S with zeros to 32 bytes, low byte first, so that r and S together make 64 bytes even
  // when S is a small number.
  BN_bn2lebinpad(s, reinterpret_cast<unsigned char*>(out.data()), 32);
  for (BIGNUM* n : {l, a, k, s}) BN_free(n);
  BN_CTX_free(context);
  return r + out;
}

// R decodes as a key does: the identity written canonically verifies, written any other way not.
TEST(Ed25519, RefusesAnRThatDoesNotDecode) {
  const QByteArray seed = QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  // Owned by a smart pointer because the ASSERT below can leave the test early.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(seed.constData()),
                                   32),
      EVP_PKEY_free);
  unsigned char raw[32];
  // Goes in as the size of the buffer and comes back as the number of bytes written.
  size_t length = sizeof raw;
  ASSERT_EQ(EVP_PKEY_get_raw_public_key(key.get(), raw, &length), 1);
  const QByteArray publicKey(reinterpret_cast<const char*>(raw), 32);
  const QByteArray message = "release";
  struct Case {
    const char* name;
    const char* r;
    bool verifies;
  };
  // The canonical row is the control. Without it, the three refusals could just as well come from
  // a badly built signature as from the encoding of R.
  const std::vector<Case> cases = {
      {"canonical", "0100000000000000000000000000000000000000000000000000000000000000", true},
      {"x 0 with its sign bit", "0100000000000000000000000000000000000000000000000000000000000080", false},
      {"y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false},
      {"y = p + 1, sign bit", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
  };
  for (const Case& c : cases) {
    // Signed anew for each row, since the hash covers the bytes of R as that row writes them.
    const QByteArray signature = signedWithIdentityR(seed, publicKey, QByteArray::fromHex(c.r), message);
    EXPECT_EQ(verifyEd25519(publicKey, message, signature), c.verifies) << c.name;
  }
}

// Empty input has a digest like any other and is no error. Lower case matters because the
// payload's sha256 is refused in capitals.
TEST(Sha256, WritesLowerCaseHexadecimal) {
  EXPECT_EQ(sha256Hex(QByteArray()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex(QByteArray("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Every failure sentence of the update, as this platform says it: only a Windows build names
// Windows (the restart helper, the release, the archive).
TEST(UpdateMessages, NameWindowsOnlyOnWindows) {
  // The sentences are listed by hand, so a new one is checked only once it is added here.
  for (const char* sentence :
       {updateMessages::downloadFailed, updateMessages::tooLarge, updateMessages::badSignature,
        updateMessages::notApplicable, updateMessages::checksumMismatch, updateMessages::duplicateEntries,
        updateMessages::unsafeArchive, updateMessages::incomplete, updateMessages::versionMismatch,
        updateMessages::notStaged, updateMessages::helperNotReady, updateMessages::general}) {
    SCOPED_TRACE(sentence);
#ifdef Q_OS_WIN
    const bool general = std::string(sentence) == updateMessages::general;
    // On Windows both directions are checked: the general sentence must not name the system, and
    // the others must.
    EXPECT_EQ(std::string(sentence).find("Windows") != std::string::npos, !general);
#else
    EXPECT_EQ(std::string(sentence).find("Windows"), std::string::npos);
#endif
  }
}

}  // namespace
}  // namespace orvane::test
