// The test's TLS terminator: a self-signed P-256 certificate made in memory, an httplib SSL
// server, and plain forwarding of the request's method, path, auth headers and body.
#include "tls_frontend.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace platform_test {

namespace {

// Must run before the certificate is signed, since the signature covers the extensions. The
// certificate is passed as both issuer and subject because it signs itself. X509_add_ext stores a
// copy, so the extension made here is freed here.
void add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("tls frontend: bad certificate extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

}  // namespace

TlsFrontend::TlsFrontend(int upstream_port, const std::filesystem::path& ca_file) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Validity starts a minute in the past, so a clock reading slightly earlier still accepts the
  // certificate; it ends an hour from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // The name belongs to the certificate and was edited in place. Using it as issuer too makes the
  // certificate self-signed.
  X509_set_issuer_name(cert, name);
  add_extension(cert, NID_basic_constraints, "critical,CA:TRUE");
  // Clients connect by IP address, and host verification looks for that address in this extension.
  add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1");
  // Signing comes last: a field changed afterwards would no longer match the signature.
  X509_sign(cert, key, EVP_sha256());

  FILE* out = std::fopen(ca_file.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("tls frontend: cannot write " + ca_file.string());
  PEM_write_X509(out, cert);
  std::fclose(out);

  server_ = std::make_unique<httplib::SSLServer>(cert, key);
  X509_free(cert);  // the server's context holds its own references
  EVP_PKEY_free(key);
  if (!server_->is_valid()) throw std::runtime_error("tls frontend: the SSL server cannot start");

  // The port is captured by value because the handler outlives the constructor. Each request gets
  // its own upstream client, so concurrent requests share no connection.
  auto forward = [upstream_port](const httplib::Request& request, httplib::Response& response) {
    httplib::Client upstream("127.0.0.1", upstream_port);
    httplib::Headers headers;
    for (const char* name : {"Authorization", "Idempotency-Key"})
      if (request.has_header(name)) headers.emplace(name, request.get_header_value(name));
    // The path comes without its query, which is rebuilt from the parsed parameters: a=1 and b=2
    // give "?a=1&b=2&", and pop_back drops the last "&".
    std::string target = request.path;
    if (!request.params.empty()) {
      target += '?';
      for (const auto& [key, value] : request.params) target += key + "=" + value + "&";
      target.pop_back();
    }
    auto answer = request.method == "GET"
                      ? upstream.Get(target.c_str(), headers)
                      : upstream.Post(target.c_str(), headers, request.body, "application/json");
    // No answer from upstream becomes a 502, so the client sees a server error over a working TLS
    // connection.
    if (!answer) {
      response.status = 502;
      return;
    }
    response.status = answer->status;
    response.set_content(answer->body, "application/json");
  };
  server_->Get(".*", forward);
  server_->Post(".*", forward);
  // Binding happens before the thread starts, so base_url() has the real port as soon as the
  // constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TlsFrontend::~TlsFrontend() {
  // stop() makes listen_after_bind() return, which lets the join finish. The join must come before
  // the members go, as the thread uses server_ and destroying a joinable std::thread ends the
  // program.
  server_->stop();
  thread_.join();
}

}  // namespace platform_test
