// TLS 1.2 and 1.3 only, no renegotiation; OpenSSL lets go of its read and write buffers while a
// connection is idle, so thousands of kept-alive HTTPS connections cost little more memory than
// plain ones.
#include "server/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ducktrail::server {
namespace {

// The reason of OpenSSL's most recent error (and the queue emptied), or `fallback`.
std::string openssl_reason(const char* fallback) {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : fallback;
}

// Opens `path` for reading, or throws saying why it cannot be read.
std::FILE* open_pem(const std::filesystem::path& path, const char* what) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    throw std::runtime_error(std::string("cannot read the TLS ") + what + " " + path.string() + ": " +
                             std::strerror(errno));
  }
  return file;
}

std::string time_text(const ASN1_TIME* time) {
  BIO* out = BIO_new(BIO_s_mem());
  ASN1_TIME_print(out, time);
  char* data = nullptr;
  const long length = BIO_get_mem_data(out, &data);
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(out);
  return text;
}

// The leaf certificate of the chain file, checked to be one and to be valid now.
void check_certificate(const std::filesystem::path& path) {
  std::FILE* file = open_pem(path, "certificate");
  X509* leaf = PEM_read_X509(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (leaf == nullptr) {
    throw std::runtime_error("the TLS certificate " + path.string() +
                             " holds no PEM certificate: " + openssl_reason("unreadable"));
  }
  std::string problem;
  if (X509_cmp_current_time(X509_get0_notAfter(leaf)) <= 0) {
    problem = "expired on " + time_text(X509_get0_notAfter(leaf));
  } else if (X509_cmp_current_time(X509_get0_notBefore(leaf)) >= 0) {
    problem = "is not valid before " + time_text(X509_get0_notBefore(leaf));
  }
  X509_free(leaf);
  if (!problem.empty()) throw std::runtime_error("the TLS certificate " + path.string() + " " + problem);
}

}  // namespace

std::unique_ptr<boost::asio::ssl::context> make_tls_context(const std::filesystem::path& certificate,
                                                            const std::filesystem::path& key) {
  namespace ssl = boost::asio::ssl;
  ERR_clear_error();
  check_certificate(certificate);

  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  SSL_CTX* native = context->native_handle();
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  SSL_CTX_set_options(native, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_mode(native, SSL_MODE_RELEASE_BUFFERS);
  if (SSL_CTX_use_certificate_chain_file(native, certificate.c_str()) != 1) {
    throw std::runtime_error("the TLS certificate " + certificate.string() +
                             " cannot be used: " + openssl_reason("unreadable"));
  }
  std::FILE* key_file = open_pem(key, "key");
  EVP_PKEY* private_key = PEM_read_PrivateKey(key_file, nullptr, nullptr, nullptr);
  std::fclose(key_file);
  if (private_key == nullptr) {
    throw std::runtime_error("the TLS key " + key.string() +
                             " holds no usable PEM private key: " + openssl_reason("unreadable"));
  }
  const bool taken = SSL_CTX_use_PrivateKey(native, private_key) == 1;
  EVP_PKEY_free(private_key);
  if (!taken || SSL_CTX_check_private_key(native) != 1) {
    ERR_clear_error();
    throw std::runtime_error("the TLS key " + key.string() + " is not the key of the certificate " +
                             certificate.string());
  }
  return context;
}

}  // namespace ducktrail::server
