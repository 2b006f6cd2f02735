#pragma once
// The page's TLS: the certificate and key, TLS 1.2 with forward-secret AEAD
// suites only (ECDHE with AES-GCM or ChaCha20-Poly1305) and TLS 1.3.
#include <openssl/ssl.h>

#include <memory>
#include <string>

namespace quillet::web {

struct SslContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using SslContext = std::unique_ptr<SSL_CTX, SslContextFree>;

// The suites TLS 1.2 may use, in OpenSSL's names.
inline constexpr char kTls12Ciphers[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// Null with `error` (UTF-8 English) when the files cannot be used. A key
// protected by a pass phrase is refused: nothing asks for one on the terminal.
SslContext MakeServerTlsContext(const std::string& certFile, const std::string& keyFile, std::string& error);

}  // namespace quillet::web
