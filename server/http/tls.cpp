/*
 * Loads the local certificate authority and the server certificate it signed from the state
 * folder, creates what is missing, and installs the result in an OpenSSL server context. The CA is
 * settled first, because the server certificate is checked against it and, if need be, signed with
 * its key. A new certificate is built in a fixed order: subject and public key, issuer,
 * extensions, then the signature that covers them all. Failures while loading or issuing are
 * thrown with OpenSSL's own error text, while configureServerContext reports them by its return
 * value.
 */
#include "tls.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <stdexcept>
#include <string>

#include "files.h"

namespace orvane::server {
namespace {

constexpr long kDay = 24 * 60 * 60;
constexpr long kCaDays = 3650;
// Within the 825-day ceiling that some TLS clients apply to every server certificate.
constexpr long kServerDays = 800;
constexpr long kRenewBeforeDays = 30;

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Reports the earliest error in this thread's OpenSSL queue and empties the rest, so that
// leftovers are not blamed on a later call. The default text stands when the queue is empty.
[[noreturn]] void opensslFail(const std::string& what) {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  throw std::runtime_error(what + ": " + text);
}

// The pointer leads into the BIO's own memory and has no terminating zero, so the text is copied
// by length before the BIO is freed.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, size_t(size));
}

PkeyPtr newKey() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) opensslFail("key generation");
  return key;
}

// The context names both certificates because some values are computed from them: "hash" needs the
// public key already set in cert, and "keyid:always" needs a subject key identifier already
// present in issuer. For a self-signed certificate both are the same object.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) opensslFail("certificate extension");
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not adding it worked.
  X509_EXTENSION_free(ext);
  if (!ok) opensslFail("certificate extension");
}

// Returns a certificate that is not finished: the caller still has to set the issuer, add the
// extensions and sign it, in that order.
X509Ptr newCertificate(const char* commonName, EVP_PKEY* key, long days) {
  X509Ptr cert(X509_new());
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  if (!cert || X509_set_version(cert.get(), 2) != 1) opensslFail("certificate");
  BIGNUM* serial = BN_new();
  // 127 random bits keep the serial positive and within 16 bytes. Random serials need no stored
  // counter. The number is written straight into the certificate's own serial field.
  bool ok = serial && BN_rand(serial, 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())) != nullptr;
  BN_free(serial);
  if (!ok) opensslFail("certificate serial");
  // Back-dated an hour so a slightly slow clock still accepts a fresh certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // Counted from now and not from the back-dated start, so a server certificate spans 800 days and
  // one hour.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kDay);
  // This is the certificate's internal name, not a copy: adding entries changes the certificate
  // directly.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Orvane Lumetra local workspace"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  if (X509_set_pubkey(cert.get(), key) != 1) opensslFail("certificate key");
  return cert;
}

std::string certificatePem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) opensslFail("certificate encoding");
  return bioText(bio.get());
}

std::string keyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted; the file mode in writeKey is what
  // restricts access to it.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    opensslFail("key encoding");
  return bioText(bio.get());
}

X509Ptr readCertificate(const std::filesystem::path& path) {
  std::string pem = readFile(path);
  BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  X509Ptr cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) opensslFail("cannot read " + path.string());
  return cert;
}

PkeyPtr readKey(const std::filesystem::path& path) {
  std::string pem = readFile(path);
  BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
  PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // Wiped before the result is checked, so the key text does not linger in this buffer when
  // parsing fails either. Unlike a plain memset, this call is not optimised away.
  OPENSSL_cleanse(pem.data(), pem.size());
  if (!key) opensslFail("cannot read " + path.string());
  return key;
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  std::string pem = keyPem(key);
  writeFileAtomically(path, pem, 0600);
  OPENSSL_cleanse(pem.data(), pem.size());
}

