// The signed release offer: signature and size rules, the checks of the payload in their order,
// and Ed25519 itself against published vectors.
#include "windows_update_offer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "windows_update_fixture.h"

namespace orvane::test {
namespace {

using namespace std::chrono_literals;

const QString base = QStringLiteral("https://downloads.example.test:8443");
const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)) + 400ms;
const std::int64_t second = 1'800'000'000;

enum class Outcome { accepted, notApplicable, badSignature, malformed };

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  const char* names[] = {"accepted", "not applicable", "bad signature", "malformed"};
  return out << names[static_cast<int>(outcome)];
}

Outcome outcomeOf(const Json& document, const ReleaseTrust& trust) {
  try {
    verifyWindowsRelease(document, trust);
    return Outcome::accepted;
  } catch (const UpdateException& refused) {
    const std::string message = refused.what();
    if (message == updateMessages::notApplicable) return Outcome::notApplicable;
    if (message == updateMessages::badSignature) return Outcome::badSignature;
    ADD_FAILURE() << "unexpected sentence: " << message;
  } catch (const UpdateFormatError&) {
    return Outcome::malformed;
  }
  return Outcome::malformed;
}

class OfferTest : public ::testing::Test {
 protected:
  ReleaseKey key;
  ReleaseTrust trust{base, key.publicKey(), now};
  Json payload(const std::string& version = "2.0.37") { return releasePayload(base, version, second + 3600); }
};

TEST_F(OfferTest, AcceptsOnlyANewerUnexpiredReleaseForThisPlatformAtItsAddress) {
  const std::string digest(64, 'c');
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    Outcome expected;
  };
  const std::string archive = "/downloads/windows/2.0.37/Orvane-Lumetra-2.0.37-windows-x64.zip";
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
         p["url"] = base.toStdString() + "/downloads/windows/2.0.38/Orvane-Lumetra-2.0.38-windows-x64.zip";
       },
       Outcome::notApplicable},
      {"a dot segment",
       [&](Json& p) {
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
         p = Json::array({1, 2});
       },
       Outcome::malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json p = payload();
    c.change(p);
    EXPECT_EQ(outcomeOf(signedOffer(key, p), trust), c.expected);
  }
}

TEST_F(OfferTest, HandsThePeriodicCheckTheVersionAndTheWholeDocument) {
  Json document = signedOffer(key, payload("2.1.0"));
  document["note"] = "other fields are carried along";
  const Json offer = verifiedWindowsOffer(document, trust);
  EXPECT_EQ(offer, (Json{{"version", "2.1.0"}, {"signedWindows", document}}));
  EXPECT_EQ(verifyWindowsRelease(document, trust), payload("2.1.0"));
  EXPECT_NO_THROW(verifyWindowsOffer(document, trust));
}

// The signature covers the payload bytes exactly as decoded; its size rules come first.
TEST_F(OfferTest, RefusesEveryPayloadTheKeyDidNotSign) {
  const QByteArray text = QByteArray::fromStdString(payload().dump());
  // A payload of exactly the largest size, padded with an ignored field.
  auto padded = [&](qsizetype size) {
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
  spaced.insert(spaced.indexOf(',') + 1, ' ');
  QByteArray changed = text;
  changed[changed.indexOf("2.0.37") + 4] = '8';
  QString keyWithSpaces = key.publicKey();
  keyWithSpaces.insert(10, "  ").insert(30, ' ');

  struct Case {
    const char* name;
    Json document;
    ReleaseTrust trust;
    Outcome expected;
  };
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

struct Vector {
  QByteArray key, message, signature;
};

std::vector<Vector> ed25519Vectors() {
  QFile file(vectorsFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<Vector> vectors;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(':');
    if (fields.size() < 4) continue;
    vectors.push_back(
        {QByteArray::fromHex(fields[1]), QByteArray::fromHex(fields[2]), QByteArray::fromHex(fields[3]).left(64)});
  }
  return vectors;
}

QByteArray flipped(QByteArray bytes, size_t bit) {
  bytes[static_cast<qsizetype>(bit / 8 % static_cast<size_t>(bytes.size()))] ^= static_cast<char>(1 << (bit % 8));
  return bytes;
}

TEST(Ed25519, VerifiesEveryPublishedVectorAndNoneWithAFlippedBit) {
  const auto vectors = ed25519Vectors();
  ASSERT_EQ(vectors.size(), 1024u) << vectorsFile << " is missing: scripts/install-deps installs it";
  for (size_t i = 0; i < vectors.size(); ++i) {
    const Vector& v = vectors[i];
    SCOPED_TRACE("vector " + std::to_string(i));
    ASSERT_TRUE(verifyEd25519(v.key, v.message, v.signature));
    EXPECT_FALSE(verifyEd25519(v.key, v.message, flipped(v.signature, i * 7)));
    EXPECT_FALSE(verifyEd25519(flipped(v.key, i * 5), v.message, v.signature));
    if (!v.message.isEmpty()) EXPECT_FALSE(verifyEd25519(v.key, flipped(v.message, i * 3), v.signature));
  }
}

// S and S + L verify alike in a loose implementation; RFC 8032 asks for S below the group order.
TEST(Ed25519, RefusesASignatureWithANonCanonicalS) {
  const auto vectors = ed25519Vectors();
  ASSERT_FALSE(vectors.empty());
  const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                   0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                   0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  for (size_t i = 0; i < 16; ++i) {
    const Vector& v = vectors[i];
    QByteArray raised = v.signature;
    unsigned carry = 0;
    for (int k = 0; k < 32; ++k) {
      const unsigned sum = static_cast<unsigned char>(raised[32 + k]) + order[k] + carry;
      raised[32 + k] = static_cast<char>(sum & 0xFF);
      carry = sum >> 8;
    }
    ASSERT_EQ(carry, 0u);
    EXPECT_FALSE(verifyEd25519(v.key, v.message, raised)) << "vector " << i;
  }
}

TEST(Sha256, WritesLowerCaseHexadecimal) {
  EXPECT_EQ(sha256Hex(QByteArray()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex(QByteArray("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace orvane::test
