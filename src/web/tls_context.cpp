#include "web/tls_context.h"

#include <openssl/err.h>

namespace quillet::web {
namespace {

// OpenSSL asks here for an encrypted key's pass phrase; it gets none, and
// the key is marked as one that wanted it.
int RefusePassPhrase(char*, int, int, void* asked) {
  *static_cast<bool*>(asked) = true;
  return -1;
}

std::string LastSslError() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return {};
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

SslContext MakeServerTlsContext(const std::string& certFile, const std::string& keyFile, std::string& error) {
  ERR_clear_error();
  SslContext context(SSL_CTX_new(TLS_server_method()));
  if (!context) {
    error = "cannot set up TLS: " + LastSslError();
    return nullptr;
  }
  SSL_CTX* ctx = context.get();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(
      ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_TICKET);
  SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1) {
    error = "cannot set up TLS's cipher suites: " + LastSslError();
    return nullptr;
  }
  bool passPhraseAsked = false;
  SSL_CTX_set_default_passwd_cb(ctx, RefusePassPhrase);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, &passPhraseAsked);
  const bool loaded = SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) == 1 &&
                      SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                      SSL_CTX_check_private_key(ctx) == 1;
  SSL_CTX_set_default_passwd_cb(ctx, nullptr);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
  if (passPhraseAsked) {
    ERR_clear_error();
    error = "the TLS key " + keyFile + " is protected by a pass phrase; give a key without one (" +
            "openssl pkey -in " + keyFile + " -out page.key)";
    return nullptr;
  }
  if (!loaded) {
    const std::string why = LastSslError();
    error =
        "cannot use the TLS certificate or key (" + certFile + ", " + keyFile + ")" + (why.empty() ? "" : ": " + why);
    return nullptr;
  }
  return context;
}

}  // namespace quillet::web