// True when the key belongs to the certificate, the CA's key signed it, and more than 30 days
// remain. An 800-day certificate is therefore replaced at the first start after about day 770.
bool usable(X509* cert, EVP_PKEY* key, X509* ca) {
  time_t renewAt = time(nullptr) + kRenewBeforeDays * kDay;
  EVP_PKEY* caKey = X509_get0_pubkey(ca);
  bool ok = X509_check_private_key(cert, key) == 1 && caKey && X509_verify(cert, caKey) == 1 &&
            X509_cmp_time(X509_get0_notAfter(cert), &renewAt) > 0;
  // A failed check is an ordinary answer here, so its errors must not stay queued for later calls.
  ERR_clear_error();
  return ok;
}

}  // namespace

TlsIdentity loadOrCreateTlsIdentity(const std::filesystem::path& stateDir) {
  const auto caPath = stateDir / "ca.pem";
  const auto caKeyPath = stateDir / "ca-key.pem";
  const auto certPath = stateDir / "server.pem";
  const auto keyPath = stateDir / "server-key.pem";

  TlsIdentity identity;
  PkeyPtr caKey;
  // If either file is missing, a new CA replaces both, and clients that trusted the old ca.pem
  // have to trust the new one.
  if (std::filesystem::exists(caPath) && std::filesystem::exists(caKeyPath)) {
    identity.ca = readCertificate(caPath);
    caKey = readKey(caKeyPath);
  } else {
    caKey = newKey();
    identity.ca = newCertificate("Orvane Lumetra Local CA", caKey.get(), kCaDays);
    X509* ca = identity.ca.get();
    // The CA signs itself, so its issuer is its own subject.
    if (X509_set_issuer_name(ca, X509_get_subject_name(ca)) != 1) opensslFail("certificate");
    // A path length of 0 lets this CA sign server certificates but no further CAs.
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    if (X509_sign(ca, caKey.get(), EVP_sha256()) <= 0) opensslFail("certificate signature");
    // Key first: a CA certificate without its key could never issue again.
    writeKey(caKeyPath, caKey.get());
    writeFileAtomically(caPath, certificatePem(ca), 0644);
    // A server certificate left here came from another CA. Without the file, the code below issues
    // a new one.
    std::filesystem::remove(certPath);
  }

  if (std::filesystem::exists(certPath) && std::filesystem::exists(keyPath)) {
    identity.certificate = readCertificate(certPath);
    identity.key = readKey(keyPath);
    // Otherwise control falls through, and the loaded certificate and key are freed as new ones
    // take their place.
    if (usable(identity.certificate.get(), identity.key.get(), identity.ca.get())) return identity;
  }

  identity.key = newKey();
  identity.certificate = newCertificate("localhost", identity.key.get(), kServerDays);
  X509* cert = identity.certificate.get();
  X509* ca = identity.ca.get();
  if (X509_set_issuer_name(cert, X509_get_subject_name(ca)) != 1) opensslFail("certificate");
  addExtension(cert, ca, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert, ca, NID_key_usage, "critical,digitalSignature");
  addExtension(cert, ca, NID_ext_key_usage, "serverAuth");
  // Clients match the host against these names, so a connection under another name or address
  // fails their check.
  addExtension(cert, ca, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  addExtension(cert, ca, NID_subject_key_identifier, "hash");
  addExtension(cert, ca, NID_authority_key_identifier, "keyid:always");
  // Signing comes last, since any later change to the certificate would invalidate the signature.
  if (X509_sign(cert, caKey.get(), EVP_sha256()) <= 0) opensslFail("certificate signature");
  // If writing stops between the two files, the new key sits beside an old certificate or none.
  // The next start notices the mismatch in usable, or the missing file, and issues both again.
  writeKey(keyPath, identity.key.get());
  writeFileAtomically(certPath, certificatePem(cert), 0644);
  return identity;
}

bool configureServerContext(SSL_CTX& ctx, const TlsIdentity& identity) {
  // The chain stops at the first refusal. The certificate goes in before the key, so OpenSSL can
  // compare them. The context takes references of its own, and identity keeps its ownership.
  bool ok = SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION) == 1 &&
            SSL_CTX_use_certificate(&ctx, identity.certificate.get()) == 1 &&
            SSL_CTX_add1_chain_cert(&ctx, identity.ca.get()) == 1 &&
            SSL_CTX_use_PrivateKey(&ctx, identity.key.get()) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
  SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
  ERR_clear_error();
  return ok;
}

}  // namespace orvane::server
