#pragma once
// The server's own certificate authority and TLS certificate, made on first start.
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>

namespace orvane::server {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct TlsIdentity {
  X509Ptr ca;
  X509Ptr certificate;  // signed by ca; names DNS:localhost and IP:127.0.0.1
  PkeyPtr key;
};

// In stateDir: ca.pem (the certificate clients trust), ca-key.pem, server.pem, server-key.pem.
// Missing files are created (EC P-256 keys, SHA-256 signatures); a server certificate that
// is close to expiry or does not belong to the CA is issued again.
TlsIdentity loadOrCreateTlsIdentity(const std::filesystem::path& stateDir);

// Installs the identity into a fresh server context; false when OpenSSL refuses it.
bool configureServerContext(SSL_CTX& ctx, const TlsIdentity& identity);

}  // namespace orvane::server
